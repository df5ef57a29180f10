// The picture of a window: the frame scaled with smoothing into 32-bit
// pixels, as the Windows host shows it (over the client height, GDI's
// pixels) and as the SDL host does (inside the client, the surface's
// channel order, full-range channels), whole or only where it changed.
#include "hostkit/picture_scaler.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "hostkit/window_geometry.h"

namespace {

constexpr PixelFormat XRGB_FULL{16, 8, 0, 0, true};  // the SDL host on a usual X11 surface

using Placement = ViewRect (*)(int32_t, int32_t);

struct Scaled {
    std::unique_ptr<PictureScaler> scaler = std::make_unique<PictureScaler>();
    std::vector<uint32_t> pixels;
    int32_t width, height;
    Scaled(const std::vector<uint16_t>& frame, int32_t w, int32_t h, Placement placement = picture_filling_height,
           PixelFormat format = GDI_PIXELS)
        : width(w), height(h) {
        EXPECT_TRUE(scaler_prepare(*scaler, w, h, placement(w, h), format));
        pixels.assign(size_t(w) * h, 0xDEADBEEF);
        scale_frame(*scaler, frame.data(), pixels.data(), size_t(w));
    }
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
};

std::vector<uint16_t> noise_frame(uint32_t seed = 7) {
    std::mt19937 random(seed);
    std::vector<uint16_t> frame(640 * 480);
    for (uint16_t& p : frame) p = uint16_t(random());
    return frame;
}

uint32_t converted(uint16_t pixel, PixelFormat format) {
    uint32_t out = 0;
    convert_pixels(&pixel, &out, 1, format);
    return out;
}

TEST(PictureScaler, PixelsConvertToEitherHostsFormat) {
    const struct {
        uint16_t in;
        uint32_t gdi, full_range;
    } cases[] = {
        {0x0000, 0xFF000000, 0x000000}, {0xFFFF, 0xFFF8FCF8, 0xFFFFFF}, {0xF800, 0xFFF80000, 0xFF0000},
        {0x07E0, 0xFF00FC00, 0x00FF00}, {0x001F, 0xFF0000F8, 0x0000FF}, {0xF81F, 0xFFF800F8, 0xFF00FF},
        {0x0821, 0xFF080408, 0x080408}, {0x8410, 0xFF808080, 0x848284}, {0x1234, 0xFF1044A0, 0x1045A5},
        {0xABCD, 0xFFA87868, 0xAD796B}, {0x7BEF, 0xFF787C78, 0x7B7D7B},
    };
    constexpr size_t count = std::size(cases);  // more than one vector's worth, and a tail
    uint16_t source[count];
    uint32_t gdi[count], full_range[count], bgr[count];
    for (size_t i = 0; i < count; ++i) source[i] = cases[i].in;
    convert_pixels(source, gdi, count, GDI_PIXELS);
    convert_pixels(source, full_range, count, XRGB_FULL);
    convert_pixels(source, bgr, count, PixelFormat{0, 8, 16, 0, true});
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(gdi[i], cases[i].gdi) << std::hex << cases[i].in;
        EXPECT_EQ(full_range[i], cases[i].full_range) << std::hex << cases[i].in;
        const uint32_t p = cases[i].full_range;
        EXPECT_EQ(bgr[i], (p & 0xFF) << 16 | (p & 0xFF00) | p >> 16) << "another channel order: " << std::hex
                                                                    << cases[i].in;
    }
}

