// Clips made by ffmpeg's Cinepak encoder, decoded by our player and by
// ffmpeg's decoder (to rgb24), must give the same pictures.
//
// Red and blue agree exactly. Green is worked out here as
// Y - (V + (U >> 1)), an arithmetic shift, while ffmpeg's decoder divides
// (U / 2, rounding toward zero). The two differ by exactly 1 for odd
// negative U, where the shift gives the larger green; after the clamp and
// the cut to six bits that shows as a green one step (0x20 in the RGB565
// word) higher than ffmpeg's, and only where ffmpeg's 8-bit green is 3
// modulo 4. The tests below check both halves of that statement.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/cinepak.h"
#include "core/host.h"
#include "core/video.h"
#include "posix/posix_host.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/fixtures_video.h"
#include "tests/support/programs.h"
#include "tests/support/test_host.h"

namespace {

constexpr int WIDTH = 576, HEIGHT = 324;
constexpr size_t RGB_FRAME = size_t(WIDTH) * HEIGHT * 3;

// ffmpeg's decoding of a clip: rgb24 frames one after another.
std::vector<uint8_t> ffmpeg_decode(const std::string& clip, const std::string& out) {
    if (!ran({"ffmpeg", "-v", "error", "-y", "-i", clip, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt",
              "rgb24", out}))
        return {};
    return read_file(out);
}

// Our decoding: every frame as avi_advance paints it into the view.
std::vector<std::vector<uint16_t>> our_decode(const std::string& clip) {
    std::vector<std::vector<uint16_t>> frames;
    int32_t size = 0;
    VideoStream video;
    if (!avi_open_handle(&video, resource_open_path(clip.c_str(), &size), 0)) return frames;
    uint16_t* view = frame_buffer + 32 * FRAME_WIDTH + 33;
    for (int guard = 0; guard < 1000 && !avi_ended(&video); ++guard) {
        int32_t before = video.frame_index;
        avi_advance(&video, view, FRAME_WIDTH - 33, FRAME_HEIGHT - 32);
        if (video.frame_index != before) {
            std::vector<uint16_t> picture(size_t(WIDTH) * HEIGHT);
            for (int y = 0; y < HEIGHT; ++y)
                std::copy(view + y * FRAME_WIDTH, view + y * FRAME_WIDTH + WIDTH, picture.begin() + y * WIDTH);
            frames.push_back(std::move(picture));
        }
        tick_count = tick_count + FRAME_TICKS;
    }
    avi_close(&video);
    return frames;
}

struct Agreement {
    int64_t pixels = 0;
    int64_t red_blue_mismatches = 0;
    int64_t green_higher_by_one_step = 0;  // ours one 6-bit step above ffmpeg's, its green = 3 mod 4
    int64_t green_other = 0;               // any other green difference
};

Agreement compare(const std::vector<std::vector<uint16_t>>& ours, const std::vector<uint8_t>& theirs) {
    Agreement result;
    for (size_t f = 0; f < ours.size(); ++f) {
        const uint8_t* rgb = theirs.data() + f * RGB_FRAME;
        for (size_t i = 0; i < size_t(WIDTH) * HEIGHT; ++i, rgb += 3) {
            uint16_t pixel = ours[f][i];
            ++result.pixels;
            if ((pixel >> 11) != (rgb[0] >> 3) || (pixel & 0x1F) != (rgb[2] >> 3)) ++result.red_blue_mismatches;
            int green = (pixel >> 5) & 0x3F, their_green = rgb[1] >> 2;
            if (green == their_green) continue;
            if (green == their_green + 1 && (rgb[1] & 3) == 3)
                ++result.green_higher_by_one_step;
            else
                ++result.green_other;
        }
    }
    return result;
}

class CinepakOracle : public ::testing::Test {
protected:
    void SetUp() override {
        if (!program_available("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        test_host_reset();
        archive_reset();
        posix_set_game_folder("");
        colour_tables_build();
    }
    TempFolder folder;
};

struct ClipCase {
    const char* name;
    const char* source;   // lavfi source graph, 576x324
    std::vector<std::string> options;  // encoder options
    int frames;
};

// Several kinds of picture, one strip and several, intra frames and inter
// frames (and an intra frame after inter frames with -g 2).
const ClipCase clip_cases[] = {
    {"bars_default_strips", "testsrc=size=576x324:rate=15", {}, 4},
    {"bars_one_strip", "testsrc=size=576x324:rate=15", {"-max_strips", "1"}, 3},
    {"bars_eight_strips", "testsrc=size=576x324:rate=15", {"-min_strips", "8", "-max_strips", "8"}, 3},
    {"saturated_colours", "smptebars=size=576x324:rate=15", {"-max_strips", "2", "-g", "2"}, 3},
    {"fractal_gradients", "mandelbrot=size=576x324:rate=15", {"-min_strips", "3", "-max_strips", "3"}, 3},
    {"noise", "color=c=gray:size=576x324:rate=15,noise=alls=60:allf=t", {"-max_strips", "2"}, 3},
    {"flat_colour", "color=c=0x3080c0:size=576x324:rate=15", {"-max_strips", "1"}, 3},
    {"moving_colours", "rgbtestsrc=size=576x324:rate=15,hue=H=t*3", {"-min_strips", "2", "-max_strips", "4", "-g", "3"}, 4},
};

TEST_F(CinepakOracle, FfmpegClipsDecodeAlike) {
    // The encoder is slow: make all clips at once, with fewer codebook passes.
    std::vector<std::future<::testing::AssertionResult>> encoders;
    for (const ClipCase& c : clip_cases) {
        std::vector<std::string> encode = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", c.source, "-frames:v",
                                           std::to_string(c.frames), "-c:v", "cinepak", "-max_extra_cb_iterations", "0"};
        encode.insert(encode.end(), c.options.begin(), c.options.end());
        encode.push_back(folder / (std::string(c.name) + ".avi"));
        encoders.push_back(std::async(std::launch::async, ran, encode));
    }
    for (auto& encoder : encoders) ASSERT_TRUE(encoder.get());
    for (const ClipCase& c : clip_cases) {
        SCOPED_TRACE(c.name);
        std::string clip = folder / (std::string(c.name) + ".avi");
        ASSERT_TRUE(file_exists(clip));
        std::vector<uint8_t> theirs = ffmpeg_decode(clip, folder / (std::string(c.name) + ".rgb"));
        ASSERT_EQ(theirs.size(), RGB_FRAME * c.frames);
        std::vector<std::vector<uint16_t>> ours = our_decode(clip);
        ASSERT_EQ(ours.size(), size_t(c.frames));
        // Every other decoder the build holds must paint the same pixels.
        for (CinepakDecoder decoder : CINEPAK_DECODERS) {
            if (decoder == cinepak_best_decoder() || !cinepak_use_decoder(decoder)) continue;
            EXPECT_TRUE(our_decode(clip) == ours) << "decoder " << int(decoder) << " differs";
        }
        cinepak_use_decoder(cinepak_best_decoder());
        Agreement result = compare(ours, theirs);
        EXPECT_EQ(result.red_blue_mismatches, 0);
        EXPECT_EQ(result.green_other, 0);
        std::printf("[ %s ] green one step above ffmpeg's in %lld of %lld pixels\n", c.name,
                    (long long)result.green_higher_by_one_step, (long long)result.pixels);
    }
}

// A frame of 256 V1 blocks, each with its own (Y, U, V), chosen to cover
// every U parity and sign, and ffmpeg's 8-bit green for each: it equals
// Y - V - U / 2 (division toward zero), which differs from the shift by 1
// exactly for odd negative U.
TEST_F(CinepakOracle, GreenDiffersOnlyByTheShiftOfOddNegativeU) {
    std::vector<CinepakEntry> book;
    for (int i = 0; i < 256; ++i) {
        uint8_t y = uint8_t(40 + (i * 37) % 176);
        book.push_back(CinepakEntry{{y, y, y, y}, int8_t((i % 64) - 32), int8_t(((i * 7) % 41) - 20)});
    }
    CinepakStrip strip;
    strip.bottom = HEIGHT;
    strip.chunks.push_back(codebook_chunk(CHUNK_V1_CODEBOOK, book));
    CinepakChunk vectors{CHUNK_V1_ONLY, {}, 0};
    for (int b = 0; b < (WIDTH / 4) * (HEIGHT / 4); ++b) vectors.payload.push_back(uint8_t(b));
    strip.chunks.push_back(vectors);
    std::string clip = folder / "entries.avi";
    ASSERT_TRUE(write_file(clip, make_avi({cinepak_frame({strip})})));

    std::vector<uint8_t> theirs = ffmpeg_decode(clip, folder / "entries.rgb");
    ASSERT_EQ(theirs.size(), RGB_FRAME);
    std::vector<std::vector<uint16_t>> ours = our_decode(clip);
    ASSERT_EQ(ours.size(), 1u);

    int odd_negative = 0, shifted_green_steps = 0;
    for (int b = 0; b < 256; ++b) {
        const CinepakEntry& e = book[b];
        int x = (b % (WIDTH / 4)) * 4, y = (b / (WIDTH / 4)) * 4;
        const uint8_t* rgb = theirs.data() + (size_t(y) * WIDTH + x) * 3;
        int divided = std::clamp(e.y[0] - e.v - e.u / 2, 0, 255);
        int shifted = std::clamp(e.y[0] - (e.v + (e.u >> 1)), 0, 255);
        SCOPED_TRACE(testing::Message() << "Y " << int(e.y[0]) << " U " << int(e.u) << " V " << int(e.v));
        EXPECT_EQ(rgb[1], divided);
        EXPECT_EQ(shifted - divided, (e.u < 0 && (e.u & 1)) ? 1 : 0);
        uint16_t pixel = ours[0][size_t(y) * WIDTH + x];
        EXPECT_EQ(pixel, expected_pixel(e.y[0], e.u, e.v));
        EXPECT_EQ(pixel >> 11, rgb[0] >> 3);
        EXPECT_EQ(pixel & 0x1F, rgb[2] >> 3);
        if (e.u < 0 && (e.u & 1)) ++odd_negative;
        if (((pixel >> 5) & 0x3F) != (rgb[1] >> 2)) ++shifted_green_steps;
    }
    EXPECT_GT(odd_negative, 0);
    EXPECT_GT(shifted_green_steps, 0);
    std::printf("[ entries ] %d of 256 entries have odd negative U; %d show a green step\n", odd_negative,
                shifted_green_steps);
}

}  // namespace
