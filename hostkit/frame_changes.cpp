/*
 * Narrows the rectangles drawn into the frame to the pixels that differ from a copy of what was
 * last shown. take_changed_parts runs changed_rect on each drawn rectangle and copies the
 * difference into shown at once, so a later rectangle that overlaps it does not report the same
 * pixels again.
 */
#include "hostkit/frame_changes.h"

#include <cstring>

FrameArea changed_rect(const uint16_t* now, const uint16_t* shown, int32_t width, FrameArea area) {
    if (area.width <= 0 || area.height <= 0) return {0, 0, 0, 0};
    const size_t row_bytes = size_t(area.width) * sizeof(uint16_t);
    auto at = [&](const uint16_t* pixels, int32_t row) {
        return pixels + size_t(row) * size_t(width) + size_t(area.x);
    };
    auto row_differs = [&](int32_t row) { return std::memcmp(at(now, row), at(shown, row), row_bytes) != 0; };
    const int32_t end_row = area.y + area.height;
    int32_t top = area.y;
    while (top < end_row && !row_differs(top)) ++top;
    if (top == end_row) return {0, 0, 0, 0};
    // The search for the bottom needs no limit of its own, since row top is known to differ.
    int32_t bottom = end_row;
    while (!row_differs(bottom - 1)) --bottom;
    // Columns: the first and last that differ in any row of the band.
    int32_t left = area.width, right = 0;
    // left and right only move outward, so a row is compared just outside the span found so far.
    // right is exclusive: differences in columns 3 and 7 give 3 and 8, a width of 5.
    for (int32_t row = top; row < bottom; ++row) {
        const uint16_t* a = at(now, row);
        const uint16_t* b = at(shown, row);
        int32_t x = 0;
        while (x < left && a[x] == b[x]) ++x;
        left = x < left ? x : left;
        int32_t end = area.width;
        while (end > right && a[end - 1] == b[end - 1]) --end;
        right = end > right ? end : right;
    }
    return {area.x + left, top, right - left, bottom - top};
}

FrameChanges take_changed_parts(const uint16_t* frame, uint16_t* shown, const FrameChanges& drawn) {
    FrameChanges parts{0, {}};
    for (int32_t i = 0; i < drawn.count; ++i) {
        const FrameArea changed = changed_rect(frame, shown, FRAME_WIDTH, drawn.rects[i]);
        if (changed.width == 0) continue;
        for (int32_t row = changed.y; row < changed.y + changed.height; ++row) {
            const size_t at = size_t(row) * FRAME_WIDTH + size_t(changed.x);
            std::memcpy(shown + at, frame + at, size_t(changed.width) * sizeof(uint16_t));
        }
        // At most one part is added per drawn rectangle, so parts never holds more than drawn.
        parts.rects[parts.count++] = changed;
    }
    return parts;
}
