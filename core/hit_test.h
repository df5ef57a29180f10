// Hit tests of the pointer (input_state's position) against screen areas.
#pragma once

#include <cstdint>

// 1 when the pointer lies in the rectangle x..x+w-1, y..y+h-1.
int point_in_rect(int32_t x, int32_t y, int32_t w, int32_t h);
// 1 when the pointer lies in the ellipse that fills that rectangle.
int point_in_ellipse(int32_t x, int32_t y, int32_t w, int32_t h);

// The same tests for any point (px, py).
int rect_holds(int32_t x, int32_t y, int32_t w, int32_t h, int64_t px, int64_t py);
int ellipse_holds(int32_t x, int32_t y, int32_t w, int32_t h, int64_t px, int64_t py);
