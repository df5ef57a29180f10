// The read-ahead ring, driven by a host that carries out each request at
// once from a byte vector (or holds it back, to model a slow reader).
#include "hostkit/stream_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int32_t R = STREAM_RING_SIZE;
constexpr int32_t B = STREAM_BLOCK_SIZE;

uint8_t file_byte(int64_t offset) { return uint8_t((offset * 7 + offset / 251) & 0xFF); }

struct Host {
    std::vector<uint8_t> file;
    std::unique_ptr<StreamRing> ring = std::make_unique<StreamRing>();
    StreamRequest request{};
    bool outstanding = false;
    int requests = 0;
    int32_t short_read = -1;  // when >= 0, the next request delivers only this many bytes
    int64_t shrunk_to = -1;   // when >= 0, the file on disk has shrunk to this size since it was opened

    explicit Host(int32_t size) : file(size_t(size)) {
        for (int32_t i = 0; i < size; ++i) file[size_t(i)] = file_byte(i);
        stream_ring_reset(ring.get(), size);
        issue();
    }

    void issue() {
        if (outstanding) return;
        if (stream_ring_request(ring.get(), &request)) {
            // A reader may write the slots at any moment until it completes:
            // spoil them now, so that bytes handed out from them show up.
            std::fill(request.buffer, request.buffer + request.size, uint8_t(0xEE));
            outstanding = true;
            ++requests;
        }
    }

    // The reader carries out the outstanding request and the game collects it.
    void finish() {
        ASSERT_TRUE(outstanding);
        int32_t n = request.size;
        if (short_read >= 0) {
            n = std::min(n, short_read);
            short_read = -1;
        }
        n = std::min<int64_t>(n, int64_t(file.size()) - request.offset);
        bool at_end = shrunk_to >= 0 && request.offset + n > shrunk_to;
        if (at_end) n = int32_t(std::max<int64_t>(shrunk_to - request.offset, 0));
        for (int32_t i = 0; i < n; ++i) request.buffer[i] = file[size_t(request.offset + i)];
        outstanding = false;
        if (at_end)
            stream_ring_complete_at_end(ring.get(), n);
        else
            stream_ring_complete(ring.get(), n);
        issue();
    }

    void seek(int32_t offset, int whence) {
        stream_ring_seek(ring.get(), offset, whence);
        issue();
    }

    // How the reader behaves when the read loop waits for it.
    enum class Reader { PROMPT, NEVER_DONE, NO_BYTES, SLOW };
    Reader reader_kind = Reader::PROMPT;
    uint32_t clock_ms = 0;  // the virtual clock that waits and pauses advance
    static constexpr int32_t GIVE_UP_MS = 3000;

    // A whole read through the hosts' read loop; false when the bytes cannot be had.
    bool read(std::vector<uint8_t>& out, int32_t count) {
        out.assign(size_t(std::max(count, 0)), 0);
        const StreamReader reader{
            this,
            [](void* context) { static_cast<Host*>(context)->issue(); },
            [](void* context, int32_t wait_ms) { return static_cast<Host*>(context)->collect(wait_ms); },
            [](void* context) { return static_cast<Host*>(context)->clock_ms; },
            [](void* context, int32_t milliseconds) { static_cast<Host*>(context)->clock_ms += uint32_t(milliseconds); },
            GIVE_UP_MS,
        };
        return stream_ring_read(ring.get(), out.data(), count, reader) == 1;
    }

    // The reader finishes a request only while the loop waits for it.
    int collect(int32_t wait_ms) {
        if (!outstanding || wait_ms == 0) return 0;
        switch (reader_kind) {
            case Reader::PROMPT:
                break;
            case Reader::NEVER_DONE:
                clock_ms += uint32_t(wait_ms);
                return 0;
            case Reader::NO_BYTES:
                short_read = 0;
                break;
            case Reader::SLOW:
                clock_ms += uint32_t(GIVE_UP_MS - 1);  // each block arrives just in time
                break;
        }
        finish();
        return 1;
    }

