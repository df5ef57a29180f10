// The read-ahead ring of the stream handle: positions, requests and reads.
#include "hostkit/stream_ring.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t R = STREAM_RING_SIZE;
constexpr int32_t B = STREAM_BLOCK_SIZE;

// The lowest file offset whose byte the ring still holds: the fills began at
// base, the ring keeps the latest 512 KiB, and an outstanding request is
// overwriting the slots of the oldest bytes.
int64_t held_low(const StreamRing* ring) {
    int64_t low = int64_t(ring->fill) - R;
    if (ring->pending != 0 && !ring->discard) low += ring->pending;
    return std::max<int64_t>(low, ring->base);
}

// Starts a new run of fills at the 32 KiB boundary at or below target. An
// outstanding request is dropped when it completes.
void reposition(StreamRing* ring, int32_t target) {
    ring->fill = target - target % B;
    ring->base = ring->fill;
    ring->stalled = 0;
    if (ring->pending != 0) ring->discard = 1;
}

int32_t clamp32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

void stream_ring_reset(StreamRing* ring, int32_t file_size) {
    ring->file_size = std::max(file_size, 0);
    ring->end = ring->file_size;
    ring->pos = 0;
    ring->fill = 0;
    ring->base = 0;
    ring->pending = 0;
    ring->pending_offset = 0;
    ring->discard = 0;
    ring->stalled = 0;
}

void stream_ring_set_range(StreamRing* ring, int32_t start, int32_t size) {
    int64_t end = int64_t(start) + int64_t(size);
    ring->end = int32_t(std::clamp<int64_t>(end, 0, ring->file_size));
}

void stream_ring_seek(StreamRing* ring, int32_t offset, int whence) {
    if (whence == 1) {
        ring->pos = clamp32(int64_t(ring->pos) + offset);
        return;
    }
    if (whence != 0) return;
    ring->pos = offset;
    if (offset < 0) return;  // nothing can be read there
    if (offset <= ring->fill && offset >= held_low(ring)) return;  // the ring holds it
    reposition(ring, offset);
}

int stream_ring_request(StreamRing* ring, StreamRequest* request) {
    if (ring->pending != 0 || ring->fill >= ring->end) return 0;
    int32_t rf = ring->fill % R;
    int32_t limit = R;
    if (ring->pos >= 0 && ring->pos <= ring->fill) {
        int32_t rp = ring->pos % R;
        // The unread bytes [pos, fill) wrap around or fill the whole ring.
        if (rf < rp || (rf == rp && ring->fill > ring->pos)) limit = rp;
    }
    int32_t room = limit - rf;
    // One block up to the next 32 KiB boundary, made only when all of it fits.
    int32_t n = B - rf % B;
    if (n > room) n = 0;
    if (int64_t(ring->fill) + n > ring->end) n = ring->end - ring->fill;
    if (n <= 0) return 0;
    ring->pending = n;
    ring->pending_offset = ring->fill;
    request->offset = ring->fill;
    request->size = n;
    request->buffer = ring->ring + rf;
    return 1;
}

void stream_ring_complete(StreamRing* ring, int32_t bytes) {
    if (ring->pending == 0) return;
    int32_t asked = ring->pending;
    ring->pending = 0;
    if (ring->discard) {
        ring->discard = 0;
        return;
    }
    bytes = std::clamp(bytes, 0, asked);
    ring->fill += bytes;
    ring->stalled = bytes == 0;
}

void stream_ring_complete_at_end(StreamRing* ring, int32_t bytes) {
    if (ring->pending == 0) return;
    int64_t file_end = int64_t(ring->pending_offset) + std::clamp(bytes, 0, ring->pending);
    stream_ring_complete(ring, bytes);
    ring->file_size = int32_t(std::min<int64_t>(ring->file_size, file_end));
    ring->end = std::min(ring->end, ring->file_size);
}

StreamStatus stream_ring_status(StreamRing* ring, int32_t count) {
    if (count < 0 || count > STREAM_MAX_READ || ring->pos < 0) return STREAM_NEVER;
    if (int64_t(ring->pos) + count > ring->end) return STREAM_NEVER;
    if (count == 0) return STREAM_READY;
    // Bytes that the ring no longer holds, or far ahead of the fill: start
    // the fills afresh there rather than wait for what can never come.
    if (ring->pos < held_low(ring) || int64_t(ring->pos) - ring->fill >= R) {
        reposition(ring, ring->pos);
        return STREAM_WAIT;
    }
    return int64_t(ring->pos) + count <= ring->fill ? STREAM_READY : STREAM_WAIT;
}

int stream_ring_take(StreamRing* ring, void* buffer, int32_t count) {
    if (stream_ring_status(ring, count) != STREAM_READY) return 0;
    if (count == 0) return 1;
    auto out = static_cast<uint8_t*>(buffer);
    int32_t rp = ring->pos % R;
    int32_t first = std::min(count, R - rp);
    std::memcpy(out, ring->ring + rp, size_t(first));
    std::memcpy(out + first, ring->ring, size_t(count - first));
    ring->pos += count;
    return 1;
}

int stream_ring_stalled(const StreamRing* ring) { return ring->stalled; }

int stream_ring_read(StreamRing* ring, void* buffer, int32_t count, const StreamReader& reader) {
    uint32_t last_progress = reader.now_ms(reader.context);
    int32_t last_fill = ring->fill;
    for (;;) {
        switch (stream_ring_status(ring, count)) {
            case STREAM_NEVER:
                return 0;
            case STREAM_READY:
                stream_ring_take(ring, buffer, count);
                reader.collect(reader.context, 0);
                reader.issue(reader.context);
                return 1;
            case STREAM_WAIT:
                break;
        }
        reader.issue(reader.context);
        if (ring->pending == 0) return 0;  // nothing in flight, nothing more to ask for
        if (!reader.collect(reader.context, STREAM_WAIT_STEP_MS) || stream_ring_stalled(ring))
            reader.pause(reader.context, 10);
        const uint32_t now = reader.now_ms(reader.context);
        if (ring->fill != last_fill) {
            last_fill = ring->fill;
            last_progress = now;
        } else if (now - last_progress >= uint32_t(reader.give_up_ms)) {
            return 0;
        }
    }
}