TEST(PictureScaler, EveryPixelIsTheBlendOfItsFourNeighbours) {
    const std::vector<uint16_t> frame = noise_frame();
    const struct {
        int32_t width, height;
        Placement placement;
        PixelFormat format;
    } cases[] = {
        {1280, 960, picture_filling_height, GDI_PIXELS},  {1024, 768, picture_filling_height, GDI_PIXELS},
        {1366, 768, picture_filling_height, GDI_PIXELS},  {640, 960, picture_filling_height, GDI_PIXELS},
        {1001, 751, picture_filling_height, GDI_PIXELS},  {700, 480, picture_filling_height, GDI_PIXELS},
        {1, 1, picture_filling_height, GDI_PIXELS},       {3, 2, picture_filling_height, GDI_PIXELS},
        {1920, 1080, picture_inside, XRGB_FULL},          {640, 960, picture_inside, XRGB_FULL},
        {1001, 1001, picture_inside, XRGB_FULL},          {320, 400, picture_inside, XRGB_FULL},
    };
    for (const auto& c : cases) {
        Scaled s(frame, c.width, c.height, c.placement, c.format);
        int mismatches = 0;
        for (int32_t y = 0; y < c.height && mismatches < 3; ++y)
            for (int32_t x = 0; x < c.width && mismatches < 3; ++x)
                if (s.at(x, y) != scaled_pixel_reference(*s.scaler, frame.data(), x, y)) {
                    ADD_FAILURE() << c.width << "x" << c.height << " differs at " << x << "," << y;
                    ++mismatches;
                }
    }
}

TEST(PictureScaler, UnscaledSizeCopiesTheFrame) {
    const std::vector<uint16_t> frame = noise_frame();
    for (PixelFormat format : {GDI_PIXELS, XRGB_FULL}) {
        Scaled s(frame, 640, 480, picture_inside, format);
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x)
                ASSERT_EQ(s.at(x, y), converted(frame[size_t(y) * 640 + x], format)) << x << "," << y;
    }
}

TEST(PictureScaler, PictureKeepsFourToThreeWithBlackBesideIt) {
    const uint16_t colour = 0x8410;
    const std::vector<uint16_t> frame(640 * 480, colour);
    Scaled wide(frame, 1280, 720);  // the picture is 960 wide at x 160
    for (int32_t y : {0, 359, 719}) {
        EXPECT_EQ(wide.at(159, y) & 0xFFFFFF, 0u);
        EXPECT_EQ(wide.at(160, y), converted(colour, GDI_PIXELS));  // one colour stays exactly that colour
        EXPECT_EQ(wide.at(1119, y), converted(colour, GDI_PIXELS));
        EXPECT_EQ(wide.at(1120, y) & 0xFFFFFF, 0u);
    }
    // A narrow client shows the middle of the picture: frame column 160 at its
    // left edge (between 159 and 160), so black before 159 does not show.
    std::vector<uint16_t> halves(640 * 480, 0);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 159; x < 640; ++x) halves[size_t(y) * 640 + x] = 0xFFFF;
    Scaled narrow(halves, 640, 960);
    EXPECT_EQ(narrow.at(0, 480), converted(0xFFFF, GDI_PIXELS));
    EXPECT_EQ(narrow.at(639, 480), converted(0xFFFF, GDI_PIXELS));
    // A tall client inside which the picture keeps its width: black above and below.
    Scaled tall(frame, 640, 960, picture_inside, XRGB_FULL);
    EXPECT_EQ(tall.at(320, 239), 0u);
    EXPECT_EQ(tall.at(320, 240), converted(colour, XRGB_FULL));
    EXPECT_EQ(tall.at(320, 719), converted(colour, XRGB_FULL));
    EXPECT_EQ(tall.at(320, 720), 0u);
}

TEST(PictureScaler, EdgesAreSmoothed) {
    // Left half black, right half white, doubled: the two pixels at the
    // edge lie between, the others keep their colour.
    std::vector<uint16_t> frame(640 * 480, 0);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 320; x < 640; ++x) frame[size_t(y) * 640 + x] = 0xFFFF;
    Scaled s(frame, 1280, 960);
    EXPECT_EQ(s.at(638, 400), converted(0, GDI_PIXELS));
    uint32_t before = s.at(639, 400) & 0xFF, after = s.at(640, 400) & 0xFF;
    EXPECT_GT(before, 0u);
    EXPECT_LT(before, after);
    EXPECT_LT(after, 0xF8u);
    EXPECT_EQ(s.at(641, 400), converted(0xFFFF, GDI_PIXELS));
}

