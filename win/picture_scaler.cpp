#include "win/picture_scaler.h"

#include <cstring>

#include "win/picture_geometry.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The taps of a destination of size pixels showing source pixels: each
// destination pixel's centre mapped into the source, the pair around it
// and the weight of the second (clamped at both edges).
void make_taps(ScalerTap* taps, int32_t size, int32_t source) {
    for (int32_t d = 0; d < size; ++d) {
        int64_t position = ((2 * int64_t(d) + 1) * source * 256 / size - 256) / 2;  // in 256ths
        if (position < 0) position = 0;
        int32_t index = int32_t(position >> 8);
        int32_t weight = int32_t(position & 255);
        if (index >= source - 1) {
            index = source - 2;
            weight = 256;
        }
        taps[d] = {index, weight};
    }
}

// (a * (256 - w) + b * w) / 256 in each 8-bit channel, two at a time.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t w) {
    uint32_t keep = 256 - w;
    uint32_t red_blue = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * w) >> 8;
    uint32_t green = ((a & 0x00FF00u) * keep + (b & 0x00FF00u) * w) >> 8;
    return (red_blue & 0xFF00FFu) | (green & 0x00FF00u) | 0xFF000000u;
}

void convert_row(const uint16_t* frame_row, uint32_t* out) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i low5 = _mm_set1_epi16(31), low6 = _mm_set1_epi16(63), alpha = _mm_set1_epi16(int16_t(0xFF00));
    for (; x + 8 <= 640; x += 8) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame_row + x));
        __m128i red = _mm_slli_epi16(_mm_srli_epi16(p, 11), 3);
        __m128i green = _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(p, 5), low6), 2);
        __m128i blue = _mm_slli_epi16(_mm_and_si128(p, low5), 3);
        __m128i blue_green = _mm_or_si128(blue, _mm_slli_epi16(green, 8));
        __m128i red_alpha = _mm_or_si128(red, alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi16(blue_green, red_alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_unpackhi_epi16(blue_green, red_alpha));
    }
#endif
    for (; x < 640; ++x) out[x] = pixel_to_32(frame_row[x]);
}

// Channel c (0 blue ... 3 alpha) of a 32-bit pixel.
inline uint16_t channel(uint32_t pixel, int c) { return uint16_t((pixel >> (8 * c)) & 255); }

// out (16 bits a channel) = row[index] and row[index + 1] weighted, over the
// picture's columns.
void scale_row(const PictureScaler& s, const uint32_t* row, uint16_t* out) {
    int32_t x = s.first_column;
    const int32_t last = s.last_column;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const ScalerTap* taps = s.columns;
    const __m128i* weights = reinterpret_cast<const __m128i*>(s.column_weights);
    // Two output pixels: each pair of source pixels times its weights, the
    // two halves added.
    auto two = [&](int32_t at) {
        __m128i p0 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + taps[at].index)), zero);
        __m128i p1 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + taps[at + 1].index)), zero);
        __m128i m0 = _mm_mullo_epi16(p0, _mm_load_si128(weights + at));
        __m128i m1 = _mm_mullo_epi16(p1, _mm_load_si128(weights + at + 1));
        return _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(m0, m1), _mm_unpackhi_epi64(m0, m1)), 8);
    };
    for (; x + 4 <= last; x += 4) {
        __m128i first = two(x), second = two(x + 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * size_t(x)), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * size_t(x) + 8), second);
    }
#endif
    for (; x < last; ++x) {
        const ScalerTap tap = s.columns[x];
        uint32_t mixed = blend(row[tap.index], row[tap.index + 1], uint32_t(tap.weight));
        for (int c = 0; c < 4; ++c) out[4 * size_t(x) + size_t(c)] = channel(mixed, c);
    }
}

// Source row y of the frame scaled across the picture's columns, made
// unless a work row holds it already; the work row holding keep stays.
const uint16_t* scaled_source_row(PictureScaler& s, const uint16_t* frame, int32_t y, int32_t keep) {
    for (int slot = 0; slot < 2; ++slot)
        if (s.scaled_row[slot] == y) return s.scaled[slot];
    int slot = s.scaled_row[0] == keep ? 1 : 0;
    convert_row(frame + size_t(y) * 640, s.source_row);
    scale_row(s, s.source_row, s.scaled[slot]);
    s.scaled_row[slot] = y;
    return s.scaled[slot];
}

inline uint32_t packed(const uint16_t* channels) {
    return uint32_t(channels[0]) | uint32_t(channels[1]) << 8 | uint32_t(channels[2]) << 16 |
           uint32_t(channels[3]) << 24;
}

