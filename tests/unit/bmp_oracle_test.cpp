// 16-bit RGB565 BMP files written by ImageMagick and by ffmpeg load to the
// pixels those programs meant. The files are made at test time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/image.h"
#include "posix/posix_host.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/programs.h"
#include "tests/support/test_host.h"

namespace {

// Red takes the top five bits, green the middle six and blue the low five. Nothing is masked, so a
// value over 31, or over 63 for green, would spill into its neighbour.
uint16_t rgb565(int r5, int g6, int b5) { return uint16_t(r5 << 11 | g6 << 5 | b5); }

// An 8-bit channel that every usual conversion (truncation, rounding,
// scaling by 31/255) brings back to the same 5- or 6-bit value.
uint8_t widen(int value, int max) { return uint8_t((value * 255 + max - 1) / max); }

// A picture with every red and blue level and most green levels.
std::vector<uint16_t> test_picture(int32_t width, int32_t height) {
    // Pixels are listed row by row from the top. A step to the right or down changes all three
    // channels, so flipped rows or a shifted column show up. Pixel (1, 0) has the levels 5, 11 and
    // 3, which make 0x2963.
    std::vector<uint16_t> pixels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) pixels.push_back(rgb565((x * 5 + y * 3) % 32, (x * 11 + y * 7) % 64, (x * 3 + y * 13) % 32));
    return pixels;
}

// The outside programs write their pictures into IMG of a temporary game folder, and image_load
// finds them there by name as loose files. For that no archive may be open, hence the
// archive_reset in SetUp.
class BmpOracleTest : public ::testing::Test {
protected:
    TempFolder folder;

    void SetUp() override {
        test_host_reset();
        archive_reset();
        posix_set_game_folder(folder.path().c_str());
        // Neither convert nor ffmpeg creates the folder of its output file, so it has to exist
        // beforehand.
        ASSERT_TRUE(make_folders(folder / "IMG"));
    }
    void TearDown() override { posix_set_game_folder(""); }

    std::string image_path(const char* name) { return folder / (std::string("IMG/") + name + ".BMP"); }

    // Loads IMG/name.BMP into a new buffer through image_load.
    std::vector<uint16_t> load(const char* name, int32_t width, int32_t height) {
        int32_t got_width = 0, got_height = 0;
        // The null buffer of size 0 makes image_load allocate one, which goes back through
        // image_free once the pixels are copied.
        uint16_t* pixels = image_load(name, nullptr, 0, &got_width, &got_height, 0, 0);
        EXPECT_NE(pixels, nullptr) << name;
        // ASSERT macros cannot be used in a function that returns a value. The empty vector makes
        // the caller's comparison fail instead.
        if (!pixels) return {};
        EXPECT_EQ(got_width, width) << name;
        EXPECT_EQ(got_height, height) << name;
        std::vector<uint16_t> result(pixels, pixels + size_t(width) * size_t(height));
        image_free(pixels);
        return result;
    }

    void write_ppm(const std::string& path, int32_t width, int32_t height, const std::vector<uint16_t>& pixels) {
        // Binary PPM: a text header with the size and the highest level, then three bytes per
        // pixel from the top row down.
        std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        std::vector<uint8_t> bytes(header.begin(), header.end());
        for (uint16_t p : pixels) {
            // Rounding up makes the way back exact. Level 16 of 31 becomes 4110 / 31 = 132;
            // dropping the low three bits gives 16 again, and so does scaling by 31/255 and
            // rounding.
            bytes.push_back(widen(p >> 11, 31));
            bytes.push_back(widen(p >> 5 & 63, 63));
            bytes.push_back(widen(p & 31, 31));
        }
        ASSERT_TRUE(write_file(path, bytes));
    }
};

TEST_F(BmpOracleTest, ImageMagickRgb565) {
    ASSERT_TRUE(program_available("convert")) << "ImageMagick's convert is needed (package imagemagick)";
    // BMP rows are padded to a multiple of four bytes. These widths are even, so two-byte pixels
    // fill the rows exactly: 6 pixels take 12 bytes and 2 take 4.
    for (auto [width, height] : {std::pair{6, 4}, std::pair{64, 48}, std::pair{2, 1}}) {
        std::vector<uint16_t> pixels = test_picture(width, height);
        write_ppm(folder / "in.ppm", width, height, pixels);
        // The subtype asks for 5-6-5 pixels. Without it the file would not be in the 16-bit format
        // under test.
        ASSERT_TRUE(ran({"convert", folder / "in.ppm", "-define", "bmp:subtype=RGB565", image_path("IM")}));
        EXPECT_EQ(load("IM", width, height), pixels) << width << "x" << height;
    }
}

