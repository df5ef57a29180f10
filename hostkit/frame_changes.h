// What part of the frame buffer changed since the host last showed it, so
// that a still screen is neither scaled nor sent to the window again.
#pragma once

#include <cstdint>

#include "core/host.h"

// The smallest rectangle of area outside which now and shown are equal
// within area; width and height 0 when they are equal all over it. Both
// hold rows of width pixels; nothing outside area is read.
FrameArea changed_rect(const uint16_t* now, const uint16_t* shown, int32_t width, FrameArea area);

// The parts of the frame that differ from shown, looked for only in the
// rectangles that the core drew into (frame_take_changes); shown is then
// brought up to date with them. Both are 640x480 frames.
FrameChanges take_changed_parts(const uint16_t* frame, uint16_t* shown, const FrameChanges& drawn);
