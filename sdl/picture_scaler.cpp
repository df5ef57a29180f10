/*
 * Scaling is split into tables built once per picture size and a drawing pass that only looks them
 * up. scaler_set_picture must run first; scaled_area then turns a changed source rectangle into a
 * window area, and scale_area draws it. Each needed source row is scaled horizontally into one of
 * two slots, and two slots are blended vertically. As every pixel depends only on the tables and
 * the frame, a partial draw matches a whole one.
 */
#include "sdl/picture_scaler.h"

#include <algorithm>
#include <array>

namespace {

constexpr int32_t SOURCE_WIDTH = 640, SOURCE_HEIGHT = 480;

// RGB565 to 0x00RRGGBB, the low bits filled by replication.
const std::array<uint32_t, 65536>& expanded_colours() {
    static const std::array<uint32_t, 65536> table = [] {
        std::array<uint32_t, 65536> t{};
        for (uint32_t p = 0; p < 65536; ++p) {
            uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            // The top bits refill the low ones so that full intensity stays full: 31 gives 248 | 7
            // = 255, and 16 gives 128 | 4 = 132.
            t[p] = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
        }
        return t;
    }();
    return table;
}

// Both weights of a packed 0x00RRGGBB pair, w of 256 on b.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    // Red and blue share one multiplication: the weights add up to 256, so blue reaches at most
    // 255 * 256 = 0xFF00 and cannot carry into red, and red still fits in 32 bits.
    const uint32_t red_blue = ((a & 0xFF00FF) * v + (b & 0xFF00FF) * w) >> 8;
    const uint32_t green = ((a & 0x00FF00) * v + (b & 0x00FF00) * w) >> 8;
    return (red_blue & 0xFF00FF) | (green & 0x00FF00);
}

// For each of count destination positions over source_size source ones:
// the source position and weight of the next one, pixel centres aligned.
void build_axis(int32_t count, int32_t source_size, std::vector<int32_t>& source, std::vector<int32_t>& weight) {
    source.resize(size_t(std::max(count, 0)));
    weight.resize(source.size());
    for (int32_t i = 0; i < count; ++i) {
        // (i + 0.5) * source_size / count - 0.5, in 1/256 steps.
        int64_t at = (int64_t(2 * i + 1) * source_size * 256) / (2 * int64_t(count)) - 128;
        // When enlarging, the first centres fall before source centre 0. For 1280 over 640, i = 0
        // gives 64 - 128 = -64, clamped to 0; i = 1 gives 192 - 128 = 64, so source 0 with weight
        // 64.
        if (at < 0) at = 0;
        int32_t whole = int32_t(at >> 8), part = int32_t(at & 255);
        // The last source position has no next one; weight 0 keeps scale_area from reading past
        // the row or the frame.
        if (whole >= source_size - 1) whole = source_size - 1, part = 0;
        source[size_t(i)] = whole;
        weight[size_t(i)] = part;
    }
}

// The first and one past the last destination position whose two source
// positions meet [first, last).
void affected(const std::vector<int32_t>& source, const std::vector<int32_t>& weight, int32_t first, int32_t last,
              int32_t* from, int32_t* to) {
    // A next position of weight 0 is never read, so it does not count: source 5 with weight 0
    // ignores a change in [6, 7), with weight 64 it does not.
    auto reads = [&](size_t i) {
        int32_t next = weight[i] ? source[i] + 1 : source[i];
        return source[i] < last && next >= first;
    };
    size_t begin = 0, end = source.size();
    while (begin < end && !reads(begin)) ++begin;
    while (end > begin && !reads(end - 1)) --end;
    *from = int32_t(begin);
    *to = int32_t(end);
}

}  // namespace

void scaler_set_picture(PictureScaler& scaler, ViewRect picture) {
    scaler.picture = picture;
    build_axis(picture.width, SOURCE_WIDTH, scaler.column_source, scaler.column_weight);
    build_axis(picture.height, SOURCE_HEIGHT, scaler.row_source, scaler.row_weight);
    for (auto& row : scaler.scaled_rows) row.resize(size_t(std::max(picture.width, 0)));
    scaler.scaled_row_source[0] = scaler.scaled_row_source[1] = -1;
}

