// The picture the page's canvas shows, kept in the game's memory: the
// frame buffer's pixels it was last given (RGB565) and the same pixels as
// the canvas takes them (RGBA). Only the rectangles the core drew into
// are looked at, and of them only the rows that differ from what the
// canvas shows are converted and handed on.
#pragma once

#include <cstdint>

#include "core/host.h"

struct CanvasPicture {
    bool drawn;  // false until the first update: nothing is compared then
    uint16_t shown[FRAME_WIDTH * FRAME_HEIGHT];
    uint32_t rgba[FRAME_WIDTH * FRAME_HEIGHT];  // R, G, B, A bytes, each field widened by repeating its top bits
};

// Brings the picture up to date with frame (640x480) inside rect, which
// lies inside the frame. The part of rect whose rows changed, for the
// canvas to draw from rgba; height 0 when nothing in it changed.
FrameArea canvas_picture_update(CanvasPicture& picture, const uint16_t* frame, FrameArea rect);
