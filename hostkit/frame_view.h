// A window shows the 640x480 frame in a picture rectangle of its client
// area. Each host decides where that rectangle lies; the way from a client
// position through it into the frame is the same for all of them.
#pragma once

#include <cstdint>

#include "core/host.h"

// A rectangle of a window, its client area or the screen: the record of a
// rectangle of the frame, so that one passes into the other as it is.
using ViewRect = FrameArea;

// Client coordinates to frame coordinates, truncating toward zero; not
// clamped, so a point beside the picture maps outside 0..639, 0..479.
// false (and nothing written) for a picture without width or height, as
// while a window is being minimised.
inline bool client_to_frame(ViewRect picture, int32_t client_x, int32_t client_y, int32_t* frame_x,
                            int32_t* frame_y) {
    if (picture.width <= 0 || picture.height <= 0) return false;
    *frame_x = int32_t((int64_t(client_x) - picture.x) * 640 / picture.width);
    *frame_y = int32_t((int64_t(client_y) - picture.y) * 480 / picture.height);
    return true;
}
