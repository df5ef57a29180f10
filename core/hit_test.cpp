// Hit tests of the pointer against screen areas.
#include "core/hit_test.h"

#include "core/host.h"

// The pointer tests feed input_state's position to the point tests; the ellipse test builds on the
// rectangle test.
int rect_holds(int32_t x, int32_t y, int32_t w, int32_t h, int64_t px, int64_t py) {
    return x <= px && px < int64_t(x) + w && y <= py && py < int64_t(y) + h;
}

int ellipse_holds(int32_t x, int32_t y, int32_t w, int32_t h, int64_t px, int64_t py) {
    // Passing also proves w and h positive, so the divisions below never meet zero.
    if (!rect_holds(x, y, w, h, px, py)) return 0;
    // Within (dx/w)^2 + (dy/h)^2 <= 1/4, scaled to whole numbers.
    int64_t dx = 2 * (px - x) - w;
    int64_t dy = 2 * (py - y) - h;
    // With w 4, h 2 at the origin, point (0, 0) gives 8 + 8 > 8: outside.
    return (dy * dy * w) / h + (dx * dx * h) / w <= int64_t(w) * h;
}

int point_in_rect(int32_t x, int32_t y, int32_t w, int32_t h) {
    return rect_holds(x, y, w, h, input_state.pointer_x, input_state.pointer_y);
}

int point_in_ellipse(int32_t x, int32_t y, int32_t w, int32_t h) {
    return ellipse_holds(x, y, w, h, input_state.pointer_x, input_state.pointer_y);
}
