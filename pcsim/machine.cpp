// The simulated PC behind dos/pc.h.
#include "pcsim/pcsim.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <thread>

namespace {

constexpr uint32_t MEMORY_SIZE = 0x110000;
constexpr uint32_t WINDOW = 0xA0000;
constexpr uint32_t BANK_SIZE = 0x10000;
constexpr int FILE_HANDLES = 20;
constexpr int64_t KEYBOARD_BYTE_NS = 500000;  // one byte from the keyboard every half millisecond

struct Pic {
    uint8_t irr = 0, isr = 0, imr = 0xB8;
    bool read_isr = false;  // OCW3: port 0x20 reads the in-service register instead of the requests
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
    std::chrono::steady_clock::time_point wall_start;
    bool interrupt_flag = true;
    bool in_handler = false;
    std::vector<uint8_t> memory = std::vector<uint8_t>(MEMORY_SIZE);
    std::vector<uint8_t> vram = std::vector<uint8_t>(PCSIM_VRAM_SIZE);
    PcVector vectors[256] = {};
    Pic pic;
    Pit pit;
    Keyboard keyboard;
    DmaChannel dma[8];
    DmaController controller[2];
    Dsp dsp;
    Mouse mouse;
    int video_mode = 3;
    int bank = 0;             // window A's position, in units of the granularity
    std::string fault;
    int64_t irq_count[8] = {};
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

