// The picture's place in a window, the pointer mapping, and where and how
// large a window is made: the rules of the SDL host (the picture inside
// the client, client rectangles) and of the Windows host (the picture over
// the client height, outer rectangles).
#include "hostkit/window_geometry.h"

#include "core/host.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureInside, AsLargeAsFitsAt4To3AndCentred) {
    struct Case {
        int32_t client_width, client_height;
        ViewRect expected;
    };
    const Case cases[] = {
        {1280, 720, {160, 0, 960, 720}},
        {640, 960, {0, 240, 640, 480}},    // taller than 4:3: bars above and below, nothing cut off
        {1280, 960, {0, 0, 1280, 960}},
        {640, 480, {0, 0, 640, 480}},
        {1921, 1080, {240, 0, 1440, 1080}},
        {1001, 1001, {0, 125, 1001, 750}},  // truncation toward zero
        {1000, 751, {0, 0, 1000, 750}},
        {1000, 750, {0, 0, 1000, 750}},
        {1366, 768, {171, 0, 1024, 768}},
        {800, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ViewRect r = picture_inside(c.client_width, c.client_height);
        EXPECT_EQ(r.x, c.expected.x) << c.client_width << "x" << c.client_height;
        EXPECT_EQ(r.y, c.expected.y) << c.client_width << "x" << c.client_height;
        EXPECT_EQ(r.width, c.expected.width) << c.client_width << "x" << c.client_height;
        EXPECT_EQ(r.height, c.expected.height) << c.client_width << "x" << c.client_height;
    }
}

TEST(MapPointer, ClientPointsToFrameBufferPoints) {
    struct Case {
        int32_t client_width, client_height, x, y, pointer_x, pointer_y;
    };
    const Case cases[] = {
        {1280, 720, 160, 0, 0, 0},
        {1280, 720, 1119, 719, 639, 479},
        {1280, 720, 640, 360, 320, 240},
        {1280, 720, 0, 0, -106, 0},     // over the black side: outside the picture, not clamped
        {1280, 720, 1279, 0, 746, 0},
        {640, 960, 0, 240, 0, 0},        // a taller client: the picture starts below the bar
        {640, 960, 639, 719, 639, 479},
        {640, 960, 320, 100, 320, -140},  // over the bar above: outside the picture
        {640, 480, 100, 200, 100, 200},  // the identity at 640x480
        {1280, 720, 159, -5, 0, -3},     // -1 * 640 / 960 truncates toward zero
    };
    for (const Case& c : cases) {
        int32_t x = 12345, y = 12345;
        ASSERT_TRUE(client_to_frame(picture_inside(c.client_width, c.client_height), c.x, c.y, &x, &y));
        EXPECT_EQ(x, c.pointer_x) << c.client_width << "x" << c.client_height << " at " << c.x << "," << c.y;
        EXPECT_EQ(y, c.pointer_y) << c.client_width << "x" << c.client_height << " at " << c.x << "," << c.y;
    }
    int32_t x = 7, y = 8;
    EXPECT_FALSE(client_to_frame(picture_inside(800, 0), 10, 10, &x, &y)) << "a client without height (minimised)";
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_TRUE(pointer_over_picture(0, 0));
    EXPECT_TRUE(pointer_over_picture(639, 479));
    EXPECT_FALSE(pointer_over_picture(640, 10));
    EXPECT_FALSE(pointer_over_picture(10, -1));
}

// Off the picture the game's pointer goes where it draws nothing (a 60-pixel
// pointer centred at its hot spot), unless a button drags it there.
TEST(GamePointer, AwayFromTheFrameOffThePictureUnlessAButtonIsHeld) {
    EXPECT_EQ(game_pointer_row(100, true, 0), 100);
    EXPECT_EQ(game_pointer_row(-5, false, 0), POINTER_AWAY_Y);
    EXPECT_EQ(game_pointer_row(485, false, 0), POINTER_AWAY_Y);
    EXPECT_EQ(game_pointer_row(-5, false, INPUT_LEFT), -5) << "a slider dragged past the edge";
    EXPECT_LT(POINTER_AWAY_Y + 30, 0) << "a whole pointer of up to 60 pixels lies above the frame";
}

