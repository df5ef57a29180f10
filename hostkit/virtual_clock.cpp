#include "hostkit/virtual_clock.h"

#include <algorithm>

#include "core/host.h"

int32_t virtual_clock_wait(VirtualClock& clock) {
    clock.tick += 1;
    virtual_clock_mix(clock);
    return clock.tick;
}

void virtual_clock_next_frame(VirtualClock& clock) {
    clock.tick += clock.ticks_per_frame;
    virtual_clock_mix(clock);
}

void virtual_clock_mix(VirtualClock& clock) {
    if (!clock.sound_open) return;
    int64_t due = (int64_t(clock.tick) * MIX_RATE / 60) & ~int64_t(1);
    int16_t samples[MIX_MAX_SAMPLES];
    while (clock.samples_mixed < due) {
        int count = int(std::min<int64_t>(due - clock.samples_mixed, MIX_MAX_SAMPLES));
        mix_sound(samples, 16, count);
        clock.samples_mixed += count;
        if (clock.sink) clock.sink(samples, count);
    }
}
