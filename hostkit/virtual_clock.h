// The clock of the hosts that run on virtual time (molvo-headless, and the
// browser host when its page asks for ticks-per-frame): every wait moves
// it one tick on, every presented frame ticks_per_frame ticks, and while
// the sound is open what the clock has played so far is mixed up to its
// tick, 22050 samples per 60 ticks in even counts. A run with the same
// input gives the same frames and the same samples on every such host.
#pragma once

#include <cstdint>

#include "core/host.h"

// Where the mixed sound goes: count samples of 16 bits, count even and at
// most MIX_MAX_SAMPLES.
using MixedSoundSink = void (*)(const int16_t* samples, int count);

struct VirtualClock {
    int32_t tick = 0;
    int32_t ticks_per_frame = 1;
    bool sound_open = false;         // from audio_open to audio_close
    MixedSoundSink sink = nullptr;   // nullptr: the samples are dropped
    int64_t samples_mixed = 0;
};

// One tick on (host_wait); returns the new tick.
int32_t virtual_clock_wait(VirtualClock& clock);
// ticks_per_frame ticks on (host_present).
void virtual_clock_next_frame(VirtualClock& clock);
// Mixes the sound due up to the clock's tick, when the sound is open.
void virtual_clock_mix(VirtualClock& clock);
// The local time on the virtual clock: 2000-01-01 00:00 at tick 0, and on
// by the clock's ticks, so that a run's saved games have the same times in
// every run.
HostTime virtual_clock_time(const VirtualClock& clock);
