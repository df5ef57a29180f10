// The read-ahead ring of the stream handle, free of any platform.
//
// The stream handle reads the archive ahead into a 512 KiB ring in requests
// of at most 32 KiB, so that video data is there before it is used. This
// module holds the positions and the ring bytes and makes every decision:
// which block to ask for next, when an absolute seek may reuse what the ring
// holds, whether a read can be served now, later or never. A host only
// carries out the reads it is asked for.
//
// How a host drives it (all calls on one thread, the game's):
//
//   open:   stream_ring_reset(ring, file_size); then issue().
//   issue:  if stream_ring_request(ring, &request) returns 1, start reading
//           request.size bytes at file offset request.offset into
//           request.buffer, in the background (a reader thread, an
//           overlapped read). At most one request is outstanding: the ring
//           asks for nothing new until it is completed.
//   collect: when that read has finished, call
//           stream_ring_complete(ring, bytes_read) (0 or less for an error)
//           on the game's thread, then issue(); when it stopped short at the
//           end of the file (the file shrank since it was opened), call
//           stream_ring_complete_at_end(ring, bytes_read) instead. Until then the host must not
//           touch request.buffer from the game's thread; the ring never
//           hands out bytes from the slots of an outstanding request.
//   set_range / seek: stream_ring_set_range, stream_ring_seek. They never
//           wait: an absolute seek that must reposition marks the
//           outstanding request (if any) to be discarded at its completion.
//           After a seek, issue().
//   read:   stream_ring_read(ring, buffer, count, reader), which loops on
//           stream_ring_status(ring, count):
//             STREAM_READY  stream_ring_take(ring, buffer, count); collect
//                           without waiting if the read is done; issue(); done.
//             STREAM_WAIT   issue(); give up when nothing is in flight (no
//                           read can bring the bytes); wait a step for the
//                           outstanding read and collect it; pause briefly
//                           when nothing came or stream_ring_stalled() (reads
//                           return no bytes); give up when no byte has
//                           arrived for the reader's time limit.
//             STREAM_NEVER  the bytes cannot be had (past the end of the
//                           range or the file, more than STREAM_MAX_READ,
//                           a negative position): give up at once.
//   close:  wait for the outstanding read (if any) to finish before the
//           file and the ring go away.
//
// A completion reported with fewer bytes than asked advances the fill by
// what arrived; the next request asks again from there.
#pragma once

#include <cstdint>

constexpr int32_t STREAM_RING_SIZE = 524288;   // 512 KiB
constexpr int32_t STREAM_BLOCK_SIZE = 32768;   // 32 KiB requests
constexpr int32_t STREAM_MAX_READ = STREAM_RING_SIZE - STREAM_BLOCK_SIZE;

struct StreamRequest {
    int32_t offset;    // file offset of the first byte
    int32_t size;      // bytes to read
    uint8_t* buffer;   // where they go (inside the ring)
};

enum StreamStatus : int { STREAM_NEVER = -1, STREAM_WAIT = 0, STREAM_READY = 1 };

struct StreamRing {
    int32_t file_size;  // length of the file; end never goes past it
    int32_t end;        // reading stops here (exclusive)
    int32_t pos;        // the next byte that a read hands out
    int32_t fill;       // bytes from base up to fill have arrived (the latest 512 KiB held)
    int32_t base;       // where the fills started: the last reposition point, or 0
    int32_t pending;    // size of the outstanding request, 0 when none
    int32_t pending_offset;
    int32_t discard;    // 1: the outstanding request belongs to a run abandoned by a seek
    int32_t stalled;    // 1: the last request came back with no bytes
    uint8_t ring[STREAM_RING_SIZE];  // file offset o lives at ring[o % STREAM_RING_SIZE]
};

// A freshly opened file of file_size bytes: end = file_size, pos = fill = 0.
// Only while no request is outstanding.
void stream_ring_reset(StreamRing* ring, int32_t file_size);
// end = start + size (never beyond the file). Nothing else changes.
void stream_ring_set_range(StreamRing* ring, int32_t start, int32_t size);
// whence 0 absolute (reuses the ring when it holds the target, else
// repositions the fill to the 32 KiB boundary at or below it), 1 relative
// (moves pos only); any other whence does nothing.
void stream_ring_seek(StreamRing* ring, int32_t offset, int whence);
// 1 and the request to start now, or 0 when none is to be made.
int stream_ring_request(StreamRing* ring, StreamRequest* request);
// The outstanding request finished with that many bytes (0 or less: none).
void stream_ring_complete(StreamRing* ring, int32_t bytes);
// The same for a request that met the end of the file after bytes: the file
// ends there now, and a read of anything at or past it gives up at once
// instead of waiting for bytes that can never come.
void stream_ring_complete_at_end(StreamRing* ring, int32_t bytes);
// Whether count bytes from pos can be served now, later or never.
StreamStatus stream_ring_status(StreamRing* ring, int32_t count);
// Copies count bytes from pos into buffer and advances pos: 1, or 0 (nothing
// copied) when the status is not STREAM_READY.
int stream_ring_take(StreamRing* ring, void* buffer, int32_t count);
int stream_ring_stalled(const StreamRing* ring);

// What a host's reader does for the read loop; every call on the game's thread.
struct StreamReader {
    void* context;
    // Hands the ring's next request (stream_ring_request) to the reader.
    void (*issue)(void* context);
    // Completes the outstanding request (stream_ring_complete) if it
    // finishes within wait_ms: 1 when one was completed.
    int (*collect)(void* context, int32_t wait_ms);
    // A millisecond clock, and a pause of that many milliseconds.
    uint32_t (*now_ms)(void* context);
    void (*pause)(void* context, int32_t milliseconds);
    // A read that brings no byte for this long gives up.
    int32_t give_up_ms;
};
// Milliseconds the read loop waits for the outstanding request at a time.
constexpr int32_t STREAM_WAIT_STEP_MS = 100;
// Copies count bytes from pos into buffer once the reader has brought them:
// 1, or 0 when they cannot be had or stopped arriving.
int stream_ring_read(StreamRing* ring, void* buffer, int32_t count, const StreamReader& reader);
