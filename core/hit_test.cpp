// Hit tests of the pointer against screen areas.
#include "core/hit_test.h"

#include "core/host.h"

int point_in_rect(int32_t x, int32_t y, int32_t w, int32_t h) {
    int64_t px = input_state.pointer_x, py = input_state.pointer_y;
    return x <= px && px < int64_t(x) + w && y <= py && py < int64_t(y) + h;
}

int point_in_ellipse(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!point_in_rect(x, y, w, h)) return 0;
    // Within (dx/w)^2 + (dy/h)^2 <= 1/4, scaled to whole numbers.
    int64_t dx = 2 * (int64_t(input_state.pointer_x) - x) - w;
    int64_t dy = 2 * (int64_t(input_state.pointer_y) - y) - h;
    return (dy * dy * w) / h + (dx * dx * h) / w <= int64_t(w) * h;
}
