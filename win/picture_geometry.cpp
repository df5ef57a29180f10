/*
 * Works out where a 4:3 picture or a covering image lies in a client area and how large a framed
 * window may be, and widens frame-buffer pixels to 32 bits. Each function computes from its
 * arguments alone; client_picture_rect builds on picture_placement.
 */
#include "win/picture_geometry.h"

#include <algorithm>

PicturePlacement picture_placement(int32_t client_width, int32_t client_height) {
    // Multiplying first matters, as 640 / 480 alone is 1 in integers. A 1920x1080 client gives
    // width 1440 and x 240.
    int32_t width = client_height * 640 / 480;
    return {(client_width - width) / 2, width};
}

ViewRect client_picture_rect(int32_t client_width, int32_t client_height) {
    if (client_height <= 0) return {0, 0, 0, 0};
    PicturePlacement picture = picture_placement(client_width, client_height);
    return {picture.x, 0, picture.width, client_height};
}

void convert_pixels(const uint16_t* source, uint32_t* destination, size_t count) {
    for (size_t i = 0; i < count; ++i) destination[i] = pixel_to_32(source[i]);
}

CoverRect cover_rect(int32_t picture_width, int32_t picture_height, int32_t client_width,
                     int32_t client_height) {
    if (picture_width <= 0 || picture_height <= 0 || client_width <= 0 || client_height <= 0) {
        return {0, 0, 0, 0};
    }
    double aspect = double(picture_width) / double(picture_height);
    int32_t width, height;
    // A picture relatively wider than the client takes the client's height and overflows sideways:
    // 1600x900 in 800x600 gives width 1066 and x -133.
    if (aspect > double(client_width) / double(client_height)) {
        width = int32_t(client_height * aspect);
        height = client_height;
    } else {
        width = client_width;
        height = int32_t(client_width / aspect);
    }
    return {(client_width - width) / 2, (client_height - height) / 2, width, height};
}

WindowRect fitted_window(WindowRect work_area, int32_t frame_width, int32_t frame_height) {
    int64_t height = 960;
    height = std::min<int64_t>(height, int64_t(work_area.height) - frame_height);
    height = std::min<int64_t>(height, (int64_t(work_area.width) - frame_width) * 3 / 4);
    // Applied after both upper limits, so the minimum wins over a small work area, and the centred
    // window then overhangs it.
    height = std::max<int64_t>(height, 480);
    int32_t client_height = int32_t(height);
    int32_t width = client_height * 4 / 3 + frame_width;
    int32_t outer_height = client_height + frame_height;
    return {work_area.left + (work_area.width - width) / 2, work_area.top + (work_area.height - outer_height) / 2,
            width, outer_height};
}

bool window_fits(WindowRect window, WindowRect work_area) {
    // The far edges are summed in 64 bits so they cannot overflow; edges that just touch still
    // fit.
    return window.width > 0 && window.height > 0 && window.left >= work_area.left && window.top >= work_area.top &&
           int64_t(window.left) + window.width <= int64_t(work_area.left) + work_area.width &&
           int64_t(window.top) + window.height <= int64_t(work_area.top) + work_area.height;
}
