// The picture's place in the window, the pointer mapping and the pixel conversion.
#include "win/picture_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureGeometry, PictureFillsTheHeightAtFourToThreeAndIsCentred) {
    const struct {
        int32_t width, height, x, picture_width;
    } cases[] = {
        {640, 480, 0, 640},       // the 32-bit build: unscaled
        {1280, 960, 0, 1280},     // the default client area
        {1280, 720, 160, 960},    // wider: black at both sides
        {640, 960, -320, 1280},   // narrower: the middle half shows
        {1281, 480, 320, 640},    // odd widths round toward zero
        {1366, 767, 172, 1022},
    };
    for (const auto& c : cases) {
        PicturePlacement p = picture_placement(c.width, c.height);
        EXPECT_EQ(p.x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(p.width, c.picture_width) << c.width << "x" << c.height;
    }
}

TEST(PictureGeometry, PointerMapsIntoThePictureWithoutClamping) {
    const struct {
        int32_t cw, ch, px, py, x, y;
    } cases[] = {
        {640, 480, 0, 0, 0, 0},          {640, 480, 639, 479, 639, 479},  // identity
        {640, 960, 0, 0, 160, 0},        // left edge of a narrow client: a quarter in
        {640, 960, 639, 959, 479, 479},
        {1280, 720, 160, 360, 0, 240},   // left edge of the picture
        {1280, 720, 1119, 719, 639, 479},
        {1280, 720, 0, 0, -106, 0},      // over the black side: outside, truncated toward zero
        {1280, 720, 1279, -10, 746, -6},
        {1280, 960, 640, 480, 320, 240},
    };
    for (const auto& c : cases) {
        int32_t x = 12345, y = 12345;
        ASSERT_TRUE(client_to_frame(client_picture_rect(c.cw, c.ch), c.px, c.py, &x, &y));
        EXPECT_EQ(x, c.x) << c.cw << "x" << c.ch << " at " << c.px << "," << c.py;
        EXPECT_EQ(y, c.y) << c.cw << "x" << c.ch << " at " << c.px << "," << c.py;
    }
}

TEST(PictureGeometry, NoPictureLeavesThePointerAlone) {
    // A client area of height 0 (reported while minimising) or 1 pixel with
    // no picture width would divide by zero.
    for (int32_t height : {0, -5}) {
        int32_t x = 7, y = 9;
        EXPECT_FALSE(client_to_frame(client_picture_rect(800, height), 10, 10, &x, &y));
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 9);
    }
    int32_t x = 7, y = 9;
    EXPECT_TRUE(client_to_frame(client_picture_rect(1, 1), 0, 0, &x, &y));  // a one-pixel picture still maps
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(PictureGeometry, PixelsBecomeOpaque32BitWithLowBitsZero) {
    const struct {
        uint16_t in;
        uint32_t out;
    } cases[] = {
        {0x0000, 0xFF000000}, {0xFFFF, 0xFFF8FCF8}, {0xF800, 0xFFF80000}, {0x07E0, 0xFF00FC00},
        {0x001F, 0xFF0000F8}, {0xF81F, 0xFFF800F8}, {0x0821, 0xFF080408}, {0x8410, 0xFF808080},
    };
    uint16_t source[8];
    uint32_t converted[8];
    for (int i = 0; i < 8; ++i) source[i] = cases[i].in;
    convert_pixels(source, converted, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(converted[i], cases[i].out) << std::hex << cases[i].in;
}

TEST(PictureGeometry, BackgroundCoversTheClientKeepingItsProportions) {
    const struct {
        int32_t pw, ph, cw, ch;
        CoverRect r;
    } cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {640, 480, 1280, 720, {0, -120, 1280, 960}},   // wider client: top and bottom cut
        {640, 480, 1024, 1024, {-170, 0, 1365, 1024}},  // taller client: sides cut, truncated
        {100, 50, 100, 100, {-50, 0, 200, 100}},
        {0, 480, 640, 480, {0, 0, 0, 0}},
        {640, 480, 0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        CoverRect r = cover_rect(c.pw, c.ph, c.cw, c.ch);
        EXPECT_EQ(r.x, c.r.x) << c.pw << "x" << c.ph << " in " << c.cw << "x" << c.ch;
        EXPECT_EQ(r.y, c.r.y) << c.pw << "x" << c.ph << " in " << c.cw << "x" << c.ch;
        EXPECT_EQ(r.width, c.r.width) << c.pw << "x" << c.ph << " in " << c.cw << "x" << c.ch;
        EXPECT_EQ(r.height, c.r.height) << c.pw << "x" << c.ph << " in " << c.cw << "x" << c.ch;
    }
}

TEST(PictureGeometry, FramedWindowFitsTheWorkAreaAtFourToThree) {
    const int32_t frame_w = 16, frame_h = 39;  // a usual frame and title bar
    const struct {
        WindowRect work;
        WindowRect expected;
    } cases[] = {
        {{0, 0, 1920, 1040}, {312, 20, 1296, 999}},   // room for the full 1280x960
        {{0, 0, 1366, 728}, {216, 0, 934, 728}},      // a laptop: limited by the height
        {{0, 0, 1024, 900}, {0, 52, 1024, 795}},      // limited by the width
        {{1920, 40, 1280, 984}, {1922, 40, 1276, 984}},  // a second screen with a top task bar
        {{0, 0, 640, 480}, {-8, -19, 656, 519}},      // never below the window's minimum
    };
    for (const auto& c : cases) {
        WindowRect r = fitted_window(c.work, frame_w, frame_h);
        EXPECT_EQ(r.left, c.expected.left) << c.work.width << "x" << c.work.height;
        EXPECT_EQ(r.top, c.expected.top) << c.work.width << "x" << c.work.height;
        EXPECT_EQ(r.width, c.expected.width) << c.work.width << "x" << c.work.height;
        EXPECT_EQ(r.height, c.expected.height) << c.work.width << "x" << c.work.height;
        int32_t client_w = r.width - frame_w, client_h = r.height - frame_h;
        EXPECT_EQ(client_w, client_h * 4 / 3) << "the client keeps 4:3";
    }
}

TEST(PictureGeometry, WindowFitsOnlyWhollyInsideTheWorkArea) {
    const WindowRect work = {0, 0, 1366, 728};
    EXPECT_TRUE(window_fits({0, 0, 1366, 728}, work));
    EXPECT_TRUE(window_fits({100, 50, 800, 600}, work));
    EXPECT_FALSE(window_fits({43, -116, 1296, 999}, work));  // 1280x960 centred on 1366x768
    EXPECT_FALSE(window_fits({-1, 0, 800, 600}, work));
    EXPECT_FALSE(window_fits({600, 0, 800, 600}, work));
    EXPECT_FALSE(window_fits({0, 0, 0, 600}, work));
    EXPECT_FALSE(window_fits({2147483000, 0, 2000, 600}, work));  // no overflow into a fit
}

}  // namespace
