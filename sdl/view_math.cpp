/*
 * Fits the 640x480 picture into a client area and converts client points to picture pixels,
 * recomputing the rectangle on each call so that no state is kept.
 */
#include "sdl/view_math.h"

#include <algorithm>

ViewRect picture_rect(int32_t client_width, int32_t client_height) {
    if (client_width <= 0 || client_height <= 0) return {0, 0, 0, 0};
    // Cross-multiplying in 64 bits avoids rounding and overflow: 1920x1080 gives 5760 >= 4320, so
    // height limits and the picture is 1440 wide at x 240.
    if (int64_t(client_width) * 3 >= int64_t(client_height) * 4) {
        int32_t width = int32_t(int64_t(client_height) * 640 / 480);
        return {(client_width - width) / 2, 0, width, client_height};
    }
    int32_t height = int32_t(int64_t(client_width) * 480 / 640);
    return {0, (client_height - height) / 2, client_width, height};
}

// Results are not clamped, so points in the bars can fall outside 640x480; on false the outputs
// are left unwritten.
bool map_pointer(int32_t client_width, int32_t client_height, int32_t client_x, int32_t client_y,
                 int32_t* pointer_x, int32_t* pointer_y) {
    ViewRect picture = picture_rect(client_width, client_height);
    // Even a 1x1 client rounds to height 0, which would divide by zero below.
    if (picture.width <= 0 || picture.height <= 0) return false;
    *pointer_x = int32_t((int64_t(client_x) - picture.x) * 640 / picture.width);
    *pointer_y = int32_t((int64_t(client_y) - picture.y) * 480 / picture.height);
    return true;
}

bool pointer_over_picture(int32_t pointer_x, int32_t pointer_y) {
    return pointer_x >= 0 && pointer_x < 640 && pointer_y >= 0 && pointer_y < 480;
}

void default_client_size(int32_t usable_width, int32_t usable_height, int32_t* width, int32_t* height) {
    if (usable_width >= 1280 && usable_height >= 960) {
        *width = 1280;
        *height = 960;
        return;
    }
    int32_t h = std::min<int64_t>(usable_height, int64_t(usable_width) * 3 / 4);
    // A multiple of 3 keeps the width exact: 700 becomes 699, giving 932x699.
    h -= h % 3;
    if (h < 480) h = 480;
    *width = h / 3 * 4;
    *height = h;
}
