// dos/pc.h on the simulated PC: ports, the interrupt flag, vectors,
// software interrupts, memory, the environment and the end of the program.
// Each call is one step of the machine's time.
#include <algorithm>

#include "pcsim/machine.h"

using namespace pcsim;

namespace {

// Carries out the program's service calls on the one shared machine. Most calls run step() first,
// so time has moved and pending interrupts have been handled before the call acts; pc_disable,
// pc_linear and pc_getenv are among those that take no time. Port accesses and software interrupts
// also pass through the trace, which goes to the sink if there is one, else to the machine's list.
// Faults and pc_exit leave as exceptions that pcsim_run catches.
void record(char kind, uint16_t port, uint8_t value, const PcRegisters* registers = nullptr) {
    Machine& mc = m();
    if (!mc.config.trace && !mc.config.trace_sink) return;
    PcsimTraceEntry entry{mc.now, kind, port, value, {}};
    if (registers) entry.registers = *registers;
    if (mc.config.trace_sink) mc.config.trace_sink(entry);
    else mc.trace.push_back(entry);
}

}  // namespace

// ---------------------------------------------------------------------------
// dos/pc.h

uint8_t pc_inb(uint16_t port) {
    step();
    uint8_t value = port_read(port);
    record('i', port, value);
    return value;
}

void pc_outb(uint16_t port, uint8_t value) {
    step();
    // Recorded before the write takes effect, while a read can be recorded only once its value is
    // known.
    record('o', port, value);
    port_write(port, value);
}

void pc_disable() { m().interrupt_flag = false; }

void pc_enable() {
    // Inside an interrupt handler the flag stays clear, so enabling there does not let another
    // interrupt nest.
    m().interrupt_flag = !m().in_handler;
    step();
}

PcVector pc_get_vector(int number) {
    step();
    return number >= 0 && number < 256 ? m().vectors[number] : PcVector{};
}

void pc_set_vector(int number, PcVector vector) {
    step();
    if (number >= 0 && number < 256) m().vectors[number] = vector;
}

PcVector pc_own_vector(PcHandler handler) { return PcVector{PCSIM_OWN_SELECTOR, handler}; }

void pc_int(int number, PcRegisters* registers) {
    step();
    record('n', uint16_t(number), 0, registers);
    // The call is already in the trace by now, so the one that faulted can be seen there. Numbers
    // other than 10h and 33h only get carry cleared.
    if (number >= 0 && number < 256 && !real_mode_vector(number)) throw PcsimFault{"INT through a zero vector"};
    registers->carry = 0;
    if (number == 0x10) video_interrupt(registers);
    else if (number == 0x33) mouse_interrupt(registers);
}

void pc_chain(PcVector vector) {
    step();
    if (!vector.offset) throw PcsimFault{"interrupt chained to a zero vector"};
    vector.offset();
}

uint8_t* pc_linear(uint32_t address) {
    Machine& mc = m();
    const uint32_t linear_base = mc.config.vesa.linear_base;
    // Display memory is checked first; an address in neither range gives null.
    if (linear_base && address >= linear_base && address - linear_base < PCSIM_VRAM_SIZE)
        return &mc.vram[address - linear_base];
    return address < MEMORY_SIZE ? &mc.memory[address] : nullptr;
}

int pc_dos_alloc(uint32_t paragraphs, uint16_t* segment, uint16_t* selector) {
    step();
    Machine& mc = m();
    if (paragraphs == 0 || paragraphs > 0xFFFF) return 0;
    uint32_t start = mc.config.dos_memory_segment;
    uint32_t end = start + mc.config.dos_memory_paragraphs;
    std::vector<DosBlock> sorted = mc.blocks;
    std::sort(sorted.begin(), sorted.end(), [](const DosBlock& a, const DosBlock& b) { return a.segment < b.segment; });
    uint32_t at = start;
    for (const DosBlock& block : sorted) {
        // First fit: with a block of 100h paragraphs at 2345h, a request for 40h does not fit
        // before it, so the search moves on to 2445h.
        if (block.segment >= at + paragraphs) break;
        at = std::max(at, uint32_t(block.segment) + block.paragraphs);
    }
    // Blocks must also end below segment A000h, where the display window starts, whatever the
    // configuration allows.
    if (at + paragraphs > end || at + paragraphs > 0xA000) return 0;
    DosBlock block{uint16_t(at), paragraphs, mc.next_selector};
    // Each block gets a new selector, 8 above the last; pc_dos_free finds blocks by it.
    mc.next_selector = uint16_t(mc.next_selector + 8);
    mc.blocks.push_back(block);
    *segment = block.segment;
    *selector = block.selector;
    return 1;
}

void pc_dos_free(uint16_t selector) {
    step();
    auto& blocks = m().blocks;
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                [&](const DosBlock& b) { return b.selector == selector; }),
                 blocks.end());
}
const char* pc_getenv(const char* name) {
    const auto& environment = m().config.environment;
    auto found = environment.find(name ? name : "");
    return found == environment.end() ? nullptr : found->second.c_str();
}

void pc_print(const char* text) {
    step();
    m().output += text ? text : "";
}

void pc_exit(int code) {
    step();
    // The exception unwinds the program's stack, so this never returns to the caller.
    throw PcsimExit{code};
}

void pc_set_emergency_stop(PcHandler stop) { m().emergency_stop = stop; }

