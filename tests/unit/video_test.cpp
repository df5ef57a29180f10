// The video player on AVI files built in code: pacing by the tick counter,
// the chunk walk, the end and the restart of a loop, the soundtrack, and
// damaged files, which must end the video without reading or painting
// outside the buffers.
#include "core/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/cinepak.h"
#include "core/host.h"
#include "core/mixer.h"
#include "posix/posix_host.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/fixtures_video.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/test_host.h"

namespace {

constexpr uint16_t MARK = 0x1234;
constexpr int ROOM_WIDTH = FRAME_WIDTH - 33, ROOM_ROWS = FRAME_HEIGHT - 32;

uint16_t* view() { return frame_buffer + 32 * FRAME_WIDTH + 33; }
uint16_t view_pixel(int x, int y) { return view()[y * FRAME_WIDTH + x]; }

// The bytes with the first occurrence of one four-character code replaced.
std::vector<uint8_t> renamed(std::vector<uint8_t> bytes, const char* from, const char* to) {
    auto at = std::search(bytes.begin(), bytes.end(), from, from + 4);
    if (at != bytes.end()) std::copy(to, to + 4, at);
    return bytes;
}

void mark_frame_buffer() { std::fill(std::begin(frame_buffer), std::end(frame_buffer), MARK); }

class Video : public ::testing::Test {
protected:
    void SetUp() override {
        test_host_reset();
        archive_reset();
        mixer_reset();
        colour_tables_build();
        posix_set_game_folder(folder.path().c_str());
        tick_count = 1000;
    }
    void TearDown() override {
        avi_close(&video);
        archive_reset();
        posix_set_game_folder("");
    }
    // Opens the bytes as a loose file by path.
    int open_bytes(const std::vector<uint8_t>& bytes, int looping) {
        std::string path = folder / "clip.avi";
        EXPECT_TRUE(write_file(path, bytes));
        int32_t size = 0;
        return avi_open_handle(&video, resource_open_path(path.c_str(), &size), looping);
    }
    void advance_at(int32_t tick) {
        tick_count = tick;
        avi_advance(&video, view(), ROOM_WIDTH, ROOM_ROWS);
    }
    // Advances one frame period at a time until the video ends; the number
    // of calls made, or -1 when it did not end within the limit.
    int play_to_end(int limit) {
        for (int calls = 0; calls < limit; ++calls) {
            if (avi_ended(&video)) return calls;
            advance_at(tick_count);
            tick_count = tick_count + FRAME_TICKS;
        }
        return avi_ended(&video) ? limit : -1;
    }
    TempFolder folder;
    VideoStream video;
};

TEST_F(Video, FramesAreDueEveryFourTicks) {
    // The rate in the main header has no effect: both run at 4 ticks a frame.
    for (uint32_t rate : {66667u, 1000000u, 1000u}) {
        SCOPED_TRACE(rate);
        AviOptions options;
        options.microseconds_per_frame = rate;
        tick_count = 1000;
        ASSERT_EQ(open_bytes(solid_avi(6, options), 0), 1);
        EXPECT_EQ(video.frame_count, 6);
        struct Step {
            int32_t tick;
            int32_t frame_index;
        } steps[] = {
            {1000, 1},  // the first frame is due at once
            {1003, 1},  // 3 ticks into the period: nothing
            {1004, 2},  // 4 ticks: one frame
            {1011, 3},  // 7 ticks: one frame (the period began at 1008)
            {1016, 5},  // 8 ticks after the period began: two frames
            {1019, 5},
            {1020, 6},
        };
        for (const Step& step : steps) {
            advance_at(step.tick);
            EXPECT_EQ(video.frame_index, step.frame_index) << step.tick;
            EXPECT_EQ(view_pixel(0, 0), solid_colour(step.frame_index - 1)) << step.tick;
        }
        avi_close(&video);
    }
}

TEST_F(Video, OtherChunksAndPadBytesAreSkipped) {
    struct Case {
        const char* what;
        AviOptions options;
        bool odd_frames;
    } cases[] = {
        {"plain", {}, false},
        {"odd frame sizes", {}, true},
        {"JUNK between frames", {.junk_between_frames = true}, true},
        {"audio chunks before frames", {.audio_chunks = true}, false},
        {"no top-level JUNK, no index", {.junk_before_movi = false, .index = false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < 4; ++i) {
            CinepakEntry e = solid_entry(i);
            frames.push_back(solid_frame(e.y[0], e.u, e.v, 1 + i % 3));
            if (c.odd_frames) frames.back().push_back(0xEE);  // trailing byte, odd chunk size
        }
        tick_count = 0;
        ASSERT_EQ(open_bytes(make_avi(frames, c.options), 0), 1);
        for (int i = 0; i < 4; ++i) {
            advance_at(i * FRAME_TICKS);
            EXPECT_EQ(video.frame_index, i + 1);
            EXPECT_EQ(view_pixel(575, 323), solid_colour(i));
        }
        EXPECT_EQ(avi_ended(&video), 1);
        avi_close(&video);
    }

    // Frames inside a "rec " list are skipped with the list.
    std::vector<uint8_t> rec = {'r', 'e', 'c', ' '};
    std::vector<uint8_t> hidden = avi_chunk_bytes({"00dc", solid_frame(10)});
    rec.insert(rec.end(), hidden.begin(), hidden.end());
    CinepakEntry e = solid_entry(5);
    tick_count = 0;
    ASSERT_EQ(open_bytes(make_avi_chunks(1, {{"LIST", rec}, {"00dc", solid_frame(e.y[0], e.u, e.v)}}), 0), 1);
    advance_at(0);
    EXPECT_EQ(video.frame_index, 1);
    EXPECT_EQ(view_pixel(0, 0), solid_colour(5));
}

TEST_F(Video, AnEndedVideoDrawsNothingMore) {
    ASSERT_EQ(open_bytes(solid_avi(3), 0), 1);
    EXPECT_EQ(avi_ended(&video), 0);
    EXPECT_EQ(play_to_end(10), 3);
    EXPECT_EQ(video.frame_index, 3);
    mark_frame_buffer();
    for (int i = 1; i <= 5; ++i) advance_at(tick_count + i * FRAME_TICKS);
    EXPECT_EQ(view_pixel(0, 0), MARK);
    EXPECT_EQ(avi_ended(&video), 1);
}

TEST_F(Video, ALoopingVideoStartsOverInTheCallAfterItsLastFrame) {
    ASSERT_EQ(open_bytes(solid_avi(3), 1), 1);
    int32_t start = tick_count;
    std::vector<int> shown;
    for (int period = 0; period < 8; ++period) {
        advance_at(start + period * FRAME_TICKS);
        EXPECT_EQ(avi_ended(&video), 0);
        shown.push_back(video.frame_index);
        EXPECT_EQ(view_pixel(100, 100), solid_colour(video.frame_index - 1));
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2}));

