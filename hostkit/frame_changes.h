// What part of the frame buffer changed since the host last showed it, so
// that a still screen is neither scaled nor sent to the window again.
#pragma once

#include <cstdint>

#include "hostkit/frame_view.h"

// The smallest rectangle outside which now and shown are equal; width and
// height 0 when they are equal everywhere.
ViewRect changed_rect(const uint16_t* now, const uint16_t* shown, int32_t width, int32_t height);
