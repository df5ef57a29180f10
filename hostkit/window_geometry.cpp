/*
 * Places the 4:3 picture in a client area, and sizes and places windows on a screen. New windows
 * take their height from fitting_client_height. first_client_rect rounds it through
 * default_client_size, centres the result and passes it to fit_client_rect, which settles the size
 * before the position, since the position depends on it. fitted_window works with outer rectangles
 * instead of client ones.
 */
#include "hostkit/window_geometry.h"

#include <algorithm>

ViewRect picture_inside(int32_t client_width, int32_t client_height) {
    if (client_width <= 0 || client_height <= 0) return {0, 0, 0, 0};
    // Compares the client's shape with 4:3 by cross-multiplying, which avoids rounding. For
    // 1920x1080, 5760 >= 4320, so the height decides: width 1440 at x 240.
    if (int64_t(client_width) * 3 >= int64_t(client_height) * 4) {
        int32_t width = int32_t(int64_t(client_height) * 640 / 480);
        return {(client_width - width) / 2, 0, width, client_height};
    }
    int32_t height = int32_t(int64_t(client_width) * 480 / 640);
    return {0, (client_height - height) / 2, client_width, height};
}

ViewRect picture_filling_height(int32_t client_width, int32_t client_height) {
    if (client_height <= 0) return {0, 0, 0, 0};
    // A client of 1000x900 gets a width of 1200 at x -100.
    int32_t width = int32_t(int64_t(client_height) * 640 / 480);
    return {(client_width - width) / 2, 0, width, client_height};
}

bool pointer_over_picture(int32_t pointer_x, int32_t pointer_y) {
    return pointer_x >= 0 && pointer_x < 640 && pointer_y >= 0 && pointer_y < 480;
}

int32_t game_pointer_row(int32_t frame_y, bool system_pointer_on_picture, int32_t held_buttons) {
    return system_pointer_on_picture || held_buttons != 0 ? frame_y : POINTER_AWAY_Y;
}

int32_t fitting_client_height(int64_t room_width, int64_t room_height) {
    // The smallest limit wins: a room of 1366x768 gives 768, as its width would allow 1024. The
    // floor of 480 comes last, so a room of 600x400 also gives 480, more than it holds.
    int64_t height = std::min<int64_t>({960, room_height, room_width * 3 / 4});
    return int32_t(std::max<int64_t>(height, 480));
}

void default_client_size(int32_t usable_width, int32_t usable_height, int32_t* width, int32_t* height) {
    int32_t h = fitting_client_height(usable_width, usable_height);
    // A multiple of 3 makes the width exact: 700 becomes 699, with a width of 932. The floor of
    // 480 divides evenly and stays.
    h -= h % 3;
    *width = h / 3 * 4;
    *height = h;
}

namespace {

// The room for a client area in the usable area once the frame is added.
void client_room(ViewRect usable, FrameSize frame, int64_t* width, int64_t* height) {
    *width = std::max<int64_t>(int64_t(usable.width) - frame.left - frame.right, 1);
    *height = std::max<int64_t>(int64_t(usable.height) - frame.top - frame.bottom, 1);
}

// A client position along one axis: its frame inside [start, start + length) where it fits.
int32_t fit_position(int64_t at, int64_t size, int64_t start, int64_t length, int64_t before, int64_t after) {
    // The far edge is handled first and the near edge last, so when the size doesn't fit, the near
    // edge wins and the overflow goes off the far side.
    at = std::min(at, start + length - after - size);
    at = std::max(at, start + before);
    return int32_t(at);
}

}  // namespace

ViewRect fit_client_rect(ViewRect client, ViewRect usable, FrameSize frame) {
    int64_t room_width, room_height;
    client_room(usable, frame, &room_width, &room_height);
    // The lower bound is itself cut to the room, because std::clamp needs its bounds in order: a
    // room 500 wide gives exactly 500.
    const int64_t width = std::clamp<int64_t>(client.width, std::min<int64_t>(640, room_width), room_width);
    const int64_t height = std::clamp<int64_t>(client.height, std::min<int64_t>(480, room_height), room_height);
    return {fit_position(client.x, width, usable.x, usable.width, frame.left, frame.right),
            fit_position(client.y, height, usable.y, usable.height, frame.top, frame.bottom), int32_t(width),
            int32_t(height)};
}

ViewRect first_client_rect(ViewRect usable, FrameSize frame) {
    int64_t room_width, room_height;
    client_room(usable, frame, &room_width, &room_height);
    int32_t width = 0, height = 0;
    default_client_size(int32_t(room_width), int32_t(room_height), &width, &height);
    const int64_t outer_width = int64_t(width) + frame.left + frame.right;
    const int64_t outer_height = int64_t(height) + frame.top + frame.bottom;
    // The outer rectangle is centred, then the left and top frame are added to reach the client's
    // corner. With 1920x1040 usable at 0,0 and a frame of 8, 31, 8, 8, the client is 1280x960 at
    // 320,51.
    ViewRect centred{int32_t(usable.x + (usable.width - outer_width) / 2 + frame.left),
                     int32_t(usable.y + (usable.height - outer_height) / 2 + frame.top), width, height};
    // Needed for small rooms, where the floor of 480 can make the centred client larger than the
    // area.
    return fit_client_rect(centred, usable, frame);
}

ViewRect fitted_window(ViewRect work_area, int32_t frame_width, int32_t frame_height) {
    const int32_t client_height =
        fitting_client_height(int64_t(work_area.width) - frame_width, int64_t(work_area.height) - frame_height);
    const int32_t width = client_height * 4 / 3 + frame_width;
    const int32_t height = client_height + frame_height;
    return {work_area.x + (work_area.width - width) / 2, work_area.y + (work_area.height - height) / 2, width, height};
}

bool window_fits(ViewRect window, ViewRect work_area) {
    // Edges that touch count as inside. The far edges are summed in 64 bits so that large
    // coordinates don't overflow.
    return window.width > 0 && window.height > 0 && window.x >= work_area.x && window.y >= work_area.y &&
           int64_t(window.x) + window.width <= int64_t(work_area.x) + work_area.width &&
           int64_t(window.y) + window.height <= int64_t(work_area.y) + work_area.height;
}

ViewRect cover_rect(int32_t picture_width, int32_t picture_height, int32_t client_width, int32_t client_height) {
    if (picture_width <= 0 || picture_height <= 0 || client_width <= 0 || client_height <= 0) return {0, 0, 0, 0};
    const double aspect = double(picture_width) / double(picture_height);
    int32_t width, height;
    // A picture wider in shape than the client fills the height and overflows at the sides:
    // 400x200 over 800x600 becomes 1200x600 at x -200.
    if (aspect > double(client_width) / double(client_height)) {
        width = int32_t(client_height * aspect);
        height = client_height;
    } else {
        width = client_width;
        height = int32_t(client_width / aspect);
    }
    return {(client_width - width) / 2, (client_height - height) / 2, width, height};
}
