// The pointer: where it is drawn, its clipping, animation, transparency and
// the pixels it puts back.
#include "core/pointer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/host.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/test_host.h"

namespace {

// Pixel (x, y) of frame f of a pointer strip: a value that tells all three apart.
uint16_t strip_pixel(int f, int x, int y) { return uint16_t(0x2000 * (f + 1) + y * 64 + x); }

// Frames are stacked from top to bottom, so the image is size wide and size * frames high.
// keyed_corner replaces just the top left pixel of frame 0 with the colour key.
std::vector<uint8_t> strip(int32_t size, int frames, bool keyed_corner = false) {
    std::vector<uint16_t> pixels;
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) pixels.push_back(strip_pixel(f, x, y));
    if (keyed_corner) pixels[0] = COLOUR_KEY;
    return make_bmp16(size, size * frames, pixels);
}

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_setup(folder.path());
        ASSERT_TRUE(write_loose_layout(folder.path(), {
            FixtureEntry{"CUR_0", 1, 0, strip(48, 1, true)},
            FixtureEntry{"CUR_1", 1, 0, strip(32, 3)},
            // CUR_2 is missing.
            FixtureEntry{"CUR_3", 1, 0, make_bmp16(40, 20, std::vector<uint16_t>(800, 7))},  // shorter than wide
            FixtureEntry{"CUR_4", 1, 0, strip(61, 1)},                                          // too wide
            FixtureEntry{"CUR_5", 1, 0, strip(9, 2)},
        }));
        pointer_load_all();
        // These values stay below 977 while strip pixels start at 0x2000, so a drawn pixel cannot
        // pass for background. The copy is taken after the fill and before the first draw.
        for (int i = 0; i < FRAME_WIDTH * FRAME_HEIGHT; ++i) frame_buffer[i] = uint16_t(i % 977);
        background.assign(frame_buffer, frame_buffer + FRAME_WIDTH * FRAME_HEIGHT);
    }
    void TearDown() override {
        pointer_free_all();
        archive_reset();
    }
    // Leaves the image on the frame: a test has to call pointer_restore before the next draw, or
    // untouched would still see it.
    void draw(int32_t kind, int32_t x, int32_t y, int32_t tick = 0) {
        pointer_kind = kind;
        input_state.pointer_x = x;
        input_state.pointer_y = y;
        tick_count = tick;
        pointer_draw();
    }
    uint16_t at(int x, int y) const { return frame_buffer[y * FRAME_WIDTH + x]; }
    bool untouched() const {
        return std::equal(background.begin(), background.end(), frame_buffer);
    }

    TempFolder folder;
    std::vector<uint16_t> background;
};

TEST_F(PointerTest, TheHotSpotIsTheCentreAndTheCornerClips) {
    draw(0, 100, 200);
    // The 48 pixel image centres on 24, so it covers x 76 to 123 and y 176 to 223; x 75 is the
    // first column left of it.
    EXPECT_EQ(at(100, 200), strip_pixel(0, 24, 24));
    EXPECT_EQ(at(76, 177), strip_pixel(0, 0, 1));
    EXPECT_EQ(at(76, 176), background[176 * FRAME_WIDTH + 76]) << "the colour key is transparent";
    EXPECT_EQ(at(75, 200), background[200 * FRAME_WIDTH + 75]);
    pointer_restore();
    EXPECT_TRUE(untouched());

    // Just the lower right quarter is inside: columns and rows 24 to 47 land on 0 to 23, and 24 is
    // background again.
    draw(0, 0, 0);
    EXPECT_EQ(at(0, 0), strip_pixel(0, 24, 24));
    EXPECT_EQ(at(23, 23), strip_pixel(0, 47, 47));
    EXPECT_EQ(at(24, 0), background[24]);
    pointer_restore();
    EXPECT_TRUE(untouched());

    // The top left pixel lands on (615, 455), so (616, 456) shows pixel (1, 1) and whatever passes
    // the edge is cut.
    draw(0, 639, 479);
    EXPECT_EQ(at(639, 479), strip_pixel(0, 24, 24));
    EXPECT_EQ(at(616, 456), strip_pixel(0, 1, 1));
    pointer_restore();
    EXPECT_TRUE(untouched());
}

TEST_F(PointerTest, NothingIsDrawnOrRestoredOffThePicture) {
    draw(0, 100, 100);
    pointer_restore();
    draw(0, -100, 50);
    EXPECT_TRUE(untouched());
    frame_buffer[0] = 0xABCD;
    pointer_restore();
    EXPECT_EQ(frame_buffer[0], 0xABCD) << "no stale rectangle is put back";
    // The pixels are not checked here, as frame_buffer[0] no longer matches the background; the
    // calls only have to return with coordinates this large.
    draw(0, 2000000000, -2000000000);
    pointer_restore();
}

TEST_F(PointerTest, AnimationAdvancesEveryTwelveTicks) {
    // The frame is tick / 12 modulo the 3 frames of CUR_1: 35 gives 2, while 36 gives 3, which
    // wraps to 0.
    const std::pair<int32_t, int> cases[] = {{0, 0}, {11, 0}, {12, 1}, {23, 1}, {24, 2}, {35, 2}, {36, 0}, {72, 0}};
    for (auto [tick, frame] : cases) {
        SCOPED_TRACE(tick);
        draw(1, 300, 300, tick);
        EXPECT_EQ(at(300, 300), strip_pixel(frame, 16, 16));
        pointer_restore();
    }
}

TEST_F(PointerTest, TheHeldItemShowsItsGivenFrame) {
    std::vector<uint16_t> icon(60 * 120);
    for (int i = 0; i < 60 * 60; ++i) icon[i] = 0x1111;
    for (int i = 60 * 60; i < 60 * 120; ++i) icon[i] = 0x2222;
    for (int frame : {0, 1}) {
        pointer_set_item(icon.data(), 60, frame);
        // By the twelve tick rule, 12 and 25 would give frames 1 and 0 of two; the given frame has
        // to win at each tick.
        for (int32_t tick : {0, 12, 25}) {
            draw(6, 320, 240, tick);
            EXPECT_EQ(at(320, 240), frame ? 0x2222 : 0x1111);
            EXPECT_EQ(at(290, 210), frame ? 0x2222 : 0x1111);
            EXPECT_EQ(at(289, 210), background[210 * FRAME_WIDTH + 289]);
            pointer_restore();
            EXPECT_TRUE(untouched());
        }
    }
}

TEST_F(PointerTest, UnusableImagesDrawNothing) {
    for (int kind : {2, 3, 4}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(pointer.images[kind].pixels, nullptr);
        draw(kind, 300, 300, 50);
        EXPECT_TRUE(untouched());
        pointer_restore();
        EXPECT_TRUE(untouched());
    }
    // A usable strip among the refused ones still draws: tick 12 picks the second of its two
    // frames.
    draw(5, 300, 300, 12);
    EXPECT_EQ(at(300, 300), strip_pixel(1, 4, 4)) << "odd sizes centre on size / 2";
    pointer_restore();
    draw(9, 300, 300);
    EXPECT_TRUE(untouched());
}

}  // namespace