    // Several periods at once across the end: the frames up to the last are
    // drawn, the restart comes with the next due frame.
    advance_at(start + 8 * FRAME_TICKS + 3 * FRAME_TICKS);
    EXPECT_EQ(video.frame_index, 3);
    advance_at(tick_count + FRAME_TICKS);
    EXPECT_EQ(video.frame_index, 1);
    EXPECT_EQ(view_pixel(0, 0), solid_colour(0));

    // A clock that jumps far ahead: the frames up to the end, no further.
    advance_at(tick_count + 50000000);
    EXPECT_EQ(video.frame_index, 3);
    EXPECT_EQ(view_pixel(0, 0), solid_colour(2));
    advance_at(tick_count + FRAME_TICKS);
    EXPECT_EQ(video.frame_index, 1);
}

TEST_F(Video, OpensByNameWithItsSoundtrack) {
    std::vector<int16_t> samples = test_signal(4096, 440, 8000);
    std::vector<uint8_t> wave = make_wave_from_samples(samples);
    std::vector<FixtureEntry> entries = {{"CLIP", RESOURCE_VIDEO, 0, solid_avi(2)},
                                         {"CLIP", RESOURCE_SOUND, 0, wave},
                                         {"MUTE", RESOURCE_VIDEO, 0, solid_avi(2)},
                                         {"OLD", RESOURCE_SOUND, 0, wave}};
    for (bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive" : "loose files");
        archive_reset();
        mixer_reset();
        set_channel_volume(CHANNEL_VIDEO, 10);
        if (archive) {
            ASSERT_TRUE(write_archive(folder / "GAME1.WAD", entries));
            ASSERT_EQ(archive_open(1), 1);
        } else {
            ASSERT_TRUE(write_loose_layout(folder.path(), entries));
        }
        ASSERT_EQ(avi_open(&video, "CLIP", 0), 1);
        EXPECT_EQ(channel_active(1), 1);
        EXPECT_EQ(play_to_end(10), 2);
        EXPECT_EQ(view_pixel(0, 0), solid_colour(1));
        avi_close(&video);
        EXPECT_EQ(video.handle.kind, ResourceHandle::NONE);
        EXPECT_EQ(channel_active(1), 1);  // closing leaves the soundtrack playing

        // A video without a sound of its name plays silently; what channel 1
        // played before stops.
        ASSERT_EQ(load_sound(CHANNEL_VIDEO, "OLD"), 1);
        ASSERT_EQ(avi_open(&video, "MUTE", 0), 1);
        EXPECT_EQ(channel_active(1), 0);
        EXPECT_EQ(play_to_end(10), 2);
        avi_close(&video);

        EXPECT_EQ(avi_open(&video, "NOSUCH", 1), 0);
        EXPECT_EQ(avi_ended(&video), 1);
        advance_at(tick_count + FRAME_TICKS);
        avi_close(&video);
    }
}