    void expect_file_bytes(const std::vector<uint8_t>& bytes, int64_t offset) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            ASSERT_EQ(bytes[i], file[size_t(offset) + i]) << "at file offset " << offset + int64_t(i);
        }
    }
};

// The read loop gives up only when no byte arrives for the reader's limit:
// a reader that never finishes or brings nothing ends the read, a slow one
// that keeps bringing bytes does not.
TEST(StreamRing, ReadLoopGivesUpWhenNoByteArrivesForTheLimit) {
    struct Case {
        Host::Reader reader;
        bool served;
    };
    for (const Case& c : {Case{Host::Reader::NEVER_DONE, false}, Case{Host::Reader::NO_BYTES, false},
                          Case{Host::Reader::SLOW, true}, Case{Host::Reader::PROMPT, true}}) {
        Host host(4 * R);
        host.reader_kind = c.reader;
        std::vector<uint8_t> bytes;
        EXPECT_EQ(host.read(bytes, 4 * B), c.served) << int(c.reader);
        if (c.served) host.expect_file_bytes(bytes, 0);
        if (!c.served) {
            EXPECT_GE(host.clock_ms, uint32_t(Host::GIVE_UP_MS)) << int(c.reader);
            EXPECT_LT(host.clock_ms, uint32_t(Host::GIVE_UP_MS + 2 * STREAM_WAIT_STEP_MS)) << int(c.reader);
        }
    }
}

// The file shrank under the game: a read that meets its end gives up at
// once (the end of the file is not a reader that stalls), a read of the
// bytes still there is served.
TEST(StreamRing, TheEndOfAFileThatShrankIsNotAStall) {
    for (int64_t shrunk_to : {int64_t(R + 100), int64_t(R + B), int64_t(0)}) {
        SCOPED_TRACE(shrunk_to);
        Host host(4 * R);
        host.shrunk_to = shrunk_to;
        std::vector<uint8_t> bytes;
        host.seek(R, 0);
        EXPECT_FALSE(host.read(bytes, 2 * B));
        EXPECT_LT(host.clock_ms, uint32_t(STREAM_WAIT_STEP_MS)) << "no wait for bytes that can never come";
        EXPECT_FALSE(host.read(bytes, 2 * B)) << "and none the next time";
        EXPECT_LT(host.clock_ms, uint32_t(STREAM_WAIT_STEP_MS));
        if (shrunk_to > R) {
            host.seek(R, 0);
            ASSERT_TRUE(host.read(bytes, 50));
            host.expect_file_bytes(bytes, R);
        }
    }
}

TEST(StreamRing, OpenAsksForOneBlockAndTheDirectoryReadWaitsForIt) {
    Host host(4 * R);
    ASSERT_TRUE(host.outstanding);
    EXPECT_EQ(host.request.offset, 0);
    EXPECT_EQ(host.request.size, B);
    EXPECT_EQ(host.request.buffer, host.ring->ring);
    EXPECT_EQ(stream_ring_status(host.ring.get(), 16384), STREAM_WAIT);

    host.finish();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host.read(bytes, 16384));
    host.expect_file_bytes(bytes, 0);
    ASSERT_TRUE(host.outstanding);
    EXPECT_EQ(host.request.offset, B);
    EXPECT_EQ(host.requests, 2);
}