    Machine() {
        for (int& f : files) f = -1;
        // Channel 4 joins the first controller to the second: the BIOS leaves
        // it unmasked in cascade mode.
        dma[4].masked = false;
        dma[4].mode = 0xC0;
    }
};

Machine* machine = nullptr;

Machine& m() {
    if (!machine) machine = new Machine;
    return *machine;
}

// ---------------------------------------------------------------------------
// Time and devices.

int64_t refresh_start_time(int64_t frame) {  // frame 1 starts at 0
    return int64_t((__int128)(frame - 1) * PCSIM_REFRESH_NS_NUM / PCSIM_REFRESH_HZ);
}

int64_t pit_tick_time(const Pit& pit, int64_t k) {
    return pit.start + int64_t((__int128)k * pit.divisor * 1000000000 / PCSIM_PIT_HZ);
}

void pic_raise(int irq) { m().pic.irr |= uint8_t(1u << irq); }

// DMA: one transfer of the channel into out (1 or 2 bytes); false when the
// channel does not serve the request.
bool dma_transfer(int channel, uint8_t* out) {
    Machine& mc = m();
    DmaChannel& c = mc.dma[channel];
    if (c.masked || (c.mode & 0x0C) != 0x08) return false;  // masked, or not a memory read
    // Channels 0..3 reach the bus only through channel 4 in cascade mode.
    const DmaChannel& cascade = mc.dma[4];
    if (channel < 4 && (cascade.masked || (cascade.mode & 0xC0) != 0xC0)) return false;
    uint32_t address;
    if (channel < 4) {
        address = uint32_t(c.page) << 16 | c.address;
        out[0] = address < MEMORY_SIZE ? mc.memory[address] : 0xFF;
    } else {
        address = uint32_t(c.page & 0xFE) << 16 | uint32_t(c.address) << 1;
        out[0] = address < MEMORY_SIZE ? mc.memory[address] : 0xFF;
        out[1] = address + 1 < MEMORY_SIZE ? mc.memory[address + 1] : 0xFF;
    }
    c.address = uint16_t(c.mode & 0x20 ? c.address - 1 : c.address + 1);
    if (c.count == 0) {
        // Terminal count: reload when auto-initialised, else stop.
        if (c.mode & 0x10) {
            c.address = c.base_address;
            c.count = c.base_count;
        } else {
            c.count = 0xFFFF;
            c.masked = true;
        }
    } else {
        --c.count;
    }
    return true;
}

void dsp_play_until(int64_t time) {
    Machine& mc = m();
    Dsp& d = mc.dsp;
    if (!d.running || d.paused || time < d.t0) return;
    int64_t target = int64_t((__int128)(time - d.t0) * d.rate_num / d.rate_den);
    bool audible = d.speaker || mc.config.dsp_major >= 4;
    int channel = d.bits == 16 ? mc.config.card_hdma : mc.config.card_dma;
    // A stereo frame takes two samples, left then right; the record is
    // mono, so it holds their mean.
    const int per_frame = d.stereo ? 2 : 1;
    while (d.done < target && d.running) {
        int32_t sum = 0;
        bool got = true;
        for (int k = 0; k < per_frame && got && d.running; ++k) {
            uint8_t bytes[2] = {0, 0};
            got = channel >= 0 && channel < 8 && dma_transfer(channel, bytes);
            // 16-bit data on an 8-bit channel comes as two byte transfers, low byte first.
            if (got && d.bits == 16 && channel < 4) got = dma_transfer(channel, bytes + 1);
            // Without a transfer (channel masked, or not set up to read
            // memory) the DSP waits for its data: the block does not advance.
            if (!got) break;
            // The record holds signed 16-bit and unsigned 8-bit samples; the
            // card converts from the format the mode byte gave.
            if (d.bits == 16) {
                uint16_t raw = uint16_t(bytes[0] | bytes[1] << 8);
                if (!d.signed_data) raw = uint16_t(raw ^ 0x8000);
                sum += int16_t(raw);
            } else {
                sum += d.signed_data ? uint8_t(bytes[0] ^ 0x80) : bytes[0];
            }
            ++d.transferred;
            if (d.transferred % d.length == 0) {
                if (d.bits == 16) d.pending16 = true;
                else d.pending8 = true;
                if (mc.config.card_irq >= 0 && mc.config.card_irq < 8) pic_raise(mc.config.card_irq);
                if (!d.auto_init) d.running = false;
            }
        }
        if (d.bits == 16) mc.played.samples16.push_back(got && audible ? int16_t(sum / per_frame) : 0);
        else mc.played.bytes8.push_back(got && audible ? uint8_t(sum / per_frame) : 0x80);
        ++d.done;
    }
}

void update_devices() {
    Machine& mc = m();
    if (mc.updating) return;
    mc.updating = true;
    // Timer: every IRQ 0 edge due by now.
    for (;;) {
        if (!mc.pit.counting || (!mc.pit.periodic && mc.pit.ticks > 0)) break;
        int64_t due = pit_tick_time(mc.pit, mc.pit.ticks + 1);
        if (due > mc.now) break;
        ++mc.pit.ticks;
        pic_raise(0);
    }
    // Keyboard controller.
    Keyboard& k = mc.keyboard;
    if (!k.full && !k.queue.empty() && mc.now >= k.ready) {
        k.data = k.queue.front();
        k.queue.pop_front();
        k.full = true;
        pic_raise(1);
    }
    dsp_play_until(mc.now);
    // Display refresh boundaries, in time order.
    for (;;) {
        int64_t next_refresh = refresh_start_time(mc.refresh_seen + 1);
        int64_t next_retrace = refresh_start_time(mc.retrace_seen + 2) - PCSIM_RETRACE_NS;
        if (next_refresh <= next_retrace && next_refresh <= mc.now) {
            ++mc.refresh_seen;
            if (mc.refresh_hook) mc.refresh_hook(mc.refresh_seen);
        } else if (next_retrace < next_refresh && next_retrace <= mc.now) {
            ++mc.retrace_seen;
            if (mc.retrace_hook) mc.retrace_hook(mc.retrace_seen);
        } else {
            break;
        }
    }
    mc.updating = false;
}

// The lowest-numbered request that may interrupt now, or -1.
int pic_next() {
    Pic& p = m().pic;
    for (int i = 0; i < 8; ++i) {
        uint8_t bit = uint8_t(1u << i);
        if (p.isr & bit) return -1;
        if (p.irr & bit & ~p.imr) return i;
    }
    return -1;
}

void dispatch() {
    Machine& mc = m();
    while (mc.interrupt_flag && !mc.in_handler) {
        int irq = pic_next();
        if (irq < 0) return;
        uint8_t bit = uint8_t(1u << irq);
        mc.pic.irr &= uint8_t(~bit);
        mc.pic.isr |= bit;
        ++mc.irq_count[irq];
        PcHandler handler = mc.vectors[8 + irq].offset;
        mc.in_handler = true;
        mc.interrupt_flag = false;
        if (handler) handler();
        mc.in_handler = false;
        mc.interrupt_flag = true;
    }
}

// One service call: time moves, devices catch up, interrupts come in.
void step() {
    Machine& mc = m();
    if (mc.config.virtual_clock) {
        mc.now += PCSIM_CALL_NS;
    } else {
        mc.now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                       mc.wall_start).count();
    }
    update_devices();
    dispatch();
}