ViewRect scaled_area(const PictureScaler& scaler, ViewRect changed) {
    if (changed.width <= 0 || changed.height <= 0 || scaler.picture.width <= 0 || scaler.picture.height <= 0)
        return {0, 0, 0, 0};
    int32_t left, right, top, bottom;
    affected(scaler.column_source, scaler.column_weight, changed.x, changed.x + changed.width, &left, &right);
    affected(scaler.row_source, scaler.row_weight, changed.y, changed.y + changed.height, &top, &bottom);
    // A strongly reduced picture skips source positions: at width 160, columns 1 and 2 are read,
    // then 5 and 6, so a change in 3 and 4 alone shows nowhere.
    if (left >= right || top >= bottom) return {0, 0, 0, 0};
    return {scaler.picture.x + left, scaler.picture.y + top, right - left, bottom - top};
}

void scale_area(PictureScaler& scaler, const uint16_t* frame, uint32_t* pixels, int32_t pitch, PixelLayout layout,
                ViewRect area) {
    const auto& colours = expanded_colours();
    const int32_t first_column = area.x - scaler.picture.x, first_row = area.y - scaler.picture.y;
    const bool standard = layout.red_shift == 16 && layout.green_shift == 8 && layout.blue_shift == 0;
    // Slots are indexed from the area's left edge and hold old frame contents, so nothing carries
    // over from an earlier call.
    scaler.scaled_row_source[0] = scaler.scaled_row_source[1] = -1;

    // One source row scaled across the area's columns into slot.
    auto scale_row = [&](int32_t source_row, int slot) {
        uint32_t* out = scaler.scaled_rows[slot].data();
        const uint16_t* in = frame + size_t(source_row) * SOURCE_WIDTH;
        for (int32_t c = 0; c < area.width; ++c) {
            const size_t i = size_t(first_column + c);
            const int32_t x = scaler.column_source[i], w = scaler.column_weight[i];
            out[c] = w ? blend(colours[in[x]], colours[in[x + 1]], uint32_t(w)) : colours[in[x]];
        }
        scaler.scaled_row_source[slot] = source_row;
    };
    // The slot that holds the source row, scaling it into the other slot if neither does.
    auto row_slot = [&](int32_t source_row, int keep) {
        if (scaler.scaled_row_source[0] == source_row) return 0;
        if (scaler.scaled_row_source[1] == source_row) return 1;
        // The kept slot is still being read as the upper row and must survive. After rows 10 and
        // 11, a step to 11 and 12 finds 11 in place and overwrites only 10.
        int slot = keep == 0 ? 1 : 0;
        scale_row(source_row, slot);
        return slot;
    };

    for (int32_t r = 0; r < area.height; ++r) {
        const size_t j = size_t(first_row + r);
        const int32_t y = scaler.row_source[j], w = scaler.row_weight[j];
        const int upper = row_slot(y, -1);
        const uint32_t* a = scaler.scaled_rows[upper].data();
        uint32_t* out = pixels + size_t(area.y + r) * size_t(pitch) + size_t(area.x);
        if (w) {
            const int lower = row_slot(y + 1, upper);
            const uint32_t* b = scaler.scaled_rows[lower].data();
            for (int32_t c = 0; c < area.width; ++c) out[c] = blend(a[c], b[c], uint32_t(w));
        } else {
            std::copy(a, a + area.width, out);
        }
        // Channels move to the surface's layout only after blending, because blend relies on the
        // 0x00RRGGBB packing.
        if (!standard) {
            for (int32_t c = 0; c < area.width; ++c) {
                const uint32_t p = out[c];
                out[c] = ((p >> 16 & 255) << layout.red_shift) | ((p >> 8 & 255) << layout.green_shift) |
                         ((p & 255) << layout.blue_shift);
            }
        }
    }
}