TEST(PictureScaler, RedrawingOnlyTheChangedPartGivesTheWholeRedraw) {
    // Scales up, down, by odd factors, with bars at the sides or above and
    // below, and with the picture cut at both sides of a narrow client.
    const struct {
        int32_t width, height;
        Placement placement;
    } clients[] = {
        {1280, 960, picture_inside}, {1600, 900, picture_inside}, {1001, 1001, picture_inside},
        {700, 525, picture_inside},  {320, 400, picture_inside},  {640, 960, picture_filling_height},
    };
    const struct {
        ViewRect rect;
        bool cut_off_in_narrow;  // in frame columns that a narrow client does not show
    } changes[] = {
        {{300, 200, 32, 32}, false},  // a pointer
        {{0, 0, 1, 1}, true},         // the corners and edges of the frame
        {{639, 479, 1, 1}, true},
        {{0, 100, 640, 3}, false},
        {{33, 32, 576, 324}, false},  // the view
    };
    for (const auto& client : clients) {
        const int32_t width = client.width, height = client.height;
        auto owner = std::make_unique<PictureScaler>();
        PictureScaler& scaler = *owner;
        ASSERT_TRUE(scaler_prepare(scaler, width, height, client.placement(width, height), XRGB_FULL));
        std::vector<uint16_t> before = noise_frame(2);
        std::vector<uint32_t> partial(size_t(width) * height, 0xDEADBEEF), whole = partial;
        scale_frame(scaler, before.data(), partial.data(), size_t(width));
        for (const auto& [change, cut_off_in_narrow] : changes) {
            std::vector<uint16_t> after = before;
            for (int32_t y = change.y; y < change.y + change.height; ++y)
                for (int32_t x = change.x; x < change.x + change.width; ++x) after[size_t(y) * 640 + x] ^= 0x5A5A;
            ViewRect area = scaled_area(scaler, change);
            if (cut_off_in_narrow && client.placement == picture_filling_height)
                EXPECT_EQ(area.width, 0) << "a change cut off at the side draws nothing";
            else
                ASSERT_GT(area.width, 0);
            EXPECT_GE(area.x, scaler.shown.x);
            EXPECT_LE(area.x + area.width, scaler.shown.x + scaler.shown.width);
            EXPECT_GE(area.y, scaler.shown.y);
            EXPECT_LE(area.y + area.height, scaler.shown.y + scaler.shown.height);
            scale_area(scaler, after.data(), partial.data(), size_t(width), area);
            scale_frame(scaler, after.data(), whole.data(), size_t(width));
            EXPECT_EQ(partial, whole) << width << "x" << height << " change at " << change.x << "," << change.y;
            before = after;
        }
        EXPECT_EQ(scaled_area(scaler, {10, 10, 0, 0}).width, 0) << "nothing changed, nothing to draw";
    }
}

TEST(PictureScaler, RefusesSizesItCannotHold) {
    auto scaler = std::make_unique<PictureScaler>();
    auto prepare = [&](int32_t w, int32_t h) {
        return scaler_prepare(*scaler, w, h, picture_filling_height(w, h), GDI_PIXELS);
    };
    EXPECT_FALSE(prepare(0, 480));
    EXPECT_FALSE(prepare(640, 0));
    EXPECT_FALSE(prepare(SCALER_MAX_WIDTH + 1, 480));
    EXPECT_FALSE(prepare(640, SCALER_MAX_HEIGHT + 1));
    EXPECT_FALSE(prepare(100, 7000));  // a picture wider than the work rows
    EXPECT_FALSE(scaler_prepare(*scaler, 640, 480, {640, 0, 640, 480}, GDI_PIXELS)) << "a picture beside the window";
    EXPECT_TRUE(prepare(1280, 960));
}

}  // namespace
