// Pictures (16-bit RGB565 BMP resources) and rectangle copies on 16-bit surfaces.
#pragma once

#include <cstdint>

#include "core/archive.h"

// Keyed copies leave the destination unchanged where the source has this value.
constexpr uint16_t COLOUR_KEY = 0xF81F;

// The scene view inside the frame buffer.
constexpr int VIEW_X = 33, VIEW_Y = 32, VIEW_WIDTH = 576, VIEW_HEIGHT = 324;

struct BlitRect {
    int32_t x, y, width, height;
    int32_t pitch;           // bytes per row of the surface
    int32_t surface_height;  // rows of the surface
    uint16_t* pixels;        // the surface's pixel at row 0, column 0
};

// Loads the picture resource "name" (type image).
// destination: where the top-left pixel goes, or nullptr for a new buffer
// of height x pitch bytes (released with image_free).
// pitch: bytes per destination row; 0 means width x 2.
// room_width/room_height: pixels available to the right of and below
// destination (ignored when destination is nullptr); the part of a larger
// picture outside the room is skipped, never written.
// Returns the picture's first pixel, or nullptr (missing, not 16 bits per
// pixel, not bottom-up, truncated): nothing is then written or allocated.
uint16_t* image_load(const char* name, uint16_t* destination, int32_t pitch,
                     int32_t* width_out, int32_t* height_out, int32_t room_width, int32_t room_height);
// The same from an open resource whose first byte is at the handle's position;
// size is the resource's length (or -1 when unknown). The handle is not closed.
uint16_t* image_load_handle(ResourceHandle* handle, int32_t size, uint16_t* destination, int32_t pitch,
                            int32_t* width_out, int32_t* height_out, int32_t room_width, int32_t room_height);
void image_free(uint16_t* pixels);

// Notes width x height pixels from pixels on, rows a frame's pitch apart,
// when pixels lies in the frame buffer (frame_changed, core/host.h);
// anything else is no change of it.
void frame_changed_at(const uint16_t* pixels, int32_t width, int32_t height);

// Clips a rectangle in place to its own surface (pitch / 2 x surface_height).
void clip_rect(BlitRect* rect);
// Copies destination->height rows of destination->width pixels from the
// source rectangle's origin; keyed 1 skips source pixels equal to COLOUR_KEY.
// No clipping: callers clip the destination first.
void blit(BlitRect* destination, const BlitRect* source, int keyed);

// Halves the brightness of a rectangle of a surface (clipped to it), so
// that text over it reads on any picture.
void darken_rect(BlitRect rect);
// Fills a rectangle of a surface (clipped to it) with one colour.
void fill_rect(BlitRect rect, uint16_t colour);

// Pixels of the frame buffer kept from under something drawn over them for
// one frame, and put back before the next frame's work.
struct FrameUnder {
    BlitRect kept;    // where they came from; pixels nullptr while none are kept
    uint16_t* area;   // room for capacity pixels, the owner's
    int32_t capacity;
};
// Keeps the pixels of rect on the frame buffer (clipped to it); a rectangle
// larger than the room keeps nothing (0).
int frame_under_keep(FrameUnder& under, int32_t x, int32_t y, int32_t width, int32_t height);
// Puts back what was kept, once.
void frame_under_put_back(FrameUnder& under);
