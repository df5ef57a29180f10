// What the real-mode start-up code (start.asm) and the 32-bit image share,
// and the image's own entry points in entry.asm.
//
// This header is the one place where the contract is written: the build
// turns the selectors and the layouts of BootInfo and ImageHeader into
// boot_layout.inc (pcreal/boot_layout.cpp), which start.asm and entry.asm
// include, and checks the header that image.ld lays out against the
// image's symbols (make_exe.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

// The descriptors of the start-up's table, by selector.
constexpr uint16_t CODE32_SELECTOR = 0x08;  // base 0, 4 GiB, 32-bit code
constexpr uint16_t DATA32_SELECTOR = 0x10;  // base 0, 4 GiB, data
constexpr uint16_t CODE16_SELECTOR = 0x18;  // the start-up's segment, 16-bit code
constexpr uint16_t DATA16_SELECTOR = 0x20;  // the start-up's segment, data

// The first bytes of the program image, which the start-up reads before
// it copies the image to extended memory and the entry code reads before it
// relocates it (image.ld lays them out; offsets from the image's start).
struct [[gnu::packed]] ImageHeader {
    uint32_t entry;              // _start32
    uint32_t relocations_start;  // the R_386_RELATIVE list
    uint32_t relocations_end;
    uint32_t file_end;           // the file's bytes end here; the static buffers follow
    uint32_t memory_end;         // the image's end in memory
    uint32_t magic;              // IMAGE_MAGIC
};
constexpr uint32_t IMAGE_MAGIC = 0x4F564C4D;  // "MLVO"

// The block at the start of the start-up code's segment.
struct [[gnu::packed]] BootInfo {
    uint32_t stub_linear;       // linear address of the start-up code's segment
    uint16_t stub_segment;
    uint16_t xfer_offset;       // transfer buffer: stub_segment:xfer_offset
    uint32_t image_linear;
    uint32_t memory_end;        // first linear address past the extended memory block
    uint16_t psp_segment;
    uint16_t env_segment;
    uint32_t to_real_offset;    // 16-bit entries, offsets in the start-up segment
    uint32_t irq_stubs_offset;  // real-mode entries of the passed-up vectors, 4 bytes each
    uint32_t exit_offset;
    uint32_t pm_return_offset;  // far pointers back into the image
    uint16_t pm_return_selector, pad0;
    uint32_t pm_irq_offset;
    uint16_t pm_irq_selector, pad1;
    uint16_t pm_idt_limit;
    uint32_t pm_idt_base;
    uint16_t pad2;
    uint32_t call_eax, call_ebx, call_ecx, call_edx, call_esi, call_edi, call_ebp;
    uint16_t call_ds, call_es;
    uint16_t call_flags;        // in: the interrupt flag for the call; out: the flags after it
    uint16_t call_vector;       // the interrupt called, or CALL_TARGET
    uint32_t call_target;       // segment:offset called as an interrupt handler
    uint16_t irq_vector;        // the vector of an interrupt passed up from real mode
    uint16_t rm_sp;
    uint16_t saved_rm_sp, saved_rm_ss;
    uint16_t pic_masks;         // master in the low byte, at start
    uint16_t a20_was_on;
    uint16_t xms_handle;
    uint16_t exit_code;
    uint16_t xfer_size;
    uint16_t saved_ivt_offset;  // the real-mode interrupt table as it was at start
    uint32_t irq_back_offset;
};

constexpr uint16_t CALL_TARGET = 0xFFFF;

struct [[gnu::packed]] FarPointer32 {
    uint32_t offset;
    uint16_t selector;
};

extern "C" {
extern BootInfo* boot_info;
extern FarPointer32 to_real_far, irq_back_far, exit_far;
extern const uint32_t isr_table[256];
void pcreal_to_real();
[[noreturn]] void pcreal_leave();
void pcreal_back_from_real();
void pcreal_irq_entry();
}

// The registers of one call into real mode.
struct RealRegisters {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint16_t ds, es;
    uint16_t flags;  // after the call
};

// Calls real-mode interrupt vector (or, with CALL_TARGET, the handler at
// target) as INT would, with interrupts enabled during the call when they
// are now and enable is true.
void real_call(int vector, uint32_t target, RealRegisters& registers, bool enable);
// A RealRegisters with DS and ES at the transfer buffer's segment.
RealRegisters real_registers();
// The transfer buffer (linear) and its size.
uint8_t* transfer_buffer();
int32_t transfer_size();

// Interrupt table and vectors.
void interrupts_install();
void interrupts_restore();

// Heap over the extended memory past the image.
void heap_install(uintptr_t start, uintptr_t end);

uint32_t save_flags_disable();
void restore_flags(uint32_t flags);
