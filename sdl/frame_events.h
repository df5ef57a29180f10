// Taking the window system's events one frame at a time, so that a button
// press or release is seen by the game where it happened.
#pragma once

#include <SDL.h>

#include <cstdint>

// Where, in window coordinates, the button event that ended a batch happened.
struct ButtonEventAt {
    bool valid;  // false: the batch held no button event
    int32_t x, y;
};

// Hands the waiting events to handle, in order: all of them, or up to and
// including the first mouse button press or release. The frame then sees
// the pointer where that button changed, and the motion after it waits for
// the next frame.
ButtonEventAt take_frame_events(void (*handle)(const SDL_Event&));