void record(char kind, uint16_t port, uint8_t value, const PcRegisters* registers = nullptr) {
    Machine& mc = m();
    if (!mc.config.trace && !mc.config.trace_sink) return;
    PcsimTraceEntry entry{mc.now, kind, port, value, {}};
    if (registers) entry.registers = *registers;
    if (mc.config.trace_sink) mc.config.trace_sink(entry);
    else mc.trace.push_back(entry);
}

bool in_retrace(int64_t time) {
    int64_t frame = int64_t((__int128)time * PCSIM_REFRESH_HZ / PCSIM_REFRESH_NS_NUM) + 1;
    return time >= refresh_start_time(frame + 1) - PCSIM_RETRACE_NS;
}

// On the real clock a program spinning on the status register need not
// burn the host's processor: it sleeps while the next retrace is far off.
void idle_until_retrace() {
    Machine& mc = m();
    int64_t frame = int64_t((__int128)mc.now * PCSIM_REFRESH_HZ / PCSIM_REFRESH_NS_NUM) + 1;
    int64_t retrace = refresh_start_time(frame + 1) - PCSIM_RETRACE_NS;
    if (retrace - mc.now > 3000000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ---------------------------------------------------------------------------
// Ports.

int dma_channel_of_port(uint16_t port, bool& is_count) {
    if (port < 0x08) {
        is_count = port & 1;
        return port >> 1;
    }
    if (port >= 0xC0 && port < 0xD0 && !(port & 1)) {
        int index = (port - 0xC0) >> 1;  // 0..7: address, count of channels 4..7
        is_count = index & 1;
        return 4 + (index >> 1);
    }
    return -1;
}

int page_channel(uint16_t port) {
    switch (port) {
        case 0x87: return 0;
        case 0x83: return 1;
        case 0x81: return 2;
        case 0x82: return 3;
        case 0x8F: return 4;
        case 0x8B: return 5;
        case 0x89: return 6;
        case 0x8A: return 7;
        default: return -1;
    }
}

void dsp_start(int bits, bool auto_init, uint32_t length, uint8_t mode) {
    Machine& mc = m();
    Dsp& d = mc.dsp;
    dsp_play_until(mc.now);
    d.running = true;
    d.paused = false;
    d.bits = bits;
    d.auto_init = auto_init;
    d.signed_data = mode & 0x10;
    d.stereo = mode & 0x20;
    d.length = std::max<uint32_t>(length, 1);
    d.t0 = mc.now;
    d.done = 0;
    d.transferred = 0;
    if (d.rate > 0) {
        d.rate_num = d.rate;
        d.rate_den = 1000000000;
    } else {
        d.rate_num = 1;
        d.rate_den = int64_t(256 - d.time_constant) * 1000;
    }
    mc.played.bits = bits;
    mc.played.rate_num = d.rate_num * 1000000000;
    mc.played.rate_den = d.rate_den;
    // Reduce for a readable rate.
    int64_t a = mc.played.rate_num, b = mc.played.rate_den;
    while (b) {
        int64_t t = a % b;
        a = b;
        b = t;
    }
    mc.played.rate_num /= a;
    mc.played.rate_den /= a;
}

void dsp_command_done() {
    Machine& mc = m();
    Dsp& d = mc.dsp;
    bool v4 = mc.config.dsp_major >= 4;
    uint8_t c = d.command;
    if (c == 0x40) {
        d.time_constant = d.params[0];
        d.rate = 0;
    } else if (c == 0x41 || c == 0x42) {
        if (v4) d.rate = d.params[0] << 8 | d.params[1];
    } else if (c == 0x48) {
        d.block = uint16_t(d.params[0] | d.params[1] << 8);
    } else if (c == 0x1C) {
        dsp_start(8, true, uint32_t(d.block) + 1, 0x00);
    } else if (c == 0x14) {
        dsp_start(8, false, uint32_t(d.params[0] | d.params[1] << 8) + 1, 0x00);
    } else if (c >= 0xB0 && c <= 0xCF) {
        // Command bit 2 auto-initialise, bit 3 input; mode byte bit 4 signed, bit 5 stereo.
        if (v4 && !(c & 0x08))
            dsp_start(c < 0xC0 ? 16 : 8, c & 0x04, uint32_t(d.params[1] | d.params[2] << 8) + 1, d.params[0]);
    } else if (c == 0xD1) {
        d.speaker = true;
    } else if (c == 0xD3) {
        d.speaker = false;
    } else if (c == 0xD0 || c == 0xD5) {
        dsp_play_until(mc.now);
        d.paused = true;
    } else if (c == 0xD4 || c == 0xD6) {
        if (d.paused && d.running) {
            d.paused = false;
            d.t0 = mc.now - int64_t((__int128)d.done * d.rate_den / d.rate_num);
        }
    } else if (c == 0xD9 || c == 0xDA) {
        d.auto_init = false;
    } else if (c == 0xD8) {
        d.replies.push_back(d.speaker ? 0xFF : 0x00);
    } else if (c == 0xE1) {
        d.replies.push_back(uint8_t(mc.config.dsp_major));
        d.replies.push_back(uint8_t(mc.config.dsp_minor));
    }
}

int dsp_parameters(uint8_t command) {
    bool v4 = m().config.dsp_major >= 4;
    switch (command) {
        case 0x10: case 0x40: return 1;
        case 0x14: case 0x48: return 2;
        case 0x41: case 0x42: return v4 ? 2 : 0;
        default: return command >= 0xB0 && command <= 0xCF && v4 ? 3 : 0;
    }
}

void dsp_write(uint8_t value) {
    Dsp& d = m().dsp;
    if (d.in_reset) return;
    if (d.wanted > 0) {
        d.params[d.have++] = value;
        if (--d.wanted == 0) dsp_command_done();
        return;
    }
    d.command = value;
    d.have = 0;
    d.wanted = dsp_parameters(value);
    if (d.wanted == 0) dsp_command_done();
}

void dsp_reset_write(uint8_t value) {
    Machine& mc = m();
    Dsp& d = mc.dsp;
    if (value & 1) {
        dsp_play_until(mc.now);
        d.in_reset = true;
        return;
    }
    if (!d.in_reset) return;
    d.in_reset = false;
    d.replies.clear();
    d.wanted = 0;
    d.running = false;
    d.paused = false;
    d.speaker = false;
    d.pending8 = d.pending16 = false;
    d.replies.push_back(0xAA);
}

bool card_port(uint16_t port, uint16_t& offset) {
    const PcsimConfig& c = m().config;
    if (!c.card || port < c.card_port || port >= c.card_port + 0x10) return false;
    offset = uint16_t(port - c.card_port);
    return true;
}

uint8_t port_read(uint16_t port) {
    Machine& mc = m();
    bool is_count = false;
    int channel = dma_channel_of_port(port, is_count);
    if (channel >= 0) {
        DmaChannel& c = mc.dma[channel];
        DmaController& controller = mc.controller[channel >> 2];
        uint16_t value = is_count ? c.count : c.address;
        uint8_t byte = controller.flip_flop ? uint8_t(value >> 8) : uint8_t(value);
        controller.flip_flop = !controller.flip_flop;
        return byte;
    }
    int page = page_channel(port);
    if (page >= 0) return mc.dma[page].page;
    uint16_t offset;
    if (card_port(port, offset)) {
        Dsp& d = mc.dsp;
        switch (offset) {
            case 0x0A: {
                if (d.replies.empty()) return 0xFF;
                uint8_t value = d.replies.front();
                d.replies.pop_front();
                return value;
            }
            case 0x0C: return 0x00;  // never busy
            case 0x0E:
                d.pending8 = false;
                return d.replies.empty() ? 0x7F : 0xFF;
            case 0x0F:
                d.pending16 = false;
                return 0xFF;
            default: return 0xFF;
        }
    }
    switch (port) {
        case 0x20: return mc.pic.read_isr ? mc.pic.isr : mc.pic.irr;
        case 0x21: return mc.pic.imr;
        case 0x40: return 0;
        case 0x60:
            if (mc.keyboard.full) {
                mc.keyboard.full = false;
                mc.keyboard.ready = mc.now + KEYBOARD_BYTE_NS;
            }
            return mc.keyboard.data;
        case 0x64: return mc.keyboard.full ? 0x1D : 0x1C;
        case 0x3DA:
            if (in_retrace(mc.now)) return 0x09;
            if (!mc.config.virtual_clock) idle_until_retrace();
            return 0x00;
        default: return 0xFF;
    }
}

void port_write(uint16_t port, uint8_t value) {
    Machine& mc = m();
    bool is_count = false;
    int channel = dma_channel_of_port(port, is_count);
    if (channel >= 0) {
        DmaChannel& c = mc.dma[channel];
        DmaController& controller = mc.controller[channel >> 2];
        uint16_t& base = is_count ? c.base_count : c.base_address;
        if (controller.flip_flop) base = uint16_t((base & 0x00FF) | value << 8);
        else base = uint16_t((base & 0xFF00) | value);
        (is_count ? c.count : c.address) = base;
        controller.flip_flop = !controller.flip_flop;
        return;
    }
    int page = page_channel(port);
    if (page >= 0) {
        mc.dma[page].page = value;
        return;
    }
    // Controller registers: 0x08.. for channels 0..3, 0xD0.. (every other port) for 4..7.
    int first = -1, reg = -1;
    if (port >= 0x08 && port <= 0x0F) {
        first = 0;
        reg = port - 0x08;
    } else if (port >= 0xD0 && port <= 0xDE && !(port & 1)) {
        first = 4;
        reg = (port - 0xD0) >> 1;
    }
    if (reg >= 0) {
        DmaController& controller = mc.controller[first >> 2];
        switch (reg) {
            case 2: mc.dma[first + (value & 3)].masked = value & 4; break;              // single mask
            case 3: mc.dma[first + (value & 3)].mode = value; break;                    // mode
            case 4: controller.flip_flop = false; break;                                // clear flip-flop
            case 5:                                                                     // master clear
                controller.flip_flop = false;
                for (int i = 0; i < 4; ++i) mc.dma[first + i].masked = true;
                break;
            case 6: for (int i = 0; i < 4; ++i) mc.dma[first + i].masked = false; break;  // clear mask
            case 7: for (int i = 0; i < 4; ++i) mc.dma[first + i].masked = value >> i & 1; break;
            default: break;
        }
        return;
    }
    uint16_t offset;
    if (card_port(port, offset)) {
        if (offset == 0x06) dsp_reset_write(value);
        else if (offset == 0x0C) dsp_write(value);
        return;
    }
    switch (port) {
        case 0x20:
            if (value == 0x20) {
                for (int i = 0; i < 8; ++i)
                    if (mc.pic.isr & (1u << i)) {
                        mc.pic.isr &= uint8_t(~(1u << i));
                        break;
                    }
            } else if ((value & 0xF8) == 0x60) {
                mc.pic.isr &= uint8_t(~(1u << (value & 7)));
            } else if ((value & 0x18) == 0x08 && (value & 2)) {
                mc.pic.read_isr = value & 1;  // OCW3 with a register read command
            }
            break;
        case 0x21: mc.pic.imr = value; break;
        case 0x43:
            // Channel 0 only; access 0 is a counter latch, which leaves the
            // counter running. A new control word stops the counter until
            // its count has been written.
            if ((value >> 6) == 0 && (value >> 4 & 3) != 0) {
                int mode = value >> 1 & 7;
                mc.pit.access = value >> 4 & 3;
                mc.pit.periodic = (mode & 3) == 2 || (mode & 3) == 3;
                mc.pit.gated = mode == 1 || mode == 5;
                mc.pit.counting = false;
                mc.pit.want_high = false;
            }
            break;
        case 0x40: {
            uint32_t divisor;
            if (mc.pit.access == 3 && !mc.pit.want_high) {
                mc.pit.low = value;
                mc.pit.want_high = true;
                break;
            }
            if (mc.pit.access == 3) divisor = uint32_t(mc.pit.low) | uint32_t(value) << 8;
            else if (mc.pit.access == 1) divisor = value;
            else divisor = uint32_t(value) << 8;
            mc.pit.divisor = divisor ? divisor : 65536;
            mc.pit.start = mc.now;
            mc.pit.ticks = 0;
            mc.pit.want_high = false;
            mc.pit.counting = !mc.pit.gated;
            break;
        }
        default: break;
    }
}

// ---------------------------------------------------------------------------
// BIOS and extender handlers that the vectors point at before the program
// takes them over. They reach the devices without going through the trace.

void bios_end_of_interrupt() { port_write(0x20, 0x20); }

void bios_timer() {
    Machine& mc = m();
    uint32_t count;
    std::memcpy(&count, &mc.memory[0x46C], 4);
    ++count;
    std::memcpy(&mc.memory[0x46C], &count, 4);
    bios_end_of_interrupt();
}

void bios_keyboard() {
    port_read(0x60);
    bios_end_of_interrupt();
}

// ---------------------------------------------------------------------------
// Video.

// Where window A starts in display memory.
uint32_t window_start(int position) {
    uint32_t granularity = std::max<uint32_t>(m().config.vesa.granularity_kib, 1) * 1024;
    return uint32_t(position) * granularity;
}

void window_to_vram() {
    Machine& mc = m();
    std::memcpy(&mc.vram[window_start(mc.bank)], &mc.memory[WINDOW], BANK_SIZE);
}

void put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// VBE function 4F01h: the mode information block of mode 0111h at ES:DI.
bool write_mode_info(const PcRegisters& r) {
    Machine& mc = m();
    const PcsimConfig::Vesa& vesa = mc.config.vesa;
    uint32_t address = (r.es & 0xFFFF) * 16 + (r.edi & 0xFFFF);
    if ((r.ecx & 0x3FFF) != 0x111 || !vesa.mode_111 || address + 256 > WINDOW) return false;
    uint8_t* info = &mc.memory[address];
    std::memset(info, 0, 256);
    put16(info + 0, 0x009B);  // supported, colour, graphics, BIOS output; windowed
    info[2] = vesa.window_a_attributes;
    put16(info + 4, vesa.granularity_kib);
    put16(info + 6, vesa.window_kib);
    put16(info + 8, vesa.window_a_segment);
    put16(info + 16, vesa.bytes_per_line);
    put16(info + 18, 640);
    put16(info + 20, 480);
    info[22] = 8;
    info[23] = 16;
    info[24] = 1;   // planes
    info[25] = 16;  // bits per pixel
    info[26] = 1;   // banks
    info[27] = 6;   // direct colour
    info[29] = 1;   // image pages beyond the first
    const uint8_t masks[8] = {5, 11, 6, 5, 5, 0, 0, 0};  // red, green, blue: size and position
    std::memcpy(info + 31, masks, sizeof masks);
    return true;
}

void video_interrupt(PcRegisters* r) {
    Machine& mc = m();
    uint16_t ax = uint16_t(r->eax);
    auto set_ax = [&](uint16_t v) { r->eax = (r->eax & 0xFFFF0000u) | v; };
    if (ax == 0x4F01) {
        set_ax(write_mode_info(*r) ? 0x004F : 0x014F);
    } else if (ax == 0x4F02) {
        // Bit 15 keeps display memory; bit 14 asks for a linear frame
        // buffer, which this adapter does not have: only the banked window.
        uint16_t mode = uint16_t(r->ebx) & 0x7FFF;
        if (mode != 0x111 || !mc.config.vesa.mode_111 || mc.config.vesa.switch_fails) {
            set_ax(0x014F);
            return;
        }
        mc.video_mode = 0x111;
        if (!(r->ebx & 0x8000)) std::fill(mc.vram.begin(), mc.vram.end(), 0);
        mc.bank = 0;
        std::memcpy(&mc.memory[WINDOW], &mc.vram[0], BANK_SIZE);
        set_ax(0x004F);
    } else if (ax == 0x4F05) {
        uint8_t bh = uint8_t(r->ebx >> 8), bl = uint8_t(r->ebx);
        if (bl != 0) {
            set_ax(0x014F);
        } else if (bh == 0) {
            uint16_t position = uint16_t(r->edx);
            if (window_start(position) + BANK_SIZE > PCSIM_VRAM_SIZE) {
                set_ax(0x014F);
                return;
            }
            window_to_vram();
            mc.bank = position;
            std::memcpy(&mc.memory[WINDOW], &mc.vram[window_start(position)], BANK_SIZE);
            set_ax(0x004F);
        } else {
            r->edx = (r->edx & 0xFFFF0000u) | uint16_t(mc.bank);
            set_ax(0x004F);
        }
    } else if ((ax >> 8) == 0x4F) {
        set_ax(0x014F);
    } else if ((ax >> 8) == 0x00) {
        mc.video_mode = ax & 0x7F;
    }
}

void mouse_interrupt(PcRegisters* r) {
    Machine& mc = m();
    if (!mc.config.mouse_driver) return;
    Mouse& mouse = mc.mouse;
    switch (uint16_t(r->eax)) {
        case 0x0000:
            r->eax = 0xFFFF;
            r->ebx = 3;
            break;
        case 0x0001:
            if (mouse.shown < 0) ++mouse.shown;
            break;
        case 0x0002: --mouse.shown; break;
        case 0x0003:
            r->ebx = uint32_t(mouse.buttons);
            r->ecx = uint16_t(std::clamp(mouse.x, 0, 639));
            r->edx = uint16_t(std::clamp(mouse.y, 0, 479));
            break;
        case 0x000B:
            r->ecx = uint16_t(int16_t(std::clamp(mouse.motion_x, -32768, 32767)));
            r->edx = uint16_t(int16_t(std::clamp(mouse.motion_y, -32768, 32767)));
            mouse.motion_x = mouse.motion_y = 0;
            break;
        default: break;
    }
}

// The real-mode interrupt table at the bottom of memory: segment:offset of
// each vector, zero where nothing is installed.
constexpr uint32_t BIOS_SEGMENT = 0xF000;
constexpr uint32_t MOUSE_DRIVER_SEGMENT = 0xC800;

void set_real_mode_vector(int number, uint16_t segment, uint16_t offset) {
    uint8_t* entry = &m().memory[uint32_t(number) * 4];
    put16(entry, offset);
    put16(entry + 2, segment);
}

uint32_t real_mode_vector(int number) {
    uint32_t value;
    std::memcpy(&value, &m().memory[uint32_t(number) * 4], 4);
    return value;
}

void set_up_real_mode_vectors() {
    const PcsimConfig& config = m().config;
    for (int number = 0; number < 256; ++number) set_real_mode_vector(number, BIOS_SEGMENT, uint16_t(0xFF53));
    if (!config.mouse_driver && !config.mouse_vector) set_real_mode_vector(0x33, 0, 0);
    else set_real_mode_vector(0x33, MOUSE_DRIVER_SEGMENT, 0x0010);
}

// ---------------------------------------------------------------------------
// The DOS file system on a host folder.

bool split_path(const char* path, std::vector<std::string>& parts) {
    Machine& mc = m();
    std::string text = path ? path : "";
    if (text.size() >= 2 && text[1] == ':') {
        if (text[0] != 'C' && text[0] != 'c') return false;
        text.erase(0, 2);
    }
    std::string full;
    if (!text.empty() && (text[0] == '\\' || text[0] == '/')) full = text;
    else full = mc.current_folder + "\\" + text;
    std::string part;
    auto flush = [&] {
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char c : full) {
        if (c == '\\' || c == '/') flush();
        else part += c;
    }
    flush();
    return true;
}

// The host path; existing names are matched without regard to case, new
// ones are written in capitals as DOS does.
bool host_path(const char* path, std::string& out) {
    std::vector<std::string> parts;
    if (!split_path(path, parts)) return false;
    std::string result = m().config.c_drive;
    for (const std::string& part : parts) {
        std::string name;
        if (DIR* dir = ::opendir(result.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                if (::strcasecmp(entry->d_name, part.c_str()) == 0) {
                    name = entry->d_name;
                    break;
                }
            }
            ::closedir(dir);
        }
        if (name.empty()) {
            name = part;
            for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        }
        result += "/" + name;
    }
    out = result;
    return true;
}

int take_handle(int fd) {
    Machine& mc = m();
    for (int i = 5; i < FILE_HANDLES; ++i)
        if (mc.files[i] < 0) {
            mc.files[i] = fd;
            return i;
        }
    ::close(fd);
    return -1;
}

int handle_fd(int handle) {
    Machine& mc = m();
    return handle >= 0 && handle < FILE_HANDLES ? mc.files[handle] : -1;
}

void close_all_files() {
    Machine& mc = m();
    for (int& f : mc.files)
        if (f >= 0) {
            ::close(f);
            f = -1;
        }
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
    record('o', port, value);
    port_write(port, value);
}

void pc_disable() { m().interrupt_flag = false; }

void pc_enable() {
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
        if (block.segment >= at + paragraphs) break;
        at = std::max(at, uint32_t(block.segment) + block.paragraphs);
    }
    if (at + paragraphs > end || at + paragraphs > 0xA000) return 0;
    DosBlock block{uint16_t(at), paragraphs, mc.next_selector};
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

int pc_file_open(const char* path, int mode) {
    step();
    std::string host;
    if (!host_path(path, host)) return -1;
    int fd = ::open(host.c_str(), (mode == PC_OPEN_WRITE ? O_WRONLY : mode == 2 ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return take_handle(fd);
}

int pc_file_create(const char* path) {
    step();
    std::string host;
    if (!host_path(path, host)) return -1;
    int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    return take_handle(fd);
}

int32_t pc_file_read(int handle, void* buffer, int32_t count) {
    step();
    int fd = handle_fd(handle);
    if (fd < 0 || count < 0) return -1;
    int32_t done = 0;
    while (done < count) {
        ssize_t got = ::read(fd, static_cast<uint8_t*>(buffer) + done, size_t(count - done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done ? done : -1;
        if (got == 0) break;
        done += int32_t(got);
    }
    return done;
}

int32_t pc_file_write(int handle, const void* buffer, int32_t count) {
    step();
    int fd = handle_fd(handle);
    if (fd < 0 || count < 0) return -1;
    // A full disk takes what still fits, as DOS does.
    int64_t& free_bytes = m().config.disk_free;
    if (free_bytes >= 0) {
        if (count > free_bytes) count = int32_t(free_bytes);
        free_bytes -= count;
    }
    int32_t done = 0;
    while (done < count) {
        ssize_t put = ::write(fd, static_cast<const uint8_t*>(buffer) + done, size_t(count - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return done ? done : -1;
        done += int32_t(put);
    }
    return done;
}

int32_t pc_file_seek(int handle, int32_t offset, int whence) {
    step();
    int fd = handle_fd(handle);
    if (fd < 0 || whence < 0 || whence > 2) return -1;
    off_t position = ::lseek(fd, offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
    return position < 0 || position > INT32_MAX ? -1 : int32_t(position);
}

void pc_file_close(int handle) {
    step();
    Machine& mc = m();
    int fd = handle_fd(handle);
    if (fd < 0) return;
    ::close(fd);
    mc.files[handle] = -1;
}

int pc_make_folder(const char* path) {
    step();
    std::string host;
    if (!host_path(path, host)) return 0;
    return ::mkdir(host.c_str(), 0755) == 0 ? 1 : 0;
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
    throw PcsimExit{code};
}

// ---------------------------------------------------------------------------
// pcsim.h

void pcsim_reset(const PcsimConfig& config) {
    close_all_files();
    delete machine;
    machine = new Machine;
    Machine& mc = *machine;
    mc.config = config;
    mc.wall_start = std::chrono::steady_clock::now();
    for (int i = 0; i < 256; ++i) mc.vectors[i] = PcVector{PCSIM_BIOS_SELECTOR, nullptr};
    for (int irq = 0; irq < 8; ++irq) mc.vectors[8 + irq].offset = bios_end_of_interrupt;
    mc.vectors[8].offset = bios_timer;
    mc.vectors[9].offset = bios_keyboard;
    set_up_real_mode_vectors();
}

const PcsimConfig& pcsim_config() { return m().config; }

int pcsim_run(int (*entry)(int, char**), const std::vector<std::string>& arguments) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    int code;
    try {
        code = entry(int(copies.size()), argv.data());
    } catch (const PcsimExit& exit) {
        code = exit.code;
    } catch (const PcsimStop&) {
        code = -1;
    } catch (const PcsimFault& fault) {
        m().fault = fault.what;
        code = PCSIM_FAULT;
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

void pcsim_mouse_buttons(int32_t buttons) { m().mouse.buttons = buttons & 7; }

const std::vector<PcsimTraceEntry>& pcsim_trace() { return m().trace; }
void pcsim_clear_trace() { m().trace.clear(); }
const std::string& pcsim_output() { return m().output; }
int pcsim_video_mode() { return m().video_mode; }
int pcsim_vesa_bank() { return m().bank; }
const std::string& pcsim_fault() { return m().fault; }

std::vector<uint8_t> pcsim_vram() {
    Machine& mc = m();
    std::vector<uint8_t> copy = mc.vram;
    if (mc.video_mode == 0x111) std::memcpy(&copy[window_start(mc.bank)], &mc.memory[WINDOW], BANK_SIZE);
    return copy;
}

void pcsim_fill_vram(uint8_t value) {
    Machine& mc = m();
    std::fill(mc.vram.begin(), mc.vram.end(), value);
    std::fill(mc.memory.begin() + WINDOW, mc.memory.begin() + WINDOW + BANK_SIZE, value);
}

uint32_t pcsim_pit_divisor() { return m().pit.divisor; }
int64_t pcsim_irq_count(int irq) { return irq >= 0 && irq < 8 ? m().irq_count[irq] : 0; }
uint8_t pcsim_pic_mask() { return m().pic.imr; }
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

std::string pcsim_host_path(const char* dos_path) {
    std::string out;
    return host_path(dos_path, out) ? out : std::string();
}