TEST(DefaultClientSize, LargestThatFitsUpTo1280x960) {
    struct Case {
        int32_t usable_width, usable_height, width, height;
    };
    const Case cases[] = {
        {1920, 1040, 1280, 960}, {1280, 960, 1280, 960}, {1366, 728, 968, 726},
        {1024, 768, 1024, 768},  {800, 1200, 800, 600},  {600, 400, 640, 480},
    };
    for (const Case& c : cases) {
        int32_t width = 0, height = 0;
        default_client_size(c.usable_width, c.usable_height, &width, &height);
        EXPECT_EQ(width, c.width) << c.usable_width << "x" << c.usable_height;
        EXPECT_EQ(height, c.height) << c.usable_width << "x" << c.usable_height;
        EXPECT_EQ(width * 3, height * 4);
    }
}

void expect_rect(ViewRect got, ViewRect expected, const char* what) {
    EXPECT_EQ(got.x, expected.x) << what;
    EXPECT_EQ(got.y, expected.y) << what;
    EXPECT_EQ(got.width, expected.width) << what;
    EXPECT_EQ(got.height, expected.height) << what;
}

TEST(FitClientRect, TheWindowAndItsFrameStayOnTheUsableArea) {
    const FrameSize frame{1, 20, 1, 5};
    const ViewRect screen{0, 0, 1280, 960};
    struct Case {
        const char* what;
        ViewRect stored, usable, expected;
    };
    const Case cases[] = {
        {"a window that fits stays as it was", {100, 100, 800, 600}, screen, {100, 100, 800, 600}},
        {"larger than the display", {0, 0, 1600, 1200}, screen, {1, 20, 1278, 935}},
        {"larger than any window can be", {0, 0, 65536, 65536}, screen, {1, 20, 1278, 935}},
        {"the largest numbers", {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, screen, {1, 20, 1278, 935}},
        {"off the right and bottom edges", {1200, 900, 800, 600}, screen, {479, 355, 800, 600}},
        {"far off the left and top", {-5000, -5000, 800, 600}, screen, {1, 20, 800, 600}},
        {"smaller than 640x480", {10, 30, 100, 100}, screen, {10, 30, 640, 480}},
        {"a panel above the usable area", {0, 0, 800, 600}, {0, 30, 1280, 930}, {1, 50, 800, 600}},
        {"a second monitor's area", {0, 0, 800, 600}, {1280, 0, 1024, 768}, {1281, 20, 800, 600}},
        {"a screen smaller than 640x480 with its frame", {0, 0, 800, 600}, {0, 0, 600, 400}, {1, 20, 598, 375}},
    };
    for (const Case& c : cases) expect_rect(fit_client_rect(c.stored, c.usable, frame), c.expected, c.what);
}

TEST(FirstClientRect, TheLargest4To3WindowThatFitsWithItsFrameCentred) {
    struct Case {
        const char* what;
        ViewRect usable;
        FrameSize frame;
        ViewRect expected;
    };
    const Case cases[] = {
        {"a large screen: 1280x960", {0, 0, 1920, 1040}, {0, 0, 0, 0}, {320, 40, 1280, 960}},
        {"1280x960 with a frame", {0, 0, 1280, 960}, {1, 20, 1, 5}, {18, 21, 1244, 933}},
        {"a laptop's 768 lines less a panel", {0, 30, 1366, 738}, {1, 20, 1, 5}, {209, 51, 948, 711}},
        {"900 lines", {0, 0, 1600, 900}, {4, 30, 4, 4}, {224, 31, 1152, 864}},
    };
    for (const Case& c : cases) {
        ViewRect r = first_client_rect(c.usable, c.frame);
        expect_rect(r, c.expected, c.what);
        EXPECT_EQ(r.width * 3, r.height * 4) << c.what;
        EXPECT_GE(r.y - c.frame.top, c.usable.y) << c.what << ": the title bar is on the screen";
        EXPECT_LE(r.y + r.height + c.frame.bottom, c.usable.y + c.usable.height) << c.what;
    }
}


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
        ViewRect p = picture_filling_height(c.width, c.height);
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
        ASSERT_TRUE(client_to_frame(picture_filling_height(c.cw, c.ch), c.px, c.py, &x, &y));
        EXPECT_EQ(x, c.x) << c.cw << "x" << c.ch << " at " << c.px << "," << c.py;
        EXPECT_EQ(y, c.y) << c.cw << "x" << c.ch << " at " << c.px << "," << c.py;
    }
}

