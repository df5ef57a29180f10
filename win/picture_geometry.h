// Where the 640x480 picture lies in a window's client area, and how
// frame-buffer pixels become 32-bit pixels.
// Free of Windows so that the unit tests can run it natively.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostkit/frame_view.h"

// The picture fills the client height at 4:3 and is centred: it starts at
// column x and is width pixels wide (x is negative when the client is
// narrower than the picture, which then loses equal strips at both sides).
struct PicturePlacement {
    int32_t x;
    int32_t width;
};
PicturePlacement picture_placement(int32_t client_width, int32_t client_height);

// The picture's rectangle in the client area: the placement over the whole
// client height; empty for a client without height. client_to_frame maps
// the pointer through it.
ViewRect client_picture_rect(int32_t client_width, int32_t client_height);

// One RGB565 pixel as 0xAARRGGBB with alpha 0xFF; the low bits of each
// channel stay zero.
constexpr uint32_t pixel_to_32(uint16_t p) {
    return 0xFF000000u | (uint32_t(p >> 11) << 3) << 16 | (uint32_t((p >> 5) & 63) << 2) << 8 |
           (uint32_t(p & 31) << 3);
}
void convert_pixels(const uint16_t* source, uint32_t* destination, size_t count);

// A picture of picture_width x picture_height drawn to cover a client area
// of client_width x client_height with its proportions kept and centred, the
// overflow cut off equally on both sides. All zero when a size is not positive.
struct CoverRect {
    int32_t x, y, width, height;
};
CoverRect cover_rect(int32_t picture_width, int32_t picture_height, int32_t client_width,
                     int32_t client_height);

// A window rectangle: left, top, width, height (the work area of a screen
// uses the same record).
struct WindowRect {
    int32_t left, top, width, height;
};

// The framed window that fits the work area: a 4:3 client area of at most
// 1280x960 (at least 640x480, the window's minimum) whose outer rectangle,
// the client grown by frame_width x frame_height, lies in the work area,
// centred in it.
WindowRect fitted_window(WindowRect work_area, int32_t frame_width, int32_t frame_height);

// Whether the whole window lies inside the work area.
bool window_fits(WindowRect window, WindowRect work_area);
