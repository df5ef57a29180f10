// The 64-bit build's scaled presentation, done by the program itself: the
// 640x480 RGB565 frame becomes a 32-bit picture of the client's size with
// bilinear smoothing, which the host then hands to GDI unscaled in one
// call. The picture fills the client height at 4:3 and is centred (as
// picture_placement says); the client columns beside it are black.
// Free of Windows so that the unit tests and the benchmark run it natively.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t SCALER_MAX_WIDTH = 8192;
constexpr int32_t SCALER_MAX_HEIGHT = 8192;

// Where each client column and row samples the frame: two neighbouring
// source pixels and the weight of the second one, 0 to 256.
struct ScalerTap {
    int32_t index;   // first source pixel (the second is index + 1, or the same at the edge)
    int32_t weight;  // of the second, in 256ths
};

struct PictureScaler {
    int32_t width = 0, height = 0;      // the client size it is prepared for
    int32_t first_column = 0;           // the client columns [first, last) show the picture
    int32_t last_column = 0;
    ScalerTap columns[SCALER_MAX_WIDTH];
    ScalerTap rows[SCALER_MAX_HEIGHT];
    // Per column the two weights, each four times (one per channel), for
    // the vector path.
    alignas(16) uint16_t column_weights[SCALER_MAX_WIDTH][8];
    // Work rows: one source row in 32 bits and two scaled rows, 16 bits a
    // channel (blue, green, red, alpha), tagged with the source row they
    // hold (-1: none).
    uint32_t source_row[640];
    alignas(16) uint16_t scaled[2][SCALER_MAX_WIDTH * 4];
    int32_t scaled_row[2] = {-1, -1};
};

// Prepares the scaler for a client of width x height (1 to the maxima).
// false, and the scaler unchanged, for a size outside them.
bool scaler_prepare(PictureScaler& scaler, int32_t width, int32_t height);

// Scales the frame into out: height rows of width pixels, each row pitch
// pixels apart (top row first), 0xFFRRGGBB. The channels are smoothed
// between the four nearest frame pixels.
void scale_frame(PictureScaler& scaler, const uint16_t* frame, uint32_t* out, size_t pitch);

// The same picture computed pixel by pixel, for the tests.
uint32_t scaled_pixel_reference(const PictureScaler& scaler, const uint16_t* frame, int32_t x, int32_t y);