TEST_F(Video, DamagedFilesEndTheVideo) {
    std::vector<uint8_t> good = solid_avi(3, {.junk_before_movi = false, .index = false});
    const size_t first_frame = 12 + 8 + 4 + 8 + 56;  // a little way into hdrl
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool opens;
    };
    std::vector<Case> cases = {
        {"empty file", {}, false},
        {"cut inside the headers", std::vector<uint8_t>(good.begin(), good.begin() + first_frame), false},
        {"cut inside the first frame", std::vector<uint8_t>(good.begin(), good.end() - 30000), true},
        {"cut inside the last frame", std::vector<uint8_t>(good.begin(), good.end() - 100), true},
        {"fewer frames than announced", solid_avi(2, {.frame_count = 5}), true},
        {"hdrl without avih first", solid_avi(2, {.avih_first = false}), false},
        {"no movi list", renamed(good, "movi", "mova"), false},
        {"frame chunk of 65537 bytes", make_avi_chunks(1, {{"00dc", std::vector<uint8_t>(65537, 0)}}), true},
        {"chunk claiming 2 GiB", make_avi_chunks(2, {{"JUNK", {}, 0x7FFFFFF0}, {"00dc", solid_frame(1)}}), true},
        {"chunk claiming 4 GiB", make_avi_chunks(2, {{"JUNK", {}, 0xFFFFFFFF}, {"00dc", solid_frame(1)}}), true},
        {"frame chunk claiming more than the file",
         make_avi_chunks(1, {{"00dc", solid_frame(1), 60000}}), true},
        {"negative frame count", solid_avi(2, {.frame_count = -1 - 0x7FFF}), true},
    };
    for (const Case& c : cases) {
        for (int looping : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.what << (looping ? " (looping)" : ""));
            mark_frame_buffer();
            EXPECT_EQ(open_bytes(c.bytes, looping), c.opens ? 1 : 0);
            EXPECT_GE(play_to_end(50), 0);
            // Only the 576x324 view was painted.
            bool outside_kept = true;
            for (int y = 0; y < FRAME_HEIGHT; ++y)
                for (int x = 0; x < FRAME_WIDTH; ++x)
                    if ((x < 33 || x >= 33 + 576 || y < 32 || y >= 32 + 324) &&
                        frame_buffer[y * FRAME_WIDTH + x] != MARK)
                        outside_kept = false;
            EXPECT_TRUE(outside_kept);
            avi_close(&video);
        }
    }
}

}  // namespace