TEST(StreamRing, RingFillsUpToItsSizeAndWaitsForAWholeFreeBlock) {
    Host host(4 * R);
    for (int block = 0; block < 15; ++block) host.finish();
    ASSERT_EQ(host.ring->fill, 15 * B);
    ASSERT_TRUE(host.outstanding);
    EXPECT_EQ(host.request.offset, 15 * B);
    EXPECT_EQ(host.request.buffer, host.ring->ring + 15 * B);  // the last 32 KiB of the ring

    host.finish();
    EXPECT_EQ(host.ring->fill, R);
    EXPECT_FALSE(host.outstanding) << "the ring is full while pos is 0";

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host.read(bytes, B - 1));
    EXPECT_FALSE(host.outstanding) << "less than a block has been handed out";
    ASSERT_TRUE(host.read(bytes, 1));
    ASSERT_TRUE(host.outstanding);
    EXPECT_EQ(host.request.offset, R);
    EXPECT_EQ(host.request.buffer, host.ring->ring);  // wraps to the ring's start
}

TEST(StreamRing, ReadAcrossTheRingEndComesBackInFileOrder) {
    Host host(3 * R);
    std::vector<uint8_t> skip;
    // Walk pos up to just before the ring's end through ordinary reads.
    for (int32_t at = 0; at < R - 1000; at += 20000) {
        ASSERT_TRUE(host.read(skip, std::min(20000, R - 1000 - at)));
    }
    ASSERT_EQ(host.ring->pos, R - 1000);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host.read(bytes, 5000));
    host.expect_file_bytes(bytes, R - 1000);
}

TEST(StreamRing, RequestNearTheEndIsCutAndThenNoMoreAreMade) {
    Host host(B + 100);
    host.finish();
    ASSERT_TRUE(host.outstanding);
    EXPECT_EQ(host.request.size, 100);
    host.finish();
    EXPECT_FALSE(host.outstanding);
    EXPECT_EQ(host.ring->fill, B + 100);

    stream_ring_set_range(host.ring.get(), 0, 50);
    host.issue();
    EXPECT_FALSE(host.outstanding);
}

TEST(StreamRing, AbsoluteSeekBeyondFillRepositionsToTheBlockBelow) {
    Host host(4 * R);
    host.finish();
    int32_t target = 3 * R + 5 * B + 123;
    host.seek(target, 0);
    EXPECT_EQ(host.ring->fill, 3 * R + 5 * B);
    EXPECT_EQ(host.ring->pos, target);
    // The request that was outstanding at the seek is dropped on completion.
    host.finish();
    EXPECT_EQ(host.ring->fill, 3 * R + 5 * B);
    ASSERT_TRUE(host.outstanding);
    EXPECT_EQ(host.request.offset, 3 * R + 5 * B);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host.read(bytes, 40000));
    host.expect_file_bytes(bytes, target);
}

TEST(StreamRing, RelativeSeekOnlyMovesPos) {
    Host host(R);
    host.finish();
    StreamRing before = *host.ring;
    stream_ring_seek(host.ring.get(), 12, 1);
    EXPECT_EQ(host.ring->pos, 12);
    EXPECT_EQ(host.ring->fill, before.fill);
    EXPECT_EQ(host.ring->base, before.base);
    EXPECT_EQ(host.ring->pending, before.pending);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host.read(bytes, 100));
    host.expect_file_bytes(bytes, 12);
}

TEST(StreamRing, ShortVideoLoopsFromTheRingWithoutReadingAgain) {
    Host host(2 * R);
    int32_t start = 10 * 2048, size = 200000;
    stream_ring_set_range(host.ring.get(), start, size);
    host.seek(start, 0);
    std::vector<uint8_t> first, second;
    ASSERT_TRUE(host.read(first, size));
    while (host.outstanding) host.finish();
    int requests = host.requests;

    host.seek(start, 0);
    ASSERT_TRUE(host.read(second, size));
    EXPECT_EQ(host.requests, requests);
    EXPECT_EQ(first, second);
    host.expect_file_bytes(second, start);
}

