// The game's own mouse pointer, drawn into the frame buffer each frame.
#pragma once

#include <cstdint>

#include "core/image.h"

constexpr int POINTER_KINDS = 7;
constexpr int POINTER_MAX_SIZE = 60;

struct PointerImage {
    int32_t width;   // side of one square frame
    int32_t height;  // all frames stacked
    int32_t frame;   // kind 6 only
    uint16_t* pixels;
};

struct PointerState {
    PointerImage images[POINTER_KINDS];
    uint16_t save_area[POINTER_MAX_SIZE * POINTER_MAX_SIZE];
    BlitRect saved_rect;  // pixels nullptr until drawn once
    int32_t save_pitch;
};
extern PointerState pointer;

// Pointer image for this frame, 0..6; the main loop sets it to 0 before each screen runs.
extern int32_t pointer_kind;

void pointer_load_all();
void pointer_free_all();
void pointer_set_item(uint16_t* pixels, int32_t size, int32_t frame);
void pointer_restore();
void pointer_draw();
// Forgets the saved area (does not free images).
void pointer_reset();
