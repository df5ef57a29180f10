// The 64-bit build's own scaling of the frame to the client's size.
#include "win/picture_scaler.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "win/picture_geometry.h"

namespace {

struct Scaled {
    std::unique_ptr<PictureScaler> scaler = std::make_unique<PictureScaler>();
    std::vector<uint32_t> pixels;
    int32_t width, height;
    Scaled(const std::vector<uint16_t>& frame, int32_t w, int32_t h) : width(w), height(h) {
        EXPECT_TRUE(scaler_prepare(*scaler, w, h));
        pixels.assign(size_t(w) * h, 0xDEADBEEF);
        scale_frame(*scaler, frame.data(), pixels.data(), size_t(w));
    }
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
};

std::vector<uint16_t> noise_frame() {
    std::mt19937 random(7);
    std::vector<uint16_t> frame(640 * 480);
    for (uint16_t& p : frame) p = uint16_t(random());
    return frame;
}

TEST(PictureScaler, EveryPixelIsTheBlendOfItsFourNeighbours) {
    const std::vector<uint16_t> frame = noise_frame();
    const struct {
        int32_t width, height;
    } sizes[] = {{1280, 960}, {1024, 768}, {1366, 768}, {640, 960}, {1001, 751}, {700, 480}, {1, 1}, {3, 2}};
    for (const auto& size : sizes) {
        Scaled s(frame, size.width, size.height);
        int mismatches = 0;
        for (int32_t y = 0; y < size.height && mismatches < 3; ++y)
            for (int32_t x = 0; x < size.width && mismatches < 3; ++x)
                if (s.at(x, y) != scaled_pixel_reference(*s.scaler, frame.data(), x, y)) {
                    ADD_FAILURE() << size.width << "x" << size.height << " differs at " << x << "," << y;
                    ++mismatches;
                }
    }
}

TEST(PictureScaler, UnscaledSizeCopiesTheFrame) {
    const std::vector<uint16_t> frame = noise_frame();
    Scaled s(frame, 640, 480);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x) ASSERT_EQ(s.at(x, y), pixel_to_32(frame[size_t(y) * 640 + x])) << x << "," << y;
}

TEST(PictureScaler, PictureKeepsFourToThreeWithBlackBesideIt) {
    const uint16_t colour = 0x8410;
    const std::vector<uint16_t> frame(640 * 480, colour);
    Scaled wide(frame, 1280, 720);  // the picture is 960 wide at x 160
    for (int32_t y : {0, 359, 719}) {
        EXPECT_EQ(wide.at(159, y) & 0xFFFFFF, 0u);
        EXPECT_EQ(wide.at(160, y), pixel_to_32(colour));  // one colour stays exactly that colour
        EXPECT_EQ(wide.at(1119, y), pixel_to_32(colour));
        EXPECT_EQ(wide.at(1120, y) & 0xFFFFFF, 0u);
    }
    // A narrow client shows the middle of the picture: frame column 160 at its
    // left edge (between 159 and 160), so black before 159 does not show.
    std::vector<uint16_t> halves(640 * 480, 0);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 159; x < 640; ++x) halves[size_t(y) * 640 + x] = 0xFFFF;
    Scaled narrow(halves, 640, 960);
    EXPECT_EQ(narrow.at(0, 480), pixel_to_32(0xFFFF));
    EXPECT_EQ(narrow.at(639, 480), pixel_to_32(0xFFFF));
}

TEST(PictureScaler, EdgesAreSmoothed) {
    // Left half black, right half white, doubled: the two pixels at the
    // edge lie between, the others keep their colour.
    std::vector<uint16_t> frame(640 * 480, 0);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 320; x < 640; ++x) frame[size_t(y) * 640 + x] = 0xFFFF;
    Scaled s(frame, 1280, 960);
    EXPECT_EQ(s.at(638, 400), pixel_to_32(0));
    uint32_t before = s.at(639, 400) & 0xFF, after = s.at(640, 400) & 0xFF;
    EXPECT_GT(before, 0u);
    EXPECT_LT(before, after);
    EXPECT_LT(after, 0xF8u);
    EXPECT_EQ(s.at(641, 400), pixel_to_32(0xFFFF));
}

TEST(PictureScaler, RefusesSizesItCannotHold) {
    auto scaler = std::make_unique<PictureScaler>();
    EXPECT_FALSE(scaler_prepare(*scaler, 0, 480));
    EXPECT_FALSE(scaler_prepare(*scaler, 640, 0));
    EXPECT_FALSE(scaler_prepare(*scaler, SCALER_MAX_WIDTH + 1, 480));
    EXPECT_FALSE(scaler_prepare(*scaler, 640, SCALER_MAX_HEIGHT + 1));
    EXPECT_FALSE(scaler_prepare(*scaler, 100, 7000));  // a picture wider than the work rows
    EXPECT_TRUE(scaler_prepare(*scaler, 1280, 960));
}

}  // namespace
