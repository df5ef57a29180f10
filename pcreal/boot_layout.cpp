// Writes boot_layout.inc, the nasm form of the contract in pcreal/boot.h:
// the descriptor selectors, and the layouts of BootInfo and ImageHeader as
// nasm structures (start.asm lays BootInfo out with istruc and names its
// fields through boot_info_labels; entry.asm reads both by field name).
// Built and run on the build machine; it fails when the tables below miss
// a field of the structures.
//
// Usage: boot_layout OUTPUT
#include <cstddef>
#include <cstdio>

#include "pcreal/boot.h"

namespace {

struct Field {
    const char* name;
    size_t offset, size;
};

#define FIELD(type, name) Field{#name, offsetof(type, name), sizeof(type::name)}

constexpr Field boot_info_fields[] = {
    FIELD(BootInfo, stub_linear),        FIELD(BootInfo, stub_segment),     FIELD(BootInfo, xfer_offset),
    FIELD(BootInfo, image_linear),       FIELD(BootInfo, memory_end),       FIELD(BootInfo, psp_segment),
    FIELD(BootInfo, env_segment),        FIELD(BootInfo, to_real_offset),   FIELD(BootInfo, irq_stubs_offset),
    FIELD(BootInfo, exit_offset),        FIELD(BootInfo, pm_return_offset), FIELD(BootInfo, pm_return_selector),
    FIELD(BootInfo, pad0),               FIELD(BootInfo, pm_irq_offset),    FIELD(BootInfo, pm_irq_selector),
    FIELD(BootInfo, pad1),               FIELD(BootInfo, pm_idt_limit),     FIELD(BootInfo, pm_idt_base),
    FIELD(BootInfo, pad2),               FIELD(BootInfo, call_eax),         FIELD(BootInfo, call_ebx),
    FIELD(BootInfo, call_ecx),           FIELD(BootInfo, call_edx),         FIELD(BootInfo, call_esi),
    FIELD(BootInfo, call_edi),           FIELD(BootInfo, call_ebp),         FIELD(BootInfo, call_ds),
    FIELD(BootInfo, call_es),            FIELD(BootInfo, call_flags),       FIELD(BootInfo, call_vector),
    FIELD(BootInfo, call_target),        FIELD(BootInfo, irq_vector),       FIELD(BootInfo, rm_sp),
    FIELD(BootInfo, saved_rm_sp),        FIELD(BootInfo, saved_rm_ss),      FIELD(BootInfo, pic_masks),
    FIELD(BootInfo, a20_was_on),         FIELD(BootInfo, xms_handle),       FIELD(BootInfo, exit_code),
    FIELD(BootInfo, xfer_size),          FIELD(BootInfo, saved_ivt_offset), FIELD(BootInfo, irq_back_offset),
};

constexpr Field image_header_fields[] = {
    FIELD(ImageHeader, entry),     FIELD(ImageHeader, relocations_start), FIELD(ImageHeader, relocations_end),
    FIELD(ImageHeader, file_end),  FIELD(ImageHeader, memory_end),        FIELD(ImageHeader, magic),
};

// A nasm structure of the fields, which must follow one another without a
// gap and fill the whole structure.
template <size_t N>
bool write_structure(FILE* out, const char* name, const Field (&fields)[N], size_t size) {
    std::fprintf(out, "struc %s\n", name);
    size_t at = 0;
    for (const Field& field : fields) {
        if (field.offset != at) {
            std::fprintf(stderr, "boot_layout: %s.%s is at %zu, not %zu: a field is missing\n", name, field.name,
                         field.offset, at);
            return false;
        }
        std::fprintf(out, "    .%s: resb %zu\n", field.name, field.size);
        at += field.size;
    }
    std::fprintf(out, "endstruc\n");
    if (at != size) {
        std::fprintf(stderr, "boot_layout: %s is %zu bytes, its fields %zu\n", name, size, at);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: boot_layout OUTPUT\n");
        return 2;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) return 1;
    std::fprintf(out, "; Made by pcreal/boot_layout.cpp from pcreal/boot.h: the descriptor\n"
                      "; selectors and the layouts that start.asm, entry.asm and the image share.\n");
    std::fprintf(out, "CODE32 equ 0x%02X\nDATA32 equ 0x%02X\nCODE16 equ 0x%02X\nDATA16 equ 0x%02X\n",
                 CODE32_SELECTOR, DATA32_SELECTOR, CODE16_SELECTOR, DATA16_SELECTOR);
    std::fprintf(out, "IMAGE_MAGIC equ 0x%08X\nCALL_TARGET equ 0x%04X\n", IMAGE_MAGIC, CALL_TARGET);
    bool ok = write_structure(out, "BootInfo", boot_info_fields, sizeof(BootInfo)) &&
              write_structure(out, "ImageHeader", image_header_fields, sizeof(ImageHeader));
    // Each field of BootInfo as a label of its own, for code that names them.
    std::fprintf(out, "%%macro boot_info_labels 1\n");
    for (const Field& field : boot_info_fields) std::fprintf(out, "    %s equ %%1 + BootInfo.%s\n", field.name, field.name);
    std::fprintf(out, "%%endmacro\n");
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
