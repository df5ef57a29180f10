// The simulated PC's state and the operations its parts share: the clock
// (timer, interrupt controller, display refresh), the DMA controllers, the
// Sound Blaster, the port dispatch, the BIOS services and the DOS file
// system. Only pcsim/ includes this; programs and tests use pcsim.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "pcsim/pcsim.h"

namespace pcsim {

constexpr uint32_t MEMORY_SIZE = 0x110000;
constexpr uint32_t WINDOW = 0xA0000;
constexpr uint32_t BANK_SIZE = 0x10000;
constexpr int FILE_HANDLES = 20;

struct Pic {
    uint8_t irr = 0, isr = 0, imr = 0xFF;
    bool read_isr = false;  // OCW3: the command port reads the in-service register instead of the requests
};

struct Pit {
    uint32_t divisor = 65536;
    int64_t start = 0;      // time the current divisor was loaded
    int64_t ticks = 0;      // interrupts raised since then
    uint8_t low = 0;
    bool want_high = false;
    int access = 3;         // control word bits 5-4: 1 low byte only, 2 high byte only, 3 low then high
    bool periodic = true;   // modes 2 and 3 repeat; the others count down once
    bool gated = false;     // modes 1 and 5 wait for a gate edge, which channel 0 never gets
    bool counting = true;   // false from a control word until its count is loaded
};

struct Keyboard {
    std::deque<uint8_t> queue;
    uint8_t data = 0;
    bool full = false;
    int64_t ready = 0;  // the next byte may come at this time
};

struct DmaChannel {
    uint16_t base_address = 0, base_count = 0, address = 0, count = 0;
    uint8_t page = 0, mode = 0;
    bool masked = true;
};

struct DmaController {
    bool flip_flop = false;
};

struct Dsp {
    bool in_reset = false;
    std::deque<uint8_t> replies;
    uint8_t command = 0;
    int wanted = 0;  // parameter bytes still expected
    uint8_t params[3] = {};
    int have = 0;
    bool speaker = false;
    int time_constant = 0;
    int rate = 0;        // from 41h; 0 when the time constant rules
    uint16_t block = 0x7FF;
    bool pending8 = false, pending16 = false;

    // Output in progress.
    bool running = false;
    bool paused = false;
    int bits = 8;
    bool auto_init = false;
    bool signed_data = false;   // the samples in memory are signed (DSP 4 mode byte bit 4)
    bool stereo = false;        // two samples a frame (DSP 4 mode byte bit 5)
    uint32_t length = 0;        // samples per block
    int64_t t0 = 0;
    int64_t rate_num = 0, rate_den = 1;
    int64_t done = 0;           // sample periods since t0
    int64_t transferred = 0;    // samples the DMA controller delivered since the start
};

struct Mouse {
    int32_t x = 0, y = 0;
    int32_t motion_x = 0, motion_y = 0;
    int32_t buttons = 0;
    int32_t presses[3] = {};  // since the program last asked (function 0005h)
    int shown = 0;
};

struct DosBlock {
    uint16_t segment;
    uint32_t paragraphs;
    uint16_t selector;
};

struct Machine {
    PcsimConfig config;
    int64_t now = 0;
    // The earliest time at which a device has something to do: the service
    // calls before it leave the devices alone.
    int64_t next_event = 0;
    std::chrono::steady_clock::time_point wall_start;
    bool interrupt_flag = true;
    bool in_handler = false;
    std::span<uint8_t> memory;  // MEMORY_SIZE bytes
    std::span<uint8_t> vram;    // PCSIM_VRAM_SIZE bytes
    PcVector vectors[256] = {};
    Pic pic{.imr = 0xB8};  // the first interrupt controller: the BIOS leaves IRQ 0, 1, 2 and 6 unmasked
    Pic pic2;              // the second, IRQ 8 to 15, on line 2 of the first
    Pit pit;
    Keyboard keyboard;
    DmaChannel dma[8];
    DmaController controller[2];
    Dsp dsp;
    Mouse mouse;
    int video_mode = 3;
    int bank = 0;             // window A's position, in units of the granularity
    bool linear = false;      // mode 0111h with its linear frame buffer
    std::string fault;
    PcHandler emergency_stop = nullptr;  // pc_set_emergency_stop
    int64_t irq_count[16] = {};
    std::vector<DosBlock> blocks;
    uint16_t next_selector = 0x0100;
    int files[FILE_HANDLES];
    std::string current_folder;  // DOS form, without drive, "" for the root
    std::vector<PcsimTraceEntry> trace;
    std::string output;
    PcsimPlayed played;
    std::function<void(int64_t)> refresh_hook, retrace_hook;
    int64_t refresh_seen = 0;   // refresh starts handled
    int64_t retrace_seen = 0;   // retrace starts handled
    bool updating = false;

