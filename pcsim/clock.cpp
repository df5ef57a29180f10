// The clock of the simulated PC: time, the 8253 timer, the two 8259
// interrupt controllers and the display refresh with its vertical retrace.
#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "pcsim/machine.h"

namespace pcsim {

namespace {

int64_t pit_tick_time(const Pit& pit, int64_t k) {
    int64_t divisor_ticks;
    if (__builtin_mul_overflow(k, int64_t(pit.divisor), &divisor_ticks))
        return pit.start + int64_t((__int128)k * pit.divisor * 1000000000 / PCSIM_PIT_HZ);
    return pit.start + scale(divisor_ticks, 1000000000, PCSIM_PIT_HZ);
}

bool pit_counts_on(const Pit& pit) { return pit.counting && (pit.periodic || pit.ticks == 0); }

// The earliest time at which one of the devices has something to do.
int64_t next_device_event() {
    Machine& mc = m();
    int64_t next_refresh = refresh_start_time(mc.refresh_seen + 1);
    int64_t next_retrace = refresh_start_time(mc.retrace_seen + 2) - PCSIM_RETRACE_NS;
    int64_t next = std::min({next_refresh, next_retrace, dsp_next_sample_time()});
    if (pit_counts_on(mc.pit)) next = std::min(next, pit_tick_time(mc.pit, mc.pit.ticks + 1));
    const Keyboard& k = mc.keyboard;
    if (!k.full && !k.queue.empty()) next = std::min(next, k.ready);
    return next;
}

void update_devices() {
    Machine& mc = m();
    if (mc.updating) return;
    mc.updating = true;
    // Until the events below are done (a hook may end the run on the way),
    // the next call looks again.
    mc.next_event = INT64_MIN;
    // Timer: every IRQ 0 edge due by now.
    while (pit_counts_on(mc.pit) && pit_tick_time(mc.pit, mc.pit.ticks + 1) <= mc.now) {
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
    mc.next_event = next_device_event();
    mc.updating = false;
}

// The line of a controller that may interrupt among requests: the
// lowest-numbered one requested and unmasked while no line of the same or
// a higher priority is in service; -1 when none.
int pic_line(const Pic& p, uint8_t requests) {
    for (int i = 0; i < 8; ++i) {
        uint8_t bit = uint8_t(1u << i);
        if (p.isr & bit) return -1;
        if (requests & bit & ~p.imr) return i;
    }
    return -1;
}

// The IRQ (0-15) that may interrupt now, or -1. The second controller
// requests on line 2 of the first.
int pic_next() {
    Machine& mc = m();
    // Most calls find nothing unmasked requested.
    const bool second_requests = mc.pic2.irr & ~mc.pic2.imr;
    if (!((mc.pic.irr | (second_requests ? 0x04 : 0)) & ~mc.pic.imr)) return -1;
    int second = pic_line(mc.pic2, mc.pic2.irr);
    int first = pic_line(mc.pic, uint8_t(mc.pic.irr | (second >= 0 ? 0x04 : 0)));
    return first == 2 && second >= 0 ? 8 + second : first;
}

int irq_vector(int irq) { return irq < 8 ? 0x08 + irq : 0x70 + irq - 8; }

// The controllers take the request in service; a line of the second
// takes line 2 of the first too.
void acknowledge(int irq) {
    Machine& mc = m();
    Pic& p = irq < 8 ? mc.pic : mc.pic2;
    uint8_t bit = uint8_t(1u << (irq & 7));
    p.irr &= uint8_t(~bit);
    p.isr |= bit;
    if (irq >= 8) mc.pic.isr |= 0x04;
    ++mc.irq_count[irq];
}

// The first controller at ports 20h and 21h, the second at A0h and A1h.
Pic& pic_at(uint16_t port) { return port & 0x80 ? m().pic2 : m().pic; }

void dispatch() {
    Machine& mc = m();
    while (mc.interrupt_flag && !mc.in_handler) {
        int irq = pic_next();
        if (irq < 0) return;
        acknowledge(irq);
        PcHandler handler = mc.vectors[irq_vector(irq)].offset;
        mc.in_handler = true;
        mc.interrupt_flag = false;
        if (handler) handler();
        mc.in_handler = false;
        mc.interrupt_flag = true;
    }
}

}  // namespace

int64_t scale(int64_t value, int64_t num, int64_t den) {
    int64_t product;
    if (!__builtin_mul_overflow(value, num, &product)) return product / den;
    return int64_t((__int128)value * num / den);
}

int64_t refresh_start_time(int64_t frame) {  // frame 1 starts at 0
    return scale(frame - 1, PCSIM_REFRESH_NS_NUM, PCSIM_REFRESH_HZ);
}

void pic_raise(int irq) {
    Pic& p = irq < 8 ? m().pic : m().pic2;
    p.irr |= uint8_t(1u << (irq & 7));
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
    if (mc.now >= mc.next_event) update_devices();
    dispatch();
}

void devices_changed() { m().next_event = INT64_MIN; }

bool in_retrace(int64_t time) {
    int64_t frame = scale(time, PCSIM_REFRESH_HZ, PCSIM_REFRESH_NS_NUM) + 1;
    return time >= refresh_start_time(frame + 1) - PCSIM_RETRACE_NS;
}

// On the real clock a program spinning on the status register need not
// burn the host's processor: it sleeps while the next retrace is far off.
void idle_until_retrace() {
    Machine& mc = m();
    int64_t frame = scale(mc.now, PCSIM_REFRESH_HZ, PCSIM_REFRESH_NS_NUM) + 1;
    int64_t retrace = refresh_start_time(frame + 1) - PCSIM_RETRACE_NS;
    if (retrace - mc.now > 3000000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

uint8_t pic_read(uint16_t port) {
    Pic& p = pic_at(port);
    if (!(port & 1)) return p.read_isr ? p.isr : p.irr;
    return p.imr;
}

void pic_write(uint16_t port, uint8_t value) {
    Pic& p = pic_at(port);
    if (port & 1) {
        p.imr = value;
        return;
    }
    if (value == 0x20) {
        for (int i = 0; i < 8; ++i)
            if (p.isr & (1u << i)) {
                p.isr &= uint8_t(~(1u << i));
                break;
            }
    } else if ((value & 0xF8) == 0x60) {
        p.isr &= uint8_t(~(1u << (value & 7)));
    } else if ((value & 0x18) == 0x08 && (value & 2)) {
        p.read_isr = value & 1;  // OCW3 with a register read command
    }
}

uint8_t pit_read(uint16_t port) { return port == 0x40 ? 0 : 0xFF; }

void pit_write(uint16_t port, uint8_t value) {
    Machine& mc = m();
    devices_changed();
    if (port == 0x43) {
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
        return;
    }
    if (port != 0x40) return;
    uint32_t divisor;
    if (mc.pit.access == 3 && !mc.pit.want_high) {
        mc.pit.low = value;
        mc.pit.want_high = true;
        return;
    }
    if (mc.pit.access == 3) divisor = uint32_t(mc.pit.low) | uint32_t(value) << 8;
    else if (mc.pit.access == 1) divisor = value;
    else divisor = uint32_t(value) << 8;
    mc.pit.divisor = divisor ? divisor : 65536;
    mc.pit.start = mc.now;
    mc.pit.ticks = 0;
    mc.pit.want_high = false;
    mc.pit.counting = !mc.pit.gated;
}

}  // namespace pcsim
