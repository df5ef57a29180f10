/*
 * Implements the stream ring as operations that ignore their arguments: nothing is requested or
 * taken, the status is STREAM_NEVER and no stall is reported.
 */
#include "core/stream_ring.h"

void stream_ring_reset(StreamRing*, int32_t) {}
void stream_ring_set_range(StreamRing*, int32_t, int32_t) {}
void stream_ring_seek(StreamRing*, int32_t, int) {}
int stream_ring_request(StreamRing*, StreamRequest*) { return 0; }
void stream_ring_complete(StreamRing*, int32_t) {}
StreamStatus stream_ring_status(StreamRing*, int32_t) { return STREAM_NEVER; }
int stream_ring_take(StreamRing*, void*, int32_t) { return 0; }
int stream_ring_stalled(const StreamRing*) { return 0; }