    // A machine at power-on, on cleared memory.
    Machine();
};

// The one machine, made on first use and by pcsim_reset.
extern Machine* machine;
Machine& first_machine();
// Inline: every service call asks for it several times.
inline Machine& m() { return machine ? *machine : first_machine(); }

// ---------------------------------------------------------------------------
// The clock (clock.cpp): time, the timer, the interrupt controller and the
// display refresh.

// One service call: time moves, devices catch up, interrupts come in.
void step();
// A device's state changed so that its next event may come sooner: the
// devices look at the time again at the next service call.
void devices_changed();
int64_t refresh_start_time(int64_t frame);  // frame 1 starts at 0
// value * num / den (num, den > 0) exactly, in 64 bits while the product
// fits, as it does in any run shorter than years (the devices scale time at
// every port access), else in 128.
int64_t scale(int64_t value, int64_t num, int64_t den);
bool in_retrace(int64_t time);
// On the real clock: sleeps while the next retrace is far off.
void idle_until_retrace();
void pic_raise(int irq);  // 0-15
uint8_t pic_read(uint16_t port);
void pic_write(uint16_t port, uint8_t value);
uint8_t pit_read(uint16_t port);
void pit_write(uint16_t port, uint8_t value);

// ---------------------------------------------------------------------------
// The DMA controllers (dma.cpp).

// One transfer of the channel into out (1 or 2 bytes); false when the
// channel does not serve the request.
bool dma_transfer(int channel, uint8_t* out);
uint8_t dma_channel_read(uint16_t port);  // address and count registers
void dma_channel_write(uint16_t port, uint8_t value);
uint8_t dma_page_read(uint16_t port);
void dma_page_write(uint16_t port, uint8_t value);
void dma_controller_write(uint16_t port, uint8_t value);  // mask, mode, flip-flop ...

// ---------------------------------------------------------------------------
// The Sound Blaster (sound_blaster.cpp).

// Plays the samples due by time.
void dsp_play_until(int64_t time);
// When the next sample falls due; INT64_MAX while nothing plays.
int64_t dsp_next_sample_time();
// true with the offset when port is one of the card's sixteen.
bool card_port(uint16_t port, uint16_t& offset);
uint8_t card_read(uint16_t offset);
void card_write(uint16_t offset, uint8_t value);

// ---------------------------------------------------------------------------
// The ports (ports.cpp), without the trace.

uint8_t port_read(uint16_t port);
void port_write(uint16_t port, uint8_t value);

// ---------------------------------------------------------------------------
// The BIOS services (bios.cpp): the handlers the vectors point at before the
// program takes them over, the VESA BIOS and the mouse driver.

// The protected-mode vectors and the real-mode interrupt table at power-on.
void bios_set_up_vectors();
// The real-mode vector (segment:offset), 0 where nothing is installed.
uint32_t real_mode_vector(int number);
void video_interrupt(PcRegisters* r);
void mouse_interrupt(PcRegisters* r);
// Where window A starts in display memory.
uint32_t window_start(int position);

// ---------------------------------------------------------------------------
// The DOS file system on a host folder (dos_files.cpp).

// The host path of a DOS path; false when it names another drive.
bool host_path(const char* path, std::string& out);
void close_all_files();

}  // namespace pcsim
