// The seek of a plain file whose bytes the host holds or whose size it
// knows (in memory, or in the browser's file cache): plain arithmetic on a
// position, the same for every such host.
#pragma once

#include <cstdint>

// Moves position by offset from the start (whence 0), from position (1) or
// from the end of size bytes (2). A target past the end is allowed: a read
// there gives nothing. false, and position unchanged, for any other whence,
// an end that is not known (size below 0), or a target before the start
// or beyond the 32-bit positions.
bool file_seek(int32_t* position, int64_t size, int32_t offset, int whence);
