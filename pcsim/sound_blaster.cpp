// The Sound Blaster DSP: reset, version, speaker, rate and block size, and
// auto-initialised 8-bit and 16-bit output that takes its samples from the
// DMA channel at the card's rate.
#include <algorithm>
#include <climits>

#include "pcsim/machine.h"

namespace pcsim {

namespace {

// The PC's IRQ of the card's interrupt, or -1: the AT routes the bus's
// IRQ 2 to IRQ 9.
int card_line() {
    int irq = m().config.card_irq;
    if (irq == 2) return 9;
    return irq >= 0 && irq < 16 ? irq : -1;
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
            d.t0 = mc.now - scale(d.done, d.rate_den, d.rate_num);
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

}  // namespace

void dsp_play_until(int64_t time) {
    Machine& mc = m();
    Dsp& d = mc.dsp;
    if (!d.running || d.paused || time < d.t0) return;
    int64_t target = scale(time - d.t0, d.rate_num, d.rate_den);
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
                if (card_line() >= 0) pic_raise(card_line());
                if (!d.auto_init) d.running = false;
            }
        }
        if (d.bits == 16) mc.played.samples16.push_back(got && audible ? int16_t(sum / per_frame) : 0);
        else mc.played.bytes8.push_back(got && audible ? uint8_t(sum / per_frame) : 0x80);
        ++d.done;
    }
}

int64_t dsp_next_sample_time() {
    const Dsp& d = m().dsp;
    if (!d.running || d.paused) return INT64_MAX;
    // The first time at which (time - t0) * rate_num / rate_den reaches done + 1.
    __int128 wait = ((__int128)(d.done + 1) * d.rate_den + d.rate_num - 1) / d.rate_num;
    return wait > INT64_MAX - d.t0 ? INT64_MAX : d.t0 + int64_t(wait);
}

bool card_port(uint16_t port, uint16_t& offset) {
    const PcsimConfig& c = m().config;
    if (!c.card || port < c.card_port || port >= c.card_port + 0x10) return false;
    offset = uint16_t(port - c.card_port);
    return true;
}

uint8_t card_read(uint16_t offset) {
    Dsp& d = m().dsp;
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

void card_write(uint16_t offset, uint8_t value) {
    devices_changed();  // a block may start or go on
    if (offset == 0x06) dsp_reset_write(value);
    else if (offset == 0x0C) dsp_write(value);
}

}  // namespace pcsim
