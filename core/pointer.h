// The game's own mouse pointer, drawn into the frame buffer each frame.
#pragma once

#include <cstdint>

#include "core/image.h"

// The pointer kinds; CUR_0 to CUR_5 are the pictures of kinds 0 to 5.
enum PointerKind : int32_t {
    POINTER_PLAIN = 0,
    POINTER_HOTSPOT_CLASS_0 = 1,  // classes 1 and 2 follow as kinds 2 and 3
    POINTER_HOTSPOT_CLASS_1 = 2,
    POINTER_HOTSPOT_CLASS_2 = 3,
    POINTER_UNUSABLE = 4,  // a hotspot that cannot be used now
    POINTER_BUSY = 5,      // a script runs
    POINTER_HELD_ITEM = 6, // the held item's icon
    POINTER_KINDS = 7,
};
constexpr int POINTER_PICTURES = 6;
constexpr int POINTER_MAX_SIZE = 60;

struct PointerImage {
    int32_t width;   // side of one square frame
    int32_t height;  // all frames stacked
    int32_t frame;   // POINTER_HELD_ITEM only
    uint16_t* pixels;
};

struct PointerState {
    PointerImage images[POINTER_KINDS];
    uint16_t save_area[POINTER_MAX_SIZE * POINTER_MAX_SIZE];
    BlitRect saved_rect;  // pixels nullptr until drawn once
    int32_t save_pitch;
};
extern PointerState pointer;

// Pointer image for this frame, a PointerKind; the main loop sets it to
// POINTER_PLAIN before each screen runs.
extern int32_t pointer_kind;

// The name of pointer picture index: "CUR_0" to "CUR_5".
void pointer_picture_name(int index, char name[8]);
void pointer_load_all();
void pointer_free_all();
void pointer_set_item(uint16_t* pixels, int32_t size, int32_t frame);
void pointer_restore();
void pointer_draw();
// Forgets the saved area (does not free images).
void pointer_reset();
