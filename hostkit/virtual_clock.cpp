/*
 * Advances a tick counter, mixes the sound that has fallen due by the new tick in bounded chunks,
 * and derives a calendar time from the same counter. Nothing here reads a real clock.
 */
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
    // Worked out from tick 0 rather than added up per tick, so rounding never accumulates: at
    // 22050, tick 1 gives 367, cut to an even 366, and tick 2 gives 734, so 368 follow.
    int64_t due = (int64_t(clock.tick) * MIX_RATE / 60) & ~int64_t(1);
    int16_t samples[MIX_MAX_SAMPLES];
    while (clock.samples_mixed < due) {
        int count = int(std::min<int64_t>(due - clock.samples_mixed, MIX_MAX_SAMPLES));
        mix_sound(samples, 16, count);
        clock.samples_mixed += count;
        if (clock.sink) clock.sink(samples, count);
    }
}

namespace {

bool leap_year(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t days_in_month(int32_t year, int32_t month) {
    static constexpr int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

}  // namespace

HostTime virtual_clock_time(const VirtualClock& clock) {
    // At 60 ticks a second a minute is 3600 ticks; the seconds are dropped.
    const int64_t minutes = int64_t(clock.tick) / (60 * 60);
    HostTime time{2000, 1, 1, int32_t(minutes / 60 % 24), int32_t(minutes % 60)};
    for (int64_t days = minutes / (60 * 24); days > 0; --days) {
        // Each pass adds one day and carries at most once: the 31st pass turns January 32 into
        // February 1.
        if (++time.day <= days_in_month(time.year, time.month)) continue;
        time.day = 1;
        if (++time.month > 12) {
            time.month = 1;
            ++time.year;
        }
    }
    return time;
}
