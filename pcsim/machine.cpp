// The simulated PC: the one machine and what pcsim.h offers around it.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "pcsim/machine.h"

namespace pcsim {

// Owns the single simulated machine and gives outside callers their way in. A session calls
// pcsim_reset, sets hooks and input, and then calls pcsim_run; the accessors report what happened,
// and the state outlives the run until the next reset. The program's own service calls drive time
// through step(), and among the functions here only pcsim_idle calls it directly.
Machine* machine = nullptr;

Machine& first_machine() {
    machine = new Machine;
    return *machine;
}

namespace {

// The machine's memory and display memory, mapped once, each followed by a
// page that faults when touched: an access past either end stops the
// program instead of reaching the other block. A clear
// gives the pages back to the system instead of writing zeros: they read
// as zero when next touched, so a reset costs only the pages the run
// before used (the fuzz targets reset for every input).
class MemoryPages {
public:
    MemoryPages() {
        void* base = mmap(nullptr, total_size(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) throw std::bad_alloc();
        base_ = static_cast<uint8_t*>(base);
        if (mprotect(base_, MEMORY_SIZE, PROT_READ | PROT_WRITE) != 0 ||
            mprotect(base_ + vram_offset(), PCSIM_VRAM_SIZE, PROT_READ | PROT_WRITE) != 0)
            throw std::bad_alloc();
    }
    MemoryPages(const MemoryPages&) = delete;
    MemoryPages& operator=(const MemoryPages&) = delete;

    void clear() {
        madvise(base_, MEMORY_SIZE, MADV_DONTNEED);
        madvise(base_ + vram_offset(), PCSIM_VRAM_SIZE, MADV_DONTNEED);
    }
    std::span<uint8_t> memory() const { return {base_, MEMORY_SIZE}; }
    std::span<uint8_t> vram() const { return {base_ + vram_offset(), PCSIM_VRAM_SIZE}; }

private:
    static size_t guard() { return size_t(sysconf(_SC_PAGESIZE)); }
    static size_t vram_offset() { return MEMORY_SIZE + guard(); }
    static size_t total_size() { return vram_offset() + PCSIM_VRAM_SIZE + guard(); }

    uint8_t* base_ = nullptr;
};

MemoryPages& memory_pages() {
    static MemoryPages pages;
    return pages;
}

// On pc_exit and after a fault, as MOLVO.EXE's one way out does: the
// program's emergency stop once, with interrupts disabled. A fault inside
// it ends it.
void run_emergency_stop() {
    Machine& mc = m();
    PcHandler stop = mc.emergency_stop;
    // Cleared before the call, so a fault inside the stop cannot start it again.
    mc.emergency_stop = nullptr;
    if (!stop) return;
    // With the flag off, dispatch() delivers nothing while the stop makes service calls.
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

Machine::Machine() {
    memory_pages().clear();
    memory = memory_pages().memory();
    vram = memory_pages().vram();
    for (int& f : files) f = -1;
    // Channel 4 joins the first controller to the second: the BIOS leaves
    // it unmasked in cascade mode.
    dma[4].masked = false;
    dma[4].mode = 0xC0;
}

void pcsim_reset(const PcsimConfig& config) {
    pcsim_release();
    Machine& mc = first_machine();
    mc.config = config;
    mc.wall_start = std::chrono::steady_clock::now();
    bios_set_up_vectors();
}

void pcsim_release() {
    if (!machine) return;
    close_all_files();
    delete machine;
    machine = nullptr;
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
        while (mc.now < end) {
            // The calls before the next device event change nothing: the
            // clock goes to the last of them at once, so the next call
            // comes on the microsecond a loop of calls would reach.
            int64_t until = std::min(end, mc.next_event);
            if (until > mc.now) mc.now += (until - mc.now - 1) / PCSIM_CALL_NS * PCSIM_CALL_NS;
            step();
        }
    } else {
        while (mc.now < end) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            step();
        }
    }
}

int64_t pcsim_now() { return m().now; }

void pcsim_set_hooks(std::function<void(int64_t)> refresh_start, std::function<void(int64_t)> retrace_start) {
    // An empty function is allowed, since update_devices() tests a hook before calling it.
    m().refresh_hook = std::move(refresh_start);
    m().retrace_hook = std::move(retrace_start);
}

void pcsim_key(uint8_t scan_code) {
    m().keyboard.queue.push_back(scan_code);
    devices_changed();
}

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
    std::vector<uint8_t> copy(mc.vram.begin(), mc.vram.end());
    if (mc.video_mode == 0x111 && !mc.linear)
        std::memcpy(&copy[window_start(mc.bank)], &mc.memory[WINDOW], BANK_SIZE);
    return copy;
}

void pcsim_fill_vram(uint8_t value) {
    Machine& mc = m();
    std::fill(mc.vram.begin(), mc.vram.end(), value);
    // Without this, pcsim_vram could copy old window bytes over the fill.
    std::fill(mc.memory.begin() + WINDOW, mc.memory.begin() + WINDOW + BANK_SIZE, value);
}

uint32_t pcsim_pit_divisor() { return m().pit.divisor; }
int64_t pcsim_irq_count(int irq) { return irq >= 0 && irq < 16 ? m().irq_count[irq] : 0; }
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
    // The sum is in paragraphs of 16 bytes, not in bytes.
    for (const DosBlock& block : m().blocks) total += block.paragraphs;
    return total;
}

PcsimDmaChannel pcsim_dma_channel(int channel) {
    const DmaChannel& c = m().dma[channel & 7];
    return PcsimDmaChannel{c.base_address, c.base_count, c.address, c.count, c.page, c.mode, c.masked};
}

