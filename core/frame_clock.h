// The frame's ticks: how many ticks of tick_count passed since the previous
// frame. The main loop advances it; the interpreter's wait reads it.
#pragma once

#include <cstdint>

// The first frame after now - 1: it counts one tick.
void frame_clock_start(int32_t now);
// 1 while now is still the tick of the previous frame (the loop waits).
int frame_clock_same_tick(int32_t now);
// A new frame at now: its ticks are those since the previous frame.
void frame_clock_advance(int32_t now);
// Ticks since the previous frame (at least 1 while the game runs).
int32_t frame_elapsed_ticks();
// A frame driven without the main loop (tests, fuzzing) counts ticks ticks.
void frame_clock_set_elapsed(int32_t ticks);
void frame_clock_reset();
