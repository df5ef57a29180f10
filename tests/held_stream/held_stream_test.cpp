// A video on a stream handle that says "not yet" for bytes still on their
// way: the picture holds, the video's time goes on, the frames it fell
// behind are painted over one another once the bytes come, so that it is
// where a video read from a disc would be at that tick, and it still ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/archive.h"
#include "core/cinepak.h"
#include "core/host.h"
#include "core/video.h"
#include "tests/support/fixtures_video.h"
#include "tests/support/test_host.h"

// The stream handle: a file in memory whose first `arrived` bytes are there.
struct StreamHandle {
    std::vector<uint8_t> bytes;
    int32_t position = 0;
    int32_t arrived = 0;
    bool failed = false;  // the host gave up on the bytes: reads fail
};

StreamHandle* stream_open(const char*) { return nullptr; }
void stream_set_range(StreamHandle*, int32_t, int32_t) {}
int stream_seek(StreamHandle* stream, int32_t offset, int whence) {
    stream->position = whence == 0 ? offset : stream->position + offset;
    return 0;
}
int32_t stream_tell(StreamHandle* stream) { return stream->position; }
int32_t stream_read(StreamHandle* stream, void* buffer, int32_t element_size, int32_t count) {
    const int32_t size = element_size * count, end = stream->position + size;
    if (stream->failed || end > int32_t(stream->bytes.size())) return 0;
    if (end > stream->arrived) return STREAM_NOT_YET;
    std::copy_n(stream->bytes.begin() + stream->position, size, static_cast<uint8_t*>(buffer));
    stream->position = end;
    return count;
}
void stream_close(StreamHandle*) {}

// No plain files: the video comes on the stream.
HostFile* host_file_open(const char*) { return nullptr; }
int32_t host_file_read(HostFile*, void*, int32_t) { return 0; }
int host_file_seek(HostFile*, int32_t, int) { return 0; }
int32_t host_file_tell(HostFile*) { return -1; }
int host_file_ready(HostFile*, int32_t) { return 1; }
void host_file_close(HostFile*) {}

namespace {

constexpr int32_t OPENED = 1000;  // the tick the video opens at
constexpr int FRAMES = 12;

uint16_t* view() { return frame_buffer + 32 * FRAME_WIDTH + 33; }

// Where frame k's chunk header starts.
int32_t frame_offset(const std::vector<uint8_t>& bytes, int k) {
    static const char id[] = "00dc";
    auto at = bytes.begin();
    for (int i = 0; i <= k; ++i) at = std::search(at + (i ? 1 : 0), bytes.end(), id, id + 4);
    return int32_t(at - bytes.begin());
}

class HeldStream : public ::testing::Test {
protected:
    StreamHandle stream;
    VideoStream video;

    void SetUp() override {
        test_host_reset();
        colour_tables_build();
        stream.bytes = solid_avi(FRAMES, {.junk_before_movi = false, .index = false});
    }
    void TearDown() override { avi_close(&video); }

    // Opens the video at tick OPENED, from the stream's first byte.
    int open() {
        tick_count = OPENED;
        stream.position = 0;
        ResourceHandle handle;
        handle.kind = ResourceHandle::STREAM;
        handle.stream = &stream;
        handle.end = int32_t(stream.bytes.size());
        return avi_open_handle(&video, handle, 0);
    }
    void advance_at(int32_t tick) {
        tick_count = tick;
        avi_advance(&video, view(), FRAME_WIDTH - 33, FRAME_HEIGHT - 32);
    }
    // The frame a video read without waiting shows at the tick.
    static int on_time(int32_t tick) { return std::min(FRAMES, (tick - OPENED) / FRAME_TICKS + 1); }
};

TEST_F(HeldStream, FramesOnTheirWayHoldThePictureAndAreCaughtUp) {
    // The bytes stop before frame 3's header, then inside its payload.
    for (int32_t extra : {0, 20}) {
        SCOPED_TRACE(extra ? "inside the payload" : "before the header");
        stream.arrived = frame_offset(stream.bytes, 3) + extra;
        ASSERT_EQ(open(), 1);
        int32_t tick = OPENED;
        for (; tick < OPENED + 3 * FRAME_TICKS; tick += FRAME_TICKS) advance_at(tick);
        ASSERT_EQ(video.frame_index, 3);
        // Four frame periods without the bytes: frame 3 stays on the screen.
        for (; tick < OPENED + 7 * FRAME_TICKS; tick += 2) {
            advance_at(tick);
            EXPECT_EQ(video.frame_index, 3);
            EXPECT_EQ(view()[0], solid_colour(2));
            EXPECT_EQ(avi_ended(&video), 0);
        }
        // They come: the frames it fell behind are painted at once, then it
        // goes on in time and ends when it would have ended.
        stream.arrived = int32_t(stream.bytes.size());
        for (; !avi_ended(&video) && tick < OPENED + 100; tick += FRAME_TICKS) {
            advance_at(tick);
            EXPECT_EQ(video.frame_index, on_time(tick)) << "tick " << tick;
            EXPECT_EQ(view()[0], solid_colour(video.frame_index - 1));
        }
        EXPECT_EQ(avi_ended(&video), 1);
        EXPECT_EQ(tick - FRAME_TICKS, OPENED + (FRAMES - 1) * FRAME_TICKS) << "the last frame came on time";
        avi_close(&video);
    }
}

TEST_F(HeldStream, HeadersOnTheirWayDelayOnlyThePicture) {
    stream.arrived = 40;  // inside the main header
    ASSERT_EQ(open(), 1);
    std::fill(std::begin(frame_buffer), std::end(frame_buffer), uint16_t(0x1234));
    for (int32_t tick = OPENED; tick < OPENED + 3 * FRAME_TICKS; ++tick) {
        advance_at(tick);
        EXPECT_EQ(avi_ended(&video), 0);
        EXPECT_EQ(view()[0], 0x1234) << "nothing is drawn before the headers";
    }
    stream.arrived = int32_t(stream.bytes.size());
    advance_at(OPENED + 3 * FRAME_TICKS);
    EXPECT_EQ(video.frame_count, FRAMES);
    EXPECT_EQ(video.frame_index, on_time(OPENED + 3 * FRAME_TICKS)) << "the video is where its soundtrack is";
    EXPECT_EQ(view()[0], solid_colour(3));
}

TEST_F(HeldStream, BytesTheHostGivesUpOnEndTheVideo) {
    for (int32_t arrived : {40, frame_offset(stream.bytes, 5) + 20}) {
        SCOPED_TRACE(arrived);
        stream.failed = false;
        stream.arrived = arrived;
        ASSERT_EQ(open(), 1);
        advance_at(OPENED + 10 * FRAME_TICKS);
        EXPECT_EQ(avi_ended(&video), 0);
        stream.failed = true;
        advance_at(OPENED + 11 * FRAME_TICKS);
        EXPECT_EQ(avi_ended(&video), 1);
        avi_close(&video);
    }
}

}  // namespace
