/*
 * Works out the seek target in 64 bits, so that the sum cannot overflow before its range is
 * checked.
 */
#include "hostkit/file_seek.h"

bool file_seek(int32_t* position, int64_t size, int32_t offset, int whence) {
    const int64_t base = whence == 0 ? 0 : whence == 1 ? *position : whence == 2 ? size : -1;
    const int64_t target = base + offset;
    if (base < 0 || target < 0 || target > INT32_MAX) return false;
    *position = int32_t(target);
    return true;
}
