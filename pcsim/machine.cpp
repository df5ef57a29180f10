// The simulated PC: the one machine and what pcsim.h offers around it.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "pcsim/machine.h"

namespace pcsim {

Machine* machine = nullptr;

Machine& m() {
    if (!machine) machine = new Machine;
    return *machine;
}

namespace {

// On pc_exit and after a fault, as MOLVO.EXE's one way out does: the
// program's emergency stop once, with interrupts disabled. A fault inside
// it ends it.
void run_emergency_stop() {
    Machine& mc = m();
    PcHandler stop = mc.emergency_stop;
    mc.emergency_stop = nullptr;
    if (!stop) return;
    mc.interrupt_flag = false;
    try {
        stop();
    } catch (const PcsimFault&) {
    } catch (const PcsimExit&) {
    } catch (const PcsimStop&) {
    }
}

}  // namespace

}  // namespace pcsim

using namespace pcsim;

// ---------------------------------------------------------------------------
// pcsim.h

void pcsim_reset(const PcsimConfig& config) {
    close_all_files();
    Machine* earlier = machine;
    machine = new Machine(earlier);
    delete earlier;
    Machine& mc = *machine;
    mc.config = config;
    mc.wall_start = std::chrono::steady_clock::now();
    bios_set_up_vectors();
}

int pcsim_run(int (*entry)(int, char**), const std::vector<std::string>& arguments) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    int code;
    try {
        code = entry(int(copies.size()), argv.data());
    } catch (const PcsimExit& exit) {
        // pc_exit stops what the program left running, as MOLVO.EXE's does.
        code = exit.code;
        run_emergency_stop();
    } catch (const PcsimStop&) {
        code = -1;
    } catch (const PcsimFault& fault) {
        m().fault = fault.what;
        code = PCSIM_FAULT;
        run_emergency_stop();
    }
    Machine& mc = m();
    mc.in_handler = false;
    mc.interrupt_flag = true;
    mc.updating = false;
    dsp_play_until(mc.now);
    close_all_files();
    return code;
}

void pcsim_idle(int64_t nanoseconds) {
    Machine& mc = m();
    int64_t end = mc.now + nanoseconds;
    if (mc.config.virtual_clock) {
        while (mc.now < end) step();
    } else {
        while (mc.now < end) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            step();
        }
    }
}

int64_t pcsim_now() { return m().now; }

void pcsim_set_hooks(std::function<void(int64_t)> refresh_start, std::function<void(int64_t)> retrace_start) {
    m().refresh_hook = std::move(refresh_start);
    m().retrace_hook = std::move(retrace_start);
}

void pcsim_key(uint8_t scan_code) { m().keyboard.queue.push_back(scan_code); }

void pcsim_mouse_move(int32_t dx, int32_t dy) {
    Mouse& mouse = m().mouse;
    mouse.x += dx;
    mouse.y += dy;
    mouse.motion_x += dx;
    mouse.motion_y += dy;
}

void pcsim_mouse_buttons(int32_t buttons) {
    Mouse& mouse = m().mouse;
    for (int button = 0; button < 3; ++button) {
        int32_t bit = 1 << button;
        if ((buttons & bit) && !(mouse.buttons & bit)) ++mouse.presses[button];
    }
    mouse.buttons = buttons & 7;
}

const std::vector<PcsimTraceEntry>& pcsim_trace() { return m().trace; }
void pcsim_clear_trace() { m().trace.clear(); }
const std::string& pcsim_output() { return m().output; }
int pcsim_video_mode() { return m().video_mode; }
int pcsim_vesa_bank() { return m().bank; }
bool pcsim_vesa_linear() { return m().linear; }
const std::string& pcsim_fault() { return m().fault; }

std::vector<uint8_t> pcsim_vram() {
    Machine& mc = m();
    std::vector<uint8_t> copy = mc.vram;
    if (mc.video_mode == 0x111 && !mc.linear)
        std::memcpy(&copy[window_start(mc.bank)], &mc.memory[WINDOW], BANK_SIZE);
    return copy;
}

void pcsim_fill_vram(uint8_t value) {
    Machine& mc = m();
    std::fill(mc.vram.begin(), mc.vram.end(), value);
    std::fill(mc.memory.begin() + WINDOW, mc.memory.begin() + WINDOW + BANK_SIZE, value);
}

uint32_t pcsim_pit_divisor() { return m().pit.divisor; }
int64_t pcsim_irq_count(int irq) { return irq >= 0 && irq < 8 ? m().irq_count[irq] : 0; }
uint8_t pcsim_pic_in_service() { return m().pic.isr; }
int pcsim_mouse_shown() { return m().mouse.shown; }
const PcsimPlayed& pcsim_played() { return m().played; }

void pcsim_discard_played() {
    m().played.bytes8.clear();
    m().played.samples16.clear();
}
bool pcsim_speaker_on() { return m().dsp.speaker; }

uint32_t pcsim_dos_memory_in_use() {
    uint32_t total = 0;
    for (const DosBlock& block : m().blocks) total += block.paragraphs;
    return total;
}

PcsimDmaChannel pcsim_dma_channel(int channel) {
    const DmaChannel& c = m().dma[channel & 7];
    return PcsimDmaChannel{c.base_address, c.base_count, c.address, c.count, c.page, c.mode, c.masked};
}

