// The view's small picture.
#include "core/view_picture.h"

#include <cstring>

#include "core/host.h"
#include "core/image.h"

// Averages square blocks of the view's area in frame_buffer into one small pixel each, written
// either to the caller's array or to a single static picture that the next keep overwrites.
static_assert(VIEW_PICTURE_WIDTH * VIEW_PICTURE_SCALE == VIEW_WIDTH &&
              VIEW_PICTURE_HEIGHT * VIEW_PICTURE_SCALE == VIEW_HEIGHT, "the view in whole blocks");

namespace {

uint16_t kept[VIEW_PICTURE_PIXELS];

// The mean of a block of RGB565 pixels, channel by channel.
uint16_t block_mean(const uint16_t* first) {
    uint32_t red = 0, green = 0, blue = 0;
    for (int32_t y = 0; y < VIEW_PICTURE_SCALE; ++y)
        for (int32_t x = 0; x < VIEW_PICTURE_SCALE; ++x) {
            const uint16_t pixel = first[y * FRAME_WIDTH + x];
            red += pixel >> 11;
            green += (pixel >> 5) & 0x3F;
            blue += pixel & 0x1F;
        }
    constexpr uint32_t count = VIEW_PICTURE_SCALE * VIEW_PICTURE_SCALE;
    // Adding half of count (18 of 36) rounds to the nearest value: a red sum of 53 gives 71 / 36 =
    // 1, and 54 gives 72 / 36 = 2. A mean never exceeds its channel's maximum, so the shifted
    // fields cannot overlap.
    return uint16_t((red + count / 2) / count << 11 | (green + count / 2) / count << 5 | (blue + count / 2) / count);
}

}  // namespace

void view_picture_take(uint16_t* out) {
    for (int32_t y = 0; y < VIEW_PICTURE_HEIGHT; ++y)
        for (int32_t x = 0; x < VIEW_PICTURE_WIDTH; ++x)
            out[y * VIEW_PICTURE_WIDTH + x] = block_mean(
                &frame_buffer[(VIEW_Y + y * VIEW_PICTURE_SCALE) * FRAME_WIDTH + VIEW_X + x * VIEW_PICTURE_SCALE]);
}

void view_picture_keep() { view_picture_take(kept); }

const uint16_t* view_picture_kept() { return kept; }

void view_picture_reset() { std::memset(kept, 0, sizeof kept); }
