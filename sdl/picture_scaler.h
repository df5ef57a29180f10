// Scaling the 640x480 RGB565 frame buffer into a window's 32-bit pixels with
// bilinear smoothing, for the whole picture or only the part that depends
// on a changed rectangle of the frame buffer, with the same result either way.
#pragma once

#include <cstdint>
#include <vector>

#include "sdl/view_math.h"

// Bit positions of the 8-bit red, green and blue channels in a 32-bit pixel.
struct PixelLayout {
    int32_t red_shift, green_shift, blue_shift;
};

struct PictureScaler {
    ViewRect picture{0, 0, 0, 0};  // where the picture lies in the window
    // For each column and row of the picture: the first source column or
    // row and the weight (0..255) of the one after it.
    std::vector<int32_t> column_source, column_weight, row_source, row_weight;
    // Two source rows scaled across the columns being drawn, and their rows.
    std::vector<uint32_t> scaled_rows[2];
    int32_t scaled_row_source[2] = {-1, -1};
};

// Sets the picture rectangle (window coordinates) and builds the tables.
void scaler_set_picture(PictureScaler& scaler, ViewRect picture);

// The window rectangle whose pixels depend on the given frame-buffer
// rectangle; empty (width 0) for an empty one.
ViewRect scaled_area(const PictureScaler& scaler, ViewRect changed);

// Draws the area (window coordinates, inside the picture) from the frame
// buffer into pixels, a 32-bit surface with the given pitch in pixels.
void scale_area(PictureScaler& scaler, const uint16_t* frame, uint32_t* pixels, int32_t pitch, PixelLayout layout,
                ViewRect area);
