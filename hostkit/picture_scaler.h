// The picture of a window: the 640x480 RGB565 frame buffer scaled with
// bilinear smoothing into a window's 32-bit pixels, at any size and place
// (also reaching beyond the window's edges, which then cut it), with black
// around it. The whole window can be drawn, or only the part that depends
// on a changed rectangle of the frame, with the same pixels either way.
// Standard C++ (SSE2 where the compiler targets it), so that every host and
// the tests take the same code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/host.h"
#include "hostkit/frame_view.h"

constexpr int32_t SCALER_MAX_WIDTH = 8192;
constexpr int32_t SCALER_MAX_HEIGHT = 8192;

// How a window's 32-bit pixel holds a colour: the bit positions of its
// 8-bit red, green and blue (multiples of 8), the bits set in every pixel
// (an opaque alpha, or 0), and whether a channel's low bits repeat its top
// bits (31 of 5 bits becomes 255) or stay zero (248).
struct PixelFormat {
    int32_t red_shift, green_shift, blue_shift;
    uint32_t always_set;
    bool low_bits_repeated;
};

// The pixels that the Windows hosts hand to GDI: 0xFFRRGGBB, the low bits of
// each channel zero.
constexpr PixelFormat GDI_PIXELS{16, 8, 0, 0xFF000000u, false};

// Where a window column or row samples the frame: the first of two
// neighbouring source pixels and the weight of the second in 256ths (0 at
// the last source pixel, which has no second).
struct ScalerTap {
    int32_t index;
    int32_t weight;
};

struct PictureScaler {
    int32_t width = 0, height = 0;    // the window's pixels it is prepared for
    ViewRect picture{0, 0, 0, 0};     // where the picture lies in them
    ViewRect shown{0, 0, 0, 0};       // the part of the picture inside the window
    PixelFormat format{16, 8, 0, 0, true};
    ScalerTap columns[SCALER_MAX_WIDTH];  // per window column of the shown part
    ScalerTap rows[SCALER_MAX_HEIGHT];    // per window row of the shown part
    // Per column the two weights, each four times (one per channel), for
    // the vector path.
    alignas(16) uint16_t column_weights[SCALER_MAX_WIDTH][8];
    // Work rows: one source row in the window's format (one pixel more, which
    // the vector path reads beside a tap of weight 0 at the last column and
    // ignores), and two source rows scaled across the window's columns, 16
    // bits a channel, tagged with the source row they hold (-1: none).
    alignas(16) uint32_t source_row[FRAME_WIDTH + 1];
    alignas(16) uint16_t scaled[2][SCALER_MAX_WIDTH * 4];
    int32_t scaled_row[2] = {-1, -1};
};

// Prepares the scaler for a window of width x height pixels that shows the
// picture at picture (window coordinates) in the given format. false, and
// the scaler unchanged, for a window or picture outside 1 to the maxima in
// either direction, or a picture wholly outside the window.
bool scaler_prepare(PictureScaler& scaler, int32_t width, int32_t height, ViewRect picture, PixelFormat format);

// The window rectangle whose pixels depend on the given frame rectangle;
// inside the shown part of the picture, empty (width 0) for an empty one.
ViewRect scaled_area(const PictureScaler& scaler, FrameArea changed);

// Draws area (window coordinates, inside the shown part of the picture)
// from the frame into pixels, rows of pitch pixels, top row first.
void scale_area(PictureScaler& scaler, const uint16_t* frame, uint32_t* pixels, size_t pitch, ViewRect area);

// Draws the whole window: the picture, and black around it.
void scale_frame(PictureScaler& scaler, const uint16_t* frame, uint32_t* pixels, size_t pitch);

// count frame pixels in the format, unscaled.
void convert_pixels(const uint16_t* source, uint32_t* destination, size_t count, PixelFormat format);

// One window pixel of the picture computed on its own, for the tests.
uint32_t scaled_pixel_reference(const PictureScaler& scaler, const uint16_t* frame, int32_t x, int32_t y);
