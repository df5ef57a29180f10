// The protected-mode interrupt table: hardware interrupts go to the
// program's handlers or down to the real-mode handlers; interrupts that
// arrive in real mode for a vector the program has taken come up to the same
// handler. CPU exceptions end the program with a report.
#include <cstring>

#include "dos/pc.h"
#include "pcreal/boot.h"
#include "pcreal/fault_report.h"

namespace {

struct [[gnu::packed]] Gate {
    uint16_t offset_low;
    uint16_t selector;
    uint8_t zero;
    uint8_t type;  // present, ring 0, 32-bit interrupt gate
    uint16_t offset_high;
};

constexpr uint16_t PIC1_COMMAND = 0x20;
constexpr uint16_t PIC1_DATA = 0x21;
constexpr uint16_t PIC2_DATA = 0xA1;
constexpr uint8_t READ_IN_SERVICE = 0x0B;
constexpr uint8_t READ_REQUESTS = 0x0A;
constexpr int MASTER_BASE = 0x08;  // the BIOS's vectors of IRQ 0..7
constexpr int SLAVE_BASE = 0x70;   // and of IRQ 8..15

alignas(8) Gate idt[256];
PcHandler handlers[256];
int in_fault;
PcHandler emergency_stop;

bool is_master_vector(int v) { return v >= MASTER_BASE && v < MASTER_BASE + 8; }
bool is_slave_vector(int v) { return v >= SLAVE_BASE && v < SLAVE_BASE + 8; }

// The real-mode entry that passes vector v up, or -1 for a vector without one.
int passed_up_index(int v) {
    if (is_master_vector(v)) return v - MASTER_BASE;
    if (is_slave_vector(v)) return 8 + v - SLAVE_BASE;
    return -1;
}

uint32_t* real_vector_table() { return reinterpret_cast<uint32_t*>(pc_linear(0)); }

// Vectors 08h..0Fh serve both IRQ 0..7 and CPU exceptions; the interrupt
// controller's in-service register tells them apart.
bool master_in_service(int irq) {
    pc_outb(PIC1_COMMAND, READ_IN_SERVICE);
    uint8_t in_service = pc_inb(PIC1_COMMAND);
    pc_outb(PIC1_COMMAND, READ_REQUESTS);
    return in_service & (1u << irq);
}

// An interrupt no handler of ours takes goes to the real-mode one.
void pass_down(int v) {
    RealRegisters r = real_registers();
    real_call(v, 0, r, false);
}

[[noreturn]] void fault(const InterruptFrame* f) {
    if (in_fault++) pc_exit(255);
    char text[400];
    describe_fault(*f, text, sizeof text);
    // Text mode first, so that the report can be read.
    RealRegisters r = real_registers();
    r.eax = 0x0003;
    real_call(0x10, 0, r, false);
    pc_print(text);
    pc_exit(255);
}

}  // namespace

extern "C" void pcreal_interrupt(InterruptFrame* frame) {
    int v = int(frame->vector);
    if (is_master_vector(v) && !master_in_service(v - MASTER_BASE)) {
        if (v == MASTER_BASE + 7) return;  // a spurious IRQ 7 is not in service and needs no EOI
        fault(frame);
    }
    if (!is_master_vector(v) && !is_slave_vector(v)) fault(frame);
    if (handlers[v]) handlers[v]();
    else pass_down(v);
}

extern "C" void pcreal_irq_from_real(uint32_t vector) {
    PcHandler handler = handlers[vector & 0xFF];
    if (handler) handler();
}

void interrupts_install() {
    for (int v = 0; v < 256; ++v) {
        uint32_t entry = isr_table[v];
        idt[v] = Gate{uint16_t(entry), CODE32_SELECTOR, 0, 0x8E, uint16_t(entry >> 16)};
    }
    BootInfo& b = *boot_info;
    b.pm_idt_limit = sizeof idt - 1;
    b.pm_idt_base = uint32_t(uintptr_t(idt));
    b.pm_return_offset = uint32_t(uintptr_t(&pcreal_back_from_real));
    b.pm_return_selector = CODE32_SELECTOR;
    b.pm_irq_offset = uint32_t(uintptr_t(&pcreal_irq_entry));
    b.pm_irq_selector = CODE32_SELECTOR;
    to_real_far = FarPointer32{b.to_real_offset, CODE16_SELECTOR};
    irq_back_far = FarPointer32{b.irq_back_offset, CODE16_SELECTOR};
    exit_far = FarPointer32{b.exit_offset, CODE16_SELECTOR};
    struct [[gnu::packed]] {
        uint16_t limit;
        uint32_t base;
    } idtr{b.pm_idt_limit, b.pm_idt_base};
    asm volatile("lidt %0" : : "m"(idtr));
}

void interrupts_restore() {
    uint32_t flags = save_flags_disable();
    std::memcpy(real_vector_table(), pc_linear(boot_info->stub_linear + boot_info->saved_ivt_offset), 1024);
    std::memset(handlers, 0, sizeof handlers);
    pc_outb(PIC1_DATA, uint8_t(boot_info->pic_masks));
    pc_outb(PIC2_DATA, uint8_t(boot_info->pic_masks >> 8));
    restore_flags(flags);
}

void pc_set_emergency_stop(PcHandler stop) { emergency_stop = stop; }

// The one way out, after the game's own shutdown or without it (a CPU
// exception, memory run out): what must be stopped is stopped, the BIOS
// timer rate, the vectors and the masks go back, then DOS.
void pc_exit(int code) {
    pc_disable();
    // Taken before it runs: an exception inside it ends the program without it.
    PcHandler stop = emergency_stop;
    emergency_stop = nullptr;
    if (stop) stop();
    pc_outb(0x43, 0x36);
    pc_outb(0x40, 0);
    pc_outb(0x40, 0);
    interrupts_restore();
    boot_info->exit_code = uint16_t(code & 0xFF);
    pcreal_leave();
}

PcVector pc_get_vector(int number) {
    number &= 0xFF;
    if (handlers[number]) return PcVector{CODE32_SELECTOR, handlers[number]};
    // A real-mode vector: selector 0 and its segment:offset as the entry.
    return PcVector{0, reinterpret_cast<PcHandler>(uintptr_t(real_vector_table()[number]))};
}

void pc_set_vector(int number, PcVector vector) {
    number &= 0xFF;
    uint32_t flags = save_flags_disable();
    int index = passed_up_index(number);
    if (vector.selector == CODE32_SELECTOR) {
        handlers[number] = vector.offset;
        if (index >= 0)
            real_vector_table()[number] =
                uint32_t(boot_info->stub_segment) << 16 | (boot_info->irq_stubs_offset + 4u * uint32_t(index));
    } else {
        handlers[number] = nullptr;
        real_vector_table()[number] = uint32_t(uintptr_t(vector.offset));
    }
    restore_flags(flags);
}

PcVector pc_own_vector(PcHandler handler) { return PcVector{CODE32_SELECTOR, handler}; }

void pc_chain(PcVector vector) {
    if (vector.selector == CODE32_SELECTOR) {
        if (vector.offset) vector.offset();
        return;
    }
    // A real-mode handler, entered as the interrupt would enter it.
    uint32_t target = uint32_t(uintptr_t(vector.offset));
    if (!target) return;
    RealRegisters r = real_registers();
    real_call(CALL_TARGET, target, r, false);
}
