// The browser host's picture for the canvas: every RGB565 value widens to
// the bytes molvo-headless writes, and only rows that differ from what the
// canvas shows are handed on.
#include "web/canvas_picture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// R, G, B, A bytes of an RGB565 pixel, each field's top bits repeated below it.
uint32_t expected_rgba(uint16_t p) {
    const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    return (r << 3 | r >> 2) | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2) << 16 | 0xFF000000u;
}

struct Fixture {
    std::unique_ptr<CanvasPicture> picture = std::make_unique<CanvasPicture>();
    std::vector<uint16_t> frame = std::vector<uint16_t>(FRAME_WIDTH * FRAME_HEIGHT);

    FrameArea update(FrameArea rect) { return canvas_picture_update(*picture, frame.data(), rect); }
    uint16_t& at(int32_t x, int32_t y) { return frame[size_t(y) * FRAME_WIDTH + x]; }
};

const FrameArea WHOLE{0, 0, FRAME_WIDTH, FRAME_HEIGHT};

bool same_rect(FrameArea a, FrameArea b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(CanvasPicture, EveryPixelValueWidensAsTheScreenshotsDo) {
    Fixture f;
    for (size_t i = 0; i < f.frame.size(); ++i) f.frame[i] = uint16_t(i * 40503u);  // every value, shuffled
    ASSERT_TRUE(same_rect(f.update(WHOLE), WHOLE));
    for (size_t i = 0; i < f.frame.size(); ++i)
        ASSERT_EQ(f.picture->rgba[i], expected_rgba(f.frame[i])) << "pixel " << i << " = " << f.frame[i];
}

TEST(CanvasPicture, OnlyTheRowsThatDifferAreHandedOn) {
    Fixture f;
    f.update(WHOLE);
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> changes;  // pixels set to a new value
        FrameArea noted;                                  // what the core drew into
        FrameArea handed_on;                              // height 0: nothing
    } cases[] = {
        {"a drawing that left the pixels as they were", {}, {33, 32, 576, 324}, {33, 32, 576, 0}},
        {"one pixel in the rectangle", {{100, 50}}, {33, 32, 576, 324}, {33, 50, 576, 1}},
        {"the first and last rows, an odd width", {{37, 10}, {49, 20}}, {37, 10, 13, 11}, {37, 10, 13, 11}},
        {"the last column of the frame", {{639, 479}}, {630, 470, 10, 10}, {630, 479, 10, 1}},
    };
    uint16_t value = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto [x, y] : c.changes) f.at(x, y) = value++;
        EXPECT_TRUE(same_rect(f.update(c.noted), c.handed_on));
        for (auto [x, y] : c.changes)
            EXPECT_EQ(f.picture->rgba[size_t(y) * FRAME_WIDTH + x], expected_rgba(f.at(x, y)));
    }
    // A rectangle the core did not note is not looked at: the canvas keeps
    // what it showed until a drawing there is noted.
    f.at(5, 5) = 0xFFFF;
    EXPECT_EQ(f.update({200, 200, 8, 8}).height, 0);
    EXPECT_EQ(f.picture->rgba[5 * FRAME_WIDTH + 5], expected_rgba(0));
    EXPECT_TRUE(same_rect(f.update({0, 0, 8, 8}), {0, 5, 8, 1}));
}

}  // namespace
