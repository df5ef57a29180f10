// Where the 640x480 picture goes in a window, and where the pointer is on
// the picture: the picture is as large as the client allows at 4:3 and is
// centred, with black bars at the sides of a wider client or above and
// below a taller one.
#pragma once

#include <cstdint>

#include "hostkit/frame_view.h"

// The picture's rectangle in a client area; always inside it, empty for a
// client area without width or height. client_to_frame maps the pointer
// through it.
ViewRect picture_rect(int32_t client_width, int32_t client_height);

bool pointer_over_picture(int32_t pointer_x, int32_t pointer_y);

// The first window's client size: 1280x960, or the largest 4:3 size that
// fits the usable screen area, but never less than 640x480.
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