TEST(PictureGeometry, NoPictureLeavesThePointerAlone) {
    // A client area of height 0 (reported while minimising) or 1 pixel with
    // no picture width would divide by zero.
    for (int32_t height : {0, -5}) {
        int32_t x = 7, y = 9;
        EXPECT_FALSE(client_to_frame(picture_filling_height(800, height), 10, 10, &x, &y));
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 9);
    }
    int32_t x = 7, y = 9;
    EXPECT_TRUE(client_to_frame(picture_filling_height(1, 1), 0, 0, &x, &y));  // a one-pixel picture still maps
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(PictureGeometry, BackgroundCoversTheClientKeepingItsProportions) {
    const struct {
        int32_t pw, ph, cw, ch;
        ViewRect r;
    } cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {640, 480, 1280, 720, {0, -120, 1280, 960}},   // wider client: top and bottom cut
        {640, 480, 1024, 1024, {-170, 0, 1365, 1024}},  // taller client: sides cut, truncated
        {100, 50, 100, 100, {-50, 0, 200, 100}},
        {0, 480, 640, 480, {0, 0, 0, 0}},
        {640, 480, 0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ViewRect r = cover_rect(c.pw, c.ph, c.cw, c.ch);
        EXPECT_EQ(r.x, c.r.x) << c.pw << "x" << c.ph << " in " << c.cw << "x" << c.ch;
        EXPECT_EQ(r.y, c.r.y) << c.pw << "x" << c.ph << " in " << c.cw << "x" << c.ch;
        EXPECT_EQ(r.width, c.r.width) << c.pw << "x" << c.ph << " in " << c.cw << "x" << c.ch;
        EXPECT_EQ(r.height, c.r.height) << c.pw << "x" << c.ph << " in " << c.cw << "x" << c.ch;
    }
}

TEST(PictureGeometry, FramedWindowFitsTheWorkAreaAtFourToThree) {
    const int32_t frame_w = 16, frame_h = 39;  // a usual frame and title bar
    const struct {
        ViewRect work;
        ViewRect expected;
    } cases[] = {
        {{0, 0, 1920, 1040}, {312, 20, 1296, 999}},   // room for the full 1280x960
        {{0, 0, 1366, 728}, {216, 0, 934, 728}},      // a laptop: limited by the height
        {{0, 0, 1024, 900}, {0, 52, 1024, 795}},      // limited by the width
        {{1920, 40, 1280, 984}, {1922, 40, 1276, 984}},  // a second screen with a top task bar
        {{0, 0, 640, 480}, {-8, -19, 656, 519}},      // never below the window's minimum
    };
    for (const auto& c : cases) {
        ViewRect r = fitted_window(c.work, frame_w, frame_h);
        EXPECT_EQ(r.x, c.expected.x) << c.work.width << "x" << c.work.height;
        EXPECT_EQ(r.y, c.expected.y) << c.work.width << "x" << c.work.height;
        EXPECT_EQ(r.width, c.expected.width) << c.work.width << "x" << c.work.height;
        EXPECT_EQ(r.height, c.expected.height) << c.work.width << "x" << c.work.height;
        int32_t client_w = r.width - frame_w, client_h = r.height - frame_h;
        EXPECT_EQ(client_w, client_h * 4 / 3) << "the client keeps 4:3";
    }
}

TEST(PictureGeometry, WindowFitsOnlyWhollyInsideTheWorkArea) {
    const ViewRect work = {0, 0, 1366, 728};
    EXPECT_TRUE(window_fits({0, 0, 1366, 728}, work));
    EXPECT_TRUE(window_fits({100, 50, 800, 600}, work));
    EXPECT_FALSE(window_fits({43, -116, 1296, 999}, work));  // 1280x960 centred on 1366x768
    EXPECT_FALSE(window_fits({-1, 0, 800, 600}, work));
    EXPECT_FALSE(window_fits({600, 0, 800, 600}, work));
    EXPECT_FALSE(window_fits({0, 0, 0, 600}, work));
    EXPECT_FALSE(window_fits({2147483000, 0, 2000, 600}, work));  // no overflow into a fit
}

}  // namespace