TEST_F(BmpOracleTest, ImageMagickPictureAgainstItsOwnReading) {
    ASSERT_TRUE(program_available("convert")) << "ImageMagick's convert is needed (package imagemagick)";
    const int32_t width = 80, height = 60;
    ASSERT_TRUE(ran({"convert", "-size", "80x60", "gradient:red-blue", "-fill", "#30c060", "-draw", "circle 40,30 40,10",
                     "-alpha", "off", "-type", "TrueColor", "-define", "bmp:subtype=RGB565", image_path("GRAD")}));
    // The expected colours are not computed here: ImageMagick reads its own BMP back and writes
    // three plain bytes per pixel without a header, 80 * 60 * 3 = 14,400 in all.
    ASSERT_TRUE(ran({"convert", image_path("GRAD"), "-depth", "8", "rgb:" + folder / "grad.rgb"}));
    std::vector<uint8_t> rgb = read_file(folder / "grad.rgb");
    ASSERT_EQ(rgb.size(), size_t(width * height * 3));
    std::vector<uint16_t> pixels = load("GRAD", width, height);
    // A failed load returns an empty vector, and the loop below would then compare nothing and
    // pass.
    ASSERT_EQ(pixels.size(), size_t(width * height));
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Adding 127, about half of 255, rounds to the nearest level: 132 gives (4092 + 127) / 255
        // = 16.
        auto narrow = [](int value, int max) { return (value * max + 127) / 255; };
        uint16_t expected = rgb565(narrow(rgb[3 * i], 31), narrow(rgb[3 * i + 1], 63), narrow(rgb[3 * i + 2], 31));
        ASSERT_EQ(pixels[i], expected) << "pixel " << i % width << "," << i / width;
    }
}

TEST_F(BmpOracleTest, FfmpegRgb565le) {
    ASSERT_TRUE(program_available("ffmpeg")) << "ffmpeg is needed (package ffmpeg)";
    for (auto [width, height] : {std::pair{6, 4}, std::pair{640, 480}}) {
        std::vector<uint16_t> pixels = test_picture(width, height);
        std::vector<uint8_t> raw;
        for (uint16_t p : pixels) {
            // The low byte goes first, so 0x2963 is written as 63 29. The raw input already has
            // 5-6-5 levels and needs no widening to eight bits.
            raw.push_back(uint8_t(p));
            raw.push_back(uint8_t(p >> 8));
        }
        ASSERT_TRUE(write_file(folder / "in.raw", raw));
        std::string size = std::to_string(width) + "x" + std::to_string(height);
        // Raw video has no header, so its pixel format and size must stand before -i. The second
        // pass writes over the files of the first, which ffmpeg does without asking because of -y.
        ASSERT_TRUE(ran({"ffmpeg", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "rgb565le", "-s", size, "-i",
                         folder / "in.raw", "-frames:v", "1", "-pix_fmt", "rgb565le", image_path("FF")}));
        EXPECT_EQ(load("FF", width, height), pixels) << size;
    }
}

TEST_F(BmpOracleTest, FfmpegTestPatternAgainstItsOwnReading) {
    ASSERT_TRUE(program_available("ffmpeg")) << "ffmpeg is needed (package ffmpeg)";
    const int32_t width = 320, height = 240;
    ASSERT_TRUE(ran({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=1", "-frames:v", "1",
                     "-pix_fmt", "rgb565le", image_path("TEST")}));
    // ffmpeg decodes the BMP it has just written, and that reading is what image_load is held
    // against.
    ASSERT_TRUE(ran({"ffmpeg", "-nostdin", "-y", "-i", image_path("TEST"), "-f", "rawvideo", "-pix_fmt", "rgb565le",
                     folder / "test.raw"}));
    std::vector<uint8_t> raw = read_file(folder / "test.raw");
    ASSERT_EQ(raw.size(), size_t(width * height * 2));
    std::vector<uint16_t> expected(size_t(width * height));
    // Putting the two bytes together by hand, low byte first, gives the same value whatever the
    // byte order of the machine.
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = uint16_t(raw[2 * i] | raw[2 * i + 1] << 8);
    EXPECT_EQ(load("TEST", width, height), expected);
}

}  // namespace
