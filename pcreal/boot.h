// What the real-mode start-up code (start.asm) and the 32-bit image share,
// and the image's own entry points in entry.asm.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t CODE32_SELECTOR = 0x08;
constexpr uint16_t DATA32_SELECTOR = 0x10;
constexpr uint16_t CODE16_SELECTOR = 0x18;

// The block at the start of the start-up code's segment; start.asm lays it
// out field by field in this order.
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
static_assert(offsetof(BootInfo, pm_idt_limit) == 48);
static_assert(offsetof(BootInfo, call_eax) == 56);
static_assert(offsetof(BootInfo, call_target) == 92);
static_assert(offsetof(BootInfo, irq_vector) == 96);
static_assert(sizeof(BootInfo) == 120);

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
// The end of a program that cannot go on (a CPU exception, memory run
// out): the emergency stop (pc_set_emergency_stop), the BIOS timer rate,
// the vectors and the masks back, then DOS.
[[noreturn]] void leave_to_dos(int code);

// Heap over the extended memory past the image.
void heap_install(uintptr_t start, uintptr_t end);

uint32_t save_flags_disable();
void restore_flags(uint32_t flags);
