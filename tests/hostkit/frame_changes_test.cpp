// The part of the frame that changed since a host last showed it.
#include "hostkit/frame_changes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(ChangedRect, TheSmallestRectangleAroundEveryChange) {
    constexpr int32_t width = 8, height = 6;
    const FrameArea whole{0, 0, width, height};
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> changed_pixels;  // row, column
        FrameArea area, expected;
    };
    const Case cases[] = {
        {{}, whole, {0, 0, 0, 0}},                // a still frame: nothing to show again
        {{{0, 0}}, whole, {0, 0, 1, 1}},          // the first pixel
        {{{5, 7}}, whole, {7, 5, 1, 1}},          // the last pixel
        {{{1, 6}, {4, 2}}, whole, {2, 1, 5, 4}},  // two places: the rectangle around both
        {{{3, 0}, {3, 7}}, whole, {0, 3, 8, 1}},
        // Only the area that was drawn into is compared.
        {{{1, 6}, {4, 2}}, {1, 2, 4, 3}, {2, 4, 1, 1}},
        {{{2, 3}, {3, 4}}, {3, 2, 2, 2}, {3, 2, 2, 2}},
        {{{0, 0}, {5, 7}}, {1, 1, 6, 4}, {0, 0, 0, 0}},
        {{{2, 3}}, {3, 2, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> shown(width * height, 0x1234), now = shown;
        for (auto [row, column] : c.changed_pixels) now[row * width + column] ^= 1;
        FrameArea r = changed_rect(now.data(), shown.data(), width, c.area);
        EXPECT_EQ(r.x, c.expected.x) << c.changed_pixels.size() << " changes";
        EXPECT_EQ(r.y, c.expected.y) << c.changed_pixels.size() << " changes";
        EXPECT_EQ(r.width, c.expected.width) << c.changed_pixels.size() << " changes";
        EXPECT_EQ(r.height, c.expected.height) << c.changed_pixels.size() << " changes";
    }
}

}  // namespace
