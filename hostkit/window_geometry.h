// Where the 640x480 picture goes in a window's client area, and where and
// how large a game window is made on a screen. Plain arithmetic, free of
// any platform, so that the tests run it natively.
#pragma once

#include <cstdint>

#include "hostkit/frame_view.h"

// The picture as large as the client allows at 4:3 and centred, with black
// bars at the sides of a wider client or above and below a taller one:
// always inside the client, empty for a client without width or height.
ViewRect picture_inside(int32_t client_width, int32_t client_height);

// The picture over the whole client height at 4:3 and centred: a wider
// client shows black at both sides, a narrower one loses equal strips of
// the picture at both (x is then negative). Empty for a client without height.
ViewRect picture_filling_height(int32_t client_width, int32_t client_height);

// Whether a frame position lies on the picture.
bool pointer_over_picture(int32_t pointer_x, int32_t pointer_y);

// The game draws its own pointer over the picture, where the system's is
// hidden. Beside the picture (the bars, the window's frame and title bar,
// off the window) the system pointer shows, and the game is told a row far
// above the frame, where it draws no pointer and nothing lies under it; the
// column stays, since the item preview turns with it. While a button is
// held the row is the real one, so that a drag goes on past the edge.
constexpr int32_t POINTER_AWAY_Y = -10000;
int32_t game_pointer_row(int32_t frame_y, bool system_pointer_on_picture, int32_t held_buttons);

// The height of the largest 4:3 client area of at most 1280x960 that a
// room of room_width x room_height holds, but never less than 480.
int32_t fitting_client_height(int64_t room_width, int64_t room_height);

// The first window's client size: fitting_client_height of the usable
// area, in whole steps of 4x3 so that picture_inside fills it exactly.
void default_client_size(int32_t usable_width, int32_t usable_height, int32_t* width, int32_t* height);

// The window manager's frame around the client area, in pixels.
struct FrameSize {
    int32_t left, top, right, bottom;
};

// A stored client rectangle made to fit: no larger than the usable area
// less the frame (and no smaller than 640x480 where the area allows), then
// moved so that the client and its frame lie inside the area.
ViewRect fit_client_rect(ViewRect client, ViewRect usable, FrameSize frame);

// The first window: default_client_size of the usable area less the frame,
// centred in the area with its frame.
ViewRect first_client_rect(ViewRect usable, FrameSize frame);

// The framed window (its outer rectangle) that fits the work area: a 4:3
// client area of fitting_client_height, grown by frame_width x
// frame_height, centred in the area.
ViewRect fitted_window(ViewRect work_area, int32_t frame_width, int32_t frame_height);

// Whether the whole window lies inside the work area.
bool window_fits(ViewRect window, ViewRect work_area);

// A picture of picture_width x picture_height drawn to cover a client area
// of client_width x client_height with its proportions kept and centred, the
// overflow cut off equally on both sides. All zero when a size is not positive.
ViewRect cover_rect(int32_t picture_width, int32_t picture_height, int32_t client_width, int32_t client_height);
