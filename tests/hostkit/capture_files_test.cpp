// Screenshots and WAV files of the hosts on virtual time, read back by
// ImageMagick and sox.
#include "hostkit/capture_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "posix/temp_folder.h"
#include "tests/support/programs.h"

namespace {

// Writes screenshots and WAV files into a temporary folder and has ImageMagick and sox decode
// them, so that a mistake in the format cannot hide behind a reader that shares it. The pictures
// come from a computed 5-6-5 frame and the sounds from a computed run of bytes, and both are
// compared with what comes back. Each test ends with a folder that does not exist, where the
// writer has to return false.
constexpr int W = 640, H = 480;

// A file that cannot be opened gives an empty vector, which the callers' size or content checks
// then catch.
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Every red and blue level and every green level, different in each row,
// so that a row written upside down or a field cut short shows.
std::vector<uint16_t> test_frame() {
    std::vector<uint16_t> pixels(W * H);
    // Pixel (1, 1) has red 2, green 4 and blue 3, which makes 0x1083.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            pixels[y * W + x] = uint16_t(((x + y) % 32) << 11 | ((x * 3 + y) % 64) << 5 | ((x + 2 * y) % 32));
    return pixels;
}

TEST(CaptureFilesTest, ShotsAreBmpByTheirNameElseTheRawFrame) {
    TempFolder folder;
    std::vector<uint16_t> frame = test_frame();
    // The ending counts in either case; a raw frame under the second name would not decode as a
    // BMP.
    for (const char* name : {"shot.bmp", "SHOT.BMP"}) {
        ASSERT_TRUE(write_screenshot(folder / name, frame.data())) << name;
        ASSERT_TRUE(ran({"convert", folder / name, "-depth", "8", "rgb:" + (folder / "pixels.rgb")}));
        std::vector<uint8_t> rgb = read_bytes(folder / "pixels.rgb");
        ASSERT_EQ(rgb.size(), size_t(W * H * 3)) << name;
        int wrong = 0;
        for (int i = 0; i < W * H; ++i) {
            uint16_t p = frame[size_t(i)];
            int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            // Repeating the top bits makes full levels come out as 255: 31 gives 248 + 7 and 63
            // gives 252 + 3. Wrong pixels are counted, so a bad picture gives one failure and not
            // thousands.
            wrong += rgb[3 * size_t(i)] != ((r << 3) | (r >> 2)) || rgb[3 * size_t(i) + 1] != ((g << 2) | (g >> 4)) ||
                     rgb[3 * size_t(i) + 2] != ((b << 3) | (b >> 2));
        }
        EXPECT_EQ(wrong, 0) << name;
    }

    ASSERT_TRUE(write_screenshot(folder / "shot.raw", frame.data()));
    std::vector<uint8_t> raw = read_bytes(folder / "shot.raw");
    ASSERT_EQ(raw.size(), size_t(W * H * 2));
    // Index W + 1 is the second pixel of the second row, so a wrong row length or byte order
    // shows.
    EXPECT_EQ(raw[2 * (W + 1)] | raw[2 * (W + 1) + 1] << 8, frame[W + 1]);
    EXPECT_EQ(raw[raw.size() - 2] | raw[raw.size() - 1] << 8, frame.back());

    EXPECT_FALSE(write_screenshot(folder / "missing/shot.bmp", frame.data()));
}

TEST(CaptureFilesTest, WaveFilesPlayInSoxAtTheirRateAndBits) {
    TempFolder folder;
    struct Case {
        uint32_t rate;
        int bits;
        const char* encoding;
    } cases[] = {{22050, 16, "signed"}, {21739, 8, "unsigned"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> data;
        // Since 7 is odd, the bytes run through all 256 values before they repeat.
        for (int i = 0; i < 1000; ++i) data.push_back(uint8_t(i * 7));
        std::string wave = folder / ("sound" + std::to_string(c.bits) + ".wav");
        ASSERT_TRUE(write_wave(wave, c.rate, c.bits, data));
        ProgramRun info = run_program({"soxi", "-r", wave});
        EXPECT_EQ(info.out, std::to_string(c.rate) + "\n") << info.err;
        std::string raw = folder / "samples.raw";
        // The same encoding and size as in the file, so sox has nothing to convert and the bytes
        // must match exactly.
        ASSERT_TRUE(ran({"sox", wave, "-t", "raw", "-e", c.encoding, "-b", std::to_string(c.bits), raw}));
        EXPECT_EQ(read_bytes(raw), data) << c.bits;
    }
    EXPECT_FALSE(write_wave(folder / "missing/sound.wav", 22050, 16, {0, 0}));
}

}  // namespace
