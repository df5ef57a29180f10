// What part of the frame buffer changed since the host last showed it, so
// that a still screen is neither scaled nor sent to the window again.
#pragma once

#include <cstdint>

#include "hostkit/frame_view.h"

// The smallest rectangle of area outside which now and shown are equal
// within area; width and height 0 when they are equal all over it. Both
// hold rows of width pixels; nothing outside area is read.
ViewRect changed_rect(const uint16_t* now, const uint16_t* shown, int32_t width, ViewRect area);
