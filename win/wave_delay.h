// How far the wave output runs behind the mixer, from what the device was
// given and what it says it has played. Needs no Windows: compiled into
// the Windows programs and natively for the unit tests.
#pragma once

#include <cstdint>

// Two buffers of 2048 samples take turns on the device.
constexpr int WAVE_BUFFER_SAMPLES = 2048;
constexpr int WAVE_BUFFERS = 2;

// The samples handed to the device and not yet heard, from the running
// counts of samples written and played (both wrapping at 2^32). A device
// whose position is not known (played_known false), lies ahead of what it
// was given or more than two seconds behind is not believed: the queue of
// buffers is the figure then.
int64_t wave_samples_unheard(uint32_t written, uint32_t played, bool played_known);