TEST(StreamRing, BackwardSeekIntoSlotsOfTheOutstandingRequestRepositions) {
    Host host(4 * R);
    std::vector<uint8_t> bytes;
    // Fill the ring and move on so that the next request overwrites the
    // slots that hold offsets 0..32767.
    for (int block = 0; block < 16; ++block) host.finish();
    ASSERT_TRUE(host.read(bytes, B));
    ASSERT_TRUE(host.outstanding);
    ASSERT_EQ(host.request.offset, R);
    host.seek(100, 0);  // those bytes are being overwritten
    EXPECT_EQ(host.ring->base, 0);
    EXPECT_EQ(host.ring->fill, 0);
    ASSERT_TRUE(host.read(bytes, 1000));
    host.expect_file_bytes(bytes, 100);
}

TEST(StreamRing, ShortReadsAdvanceByWhatArrivedAndTheFillCatchesUp) {
    Host host(R);
    host.short_read = 1000;
    host.finish();
    EXPECT_EQ(host.ring->fill, 1000);
    ASSERT_TRUE(host.outstanding);
    EXPECT_EQ(host.request.offset, 1000);
    EXPECT_EQ(host.request.size, B - 1000) << "up to the next block boundary";
    host.short_read = 0;
    host.finish();
    EXPECT_TRUE(stream_ring_stalled(host.ring.get()));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host.read(bytes, 3 * B));
    EXPECT_FALSE(stream_ring_stalled(host.ring.get()));
    host.expect_file_bytes(bytes, 0);
}

TEST(StreamRing, ReadsThatCanNeverBeServed) {
    Host host(R);
    struct Case {
        const char* what;
        int32_t start, size, pos, count;
    };
    const Case cases[] = {
        {"past the end of the range", 0, 1000, 900, 101},
        {"range beyond the file is cut to the file", 0, 2 * R, R - 10, 11},
        {"more than the ring less one block", 0, R, 0, STREAM_MAX_READ + 1},
        {"negative position", 0, R, -1, 1},
        {"negative count", 0, R, 0, -1},
    };
    for (const Case& c : cases) {
        stream_ring_set_range(host.ring.get(), c.start, c.size);
        host.seek(c.pos, 0);
        EXPECT_EQ(stream_ring_status(host.ring.get(), c.count), STREAM_NEVER) << c.what;
    }
    stream_ring_set_range(host.ring.get(), 0, R);
    host.seek(0, 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host.read(bytes, STREAM_MAX_READ));
    host.expect_file_bytes(bytes, 0);
}

TEST(StreamRing, RandomSeeksAndReadsAlwaysGiveTheFileBytes) {
    std::mt19937 random(12345);
    const int32_t size = 3 * R + 777;
    Host host(size);
    std::vector<uint8_t> bytes;
    for (int step = 0; step < 3000; ++step) {
        int action = int(random() % 10);
        if (action == 0) {
            host.seek(int32_t(random() % uint32_t(size)), 0);
        } else if (action == 1) {
            host.seek(int32_t(random() % 200000) - 100000, 1);
        } else if (action == 2) {
            int32_t start = int32_t(random() % uint32_t(size));
            stream_ring_set_range(host.ring.get(), start, int32_t(random() % uint32_t(size)));
            host.seek(start, 0);
        } else if (action == 3 && host.outstanding) {
            host.short_read = int32_t(random() % uint32_t(B));
            host.finish();
        } else {
            int32_t count = int32_t(random() % 70000);
            int32_t pos = host.ring->pos;
            StreamStatus status = stream_ring_status(host.ring.get(), count);
            bool possible = pos >= 0 && int64_t(pos) + count <= host.ring->end;
            ASSERT_EQ(status != STREAM_NEVER, possible) << "step " << step;
            if (!possible) continue;
            ASSERT_TRUE(host.read(bytes, count)) << "step " << step;
            host.expect_file_bytes(bytes, pos);
            ASSERT_EQ(host.ring->pos, pos + count);
        }
        // The ring never holds more than its size ahead of pos.
        if (host.ring->pos >= host.ring->base && host.ring->pos <= host.ring->fill) {
            ASSERT_LE(host.ring->fill - host.ring->pos, R);
        }
    }
}

}  // namespace
