#include "hostkit/frame_changes.h"

#include <cstring>

ViewRect changed_rect(const uint16_t* now, const uint16_t* shown, int32_t width, int32_t height) {
    const size_t row_bytes = size_t(width) * sizeof(uint16_t);
    auto row_differs = [&](int32_t row) {
        return std::memcmp(now + size_t(row) * width, shown + size_t(row) * width, row_bytes) != 0;
    };
    int32_t top = 0;
    while (top < height && !row_differs(top)) ++top;
    if (top == height) return {0, 0, 0, 0};
    int32_t bottom = height;
    while (!row_differs(bottom - 1)) --bottom;
    // Columns: the first and last that differ in any row of the band.
    int32_t left = width, right = 0;
    for (int32_t row = top; row < bottom; ++row) {
        const uint16_t* a = now + size_t(row) * width;
        const uint16_t* b = shown + size_t(row) * width;
        int32_t x = 0;
        while (x < left && a[x] == b[x]) ++x;
        left = x < left ? x : left;
        int32_t end = width;
        while (end > right && a[end - 1] == b[end - 1]) --end;
        right = end > right ? end : right;
    }
    return {left, top, right - left, bottom - top};
}
