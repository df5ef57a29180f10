// The frame's ticks.
#include "core/frame_clock.h"

namespace {
// Measures the ticks between frames: frame_clock_advance subtracts the stored tick from now before
// overwriting it, so frame_clock_start must set that tick first, and one advance per frame keeps
// the elapsed count true.
struct FrameClock {
    int32_t previous_tick;
    int32_t elapsed_ticks;
};
FrameClock frame_clock;
}  // namespace

void frame_clock_start(int32_t now) { frame_clock.previous_tick = now - 1; }

int frame_clock_same_tick(int32_t now) { return now == frame_clock.previous_tick; }

void frame_clock_advance(int32_t now) {
    frame_clock.elapsed_ticks = now - frame_clock.previous_tick;
    frame_clock.previous_tick = now;
}

int32_t frame_elapsed_ticks() { return frame_clock.elapsed_ticks; }

void frame_clock_set_elapsed(int32_t ticks) { frame_clock.elapsed_ticks = ticks; }

void frame_clock_reset() { frame_clock = FrameClock{}; }