// out[x] = a + (b - a) * weight / 256 (rounded down) in every channel, which
// is (a * (256 - weight) + b * weight) / 256, over the picture's columns.
void blend_rows(const uint16_t* a, const uint16_t* b, int32_t weight, uint32_t* out, int32_t first, int32_t last) {
    int32_t x = first;
#if defined(__SSE2__)
    // The difference times 128 (at most 32640) and the weight times 2 (at
    // most 512): their product's high half is difference * weight / 256.
    const __m128i w = _mm_set1_epi16(int16_t(weight * 2));
    auto two = [&](int32_t at) {
        __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * size_t(at)));
        __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * size_t(at)));
        return _mm_add_epi16(pa, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(pb, pa), 7), w));
    };
    for (; x + 4 <= last; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(two(x), two(x + 2)));
#endif
    for (; x < last; ++x) {
        uint16_t mixed[4];
        for (int c = 0; c < 4; ++c) {
            int32_t upper = a[4 * x + c], lower = b[4 * x + c];
            mixed[c] = uint16_t(upper + ((lower - upper) * weight >> 8));
        }
        out[x] = packed(mixed);
    }
}

// out[x] = the scaled row as 32-bit pixels.
void pack_row(const uint16_t* a, uint32_t* out, int32_t first, int32_t last) {
    int32_t x = first;
#if defined(__SSE2__)
    for (; x + 4 <= last; x += 4) {
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * size_t(x)));
        __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * size_t(x) + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < last; ++x) out[x] = packed(a + 4 * size_t(x));
}

}  // namespace

bool scaler_prepare(PictureScaler& scaler, int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > SCALER_MAX_WIDTH || height > SCALER_MAX_HEIGHT) return false;
    if (scaler.width == width && scaler.height == height) return true;
    PicturePlacement picture = picture_placement(width, height);
    if (picture.width < 1 || picture.width > SCALER_MAX_WIDTH) return false;
    scaler.width = width;
    scaler.height = height;
    scaler.first_column = picture.x > 0 ? picture.x : 0;
    int64_t end = int64_t(picture.x) + picture.width;
    scaler.last_column = int32_t(end < width ? end : width);
    // The taps of the whole picture, then shifted to client columns.
    static ScalerTap picture_taps[SCALER_MAX_WIDTH];
    make_taps(picture_taps, picture.width, 640);
    for (int32_t x = scaler.first_column; x < scaler.last_column; ++x) {
        scaler.columns[x] = picture_taps[x - picture.x];
        for (int lane = 0; lane < 8; ++lane)
            scaler.column_weights[x][lane] = uint16_t(lane < 4 ? 256 - scaler.columns[x].weight : scaler.columns[x].weight);
    }
    make_taps(scaler.rows, height, 480);
    scaler.scaled_row[0] = scaler.scaled_row[1] = -1;
    return true;
}

void scale_frame(PictureScaler& s, const uint16_t* frame, uint32_t* out, size_t pitch) {
    s.scaled_row[0] = s.scaled_row[1] = -1;  // the frame is new
    for (int32_t y = 0; y < s.height; ++y) {
        uint32_t* row = out + size_t(y) * pitch;
        if (s.first_column > 0) std::memset(row, 0, size_t(s.first_column) * 4);
        if (s.last_column < s.width) std::memset(row + s.last_column, 0, size_t(s.width - s.last_column) * 4);
        const ScalerTap tap = s.rows[y];
        const uint16_t* upper = scaled_source_row(s, frame, tap.index, tap.index + 1);
        if (tap.weight == 0) {
            pack_row(upper, row, s.first_column, s.last_column);
            continue;
        }
        const uint16_t* lower = scaled_source_row(s, frame, tap.index + 1, tap.index);
        blend_rows(upper, lower, tap.weight, row, s.first_column, s.last_column);
    }
}

uint32_t scaled_pixel_reference(const PictureScaler& s, const uint16_t* frame, int32_t x, int32_t y) {
    if (x < s.first_column || x >= s.last_column) return 0;
    const ScalerTap column = s.columns[x], row = s.rows[y];
    auto at = [&](int32_t sx, int32_t sy) { return pixel_to_32(frame[size_t(sy) * 640 + size_t(sx)]); };
    uint32_t upper = blend(at(column.index, row.index), at(column.index + 1, row.index), uint32_t(column.weight));
    uint32_t lower =
        blend(at(column.index, row.index + 1), at(column.index + 1, row.index + 1), uint32_t(column.weight));
    return blend(upper, lower, uint32_t(row.weight));
}
