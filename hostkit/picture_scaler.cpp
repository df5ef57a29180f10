#include "hostkit/picture_scaler.h"

#include <algorithm>
#include <cstring>

// x86 processors with SSE2 (every 64-bit one) take vector paths; elsewhere
// (the 32-bit Windows build, the browser, any build with MOLVO_PORTABLE)
// plain C++ gives the same pixels.
#if defined(__SSE2__) && !defined(MOLVO_PORTABLE)
#define SCALER_SSE2 1
#include <emmintrin.h>
#else
#define SCALER_SSE2 0
#endif

namespace {

// The tap of position d of size positions showing source pixels: the
// position's centre mapped into the source, the pair around it and the
// weight of the second, in 256ths (clamped at both edges).
ScalerTap tap_at(int32_t d, int32_t size, int32_t source) {
    int64_t position = (2 * int64_t(d) + 1) * source * 256 / (2 * int64_t(size)) - 128;
    if (position < 0) position = 0;
    const int32_t index = int32_t(position >> 8), weight = int32_t(position & 255);
    if (index >= source - 1) return {source - 1, 0};
    return {index, weight};
}

// (a * (256 - w) + b * w) / 256 in each of the four 8-bit channels, two at a time.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t keep = 256 - w;
    const uint32_t even = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * w) >> 8;
    const uint32_t odd = ((a >> 8 & 0xFF00FFu) * keep + (b >> 8 & 0xFF00FFu) * w);
    return (even & 0xFF00FFu) | (odd & 0xFF00FF00u);
}

inline uint32_t channel_of_5_bits(uint32_t value, bool repeated) { return value << 3 | (repeated ? value >> 2 : 0); }
inline uint32_t channel_of_6_bits(uint32_t value, bool repeated) { return value << 2 | (repeated ? value >> 4 : 0); }

inline uint32_t pixel_in_format(uint16_t p, const PixelFormat& f) {
    return channel_of_5_bits(p >> 11, f.low_bits_repeated) << f.red_shift |
           channel_of_6_bits(p >> 5 & 63, f.low_bits_repeated) << f.green_shift |
           channel_of_5_bits(p & 31, f.low_bits_repeated) << f.blue_shift | f.always_set;
}

#if SCALER_SSE2
// The vector path's layout: red, green and blue in the three low bytes from
// the top, anything always set only in the top byte (XRGB, ARGB); other
// layouts are converted a pixel at a time.
bool vector_layout(const PixelFormat& f) {
    return f.red_shift == 16 && f.green_shift == 8 && f.blue_shift == 0 && (f.always_set & 0xFFFFFFu) == 0;
}

// Eight frame pixels into that layout. A channel of n bits becomes 8 bits
// by one multiply and shift: times 0x21 (5 bits) or 0x41 (6 bits) repeats
// its top bits below it, times 0x20 or 0x40 leaves zeros there.
struct VectorFormat {
    __m128i five_bits, six_bits, top_byte;
    explicit VectorFormat(const PixelFormat& f)
        : five_bits(_mm_set1_epi16(f.low_bits_repeated ? 0x21 : 0x20)),
          six_bits(_mm_set1_epi16(f.low_bits_repeated ? 0x41 : 0x40)),
          top_byte(_mm_set1_epi16(int16_t(f.always_set >> 16))) {}
};

inline void convert_eight(const uint16_t* in, uint32_t* out, const VectorFormat& f) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i red = _mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(p, 11), f.five_bits), 2);
    const __m128i green =
        _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(p, 5), _mm_set1_epi16(63)), f.six_bits), 4);
    const __m128i blue = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(p, _mm_set1_epi16(31)), f.five_bits), 2);
    const __m128i low = _mm_or_si128(blue, _mm_slli_epi16(green, 8));  // the two low bytes of each pixel
    const __m128i high = _mm_or_si128(red, f.top_byte);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(low, high));
}
#endif

// The source pixels [first, last) of one frame row into the work row.
void convert_span(PictureScaler& s, const uint16_t* frame_row, int32_t first, int32_t last) {
    int32_t x = first;
#if SCALER_SSE2
    // Eight at a time may run past last, but never past the frame row.
    if (vector_layout(s.format)) {
        const VectorFormat format(s.format);
        for (; x < last && x + 8 <= FRAME_WIDTH; x += 8) convert_eight(frame_row + x, s.source_row + x, format);
    }
#endif
    for (; x < last; ++x) s.source_row[x] = pixel_in_format(frame_row[x], s.format);
}

// Channel c (the bytes from the lowest) of a 32-bit pixel.
inline uint16_t channel(uint32_t pixel, int c) { return uint16_t(pixel >> (8 * c) & 255); }

// out (16 bits a channel) = the work row's pixels index and index + 1
// weighted, over the window columns [first, last).
void scale_row(const PictureScaler& s, uint16_t* out, int32_t first, int32_t last) {
    const uint32_t* row = s.source_row;
    int32_t x = first;
#if SCALER_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i* weights = reinterpret_cast<const __m128i*>(s.column_weights);
    // Two window pixels: each pair of source pixels times its weights, the
    // two halves added.
    auto two = [&](int32_t at) {
        const __m128i* p0 = reinterpret_cast<const __m128i*>(row + s.columns[at].index);
        const __m128i* p1 = reinterpret_cast<const __m128i*>(row + s.columns[at + 1].index);
        __m128i m0 = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(p0), zero), _mm_load_si128(weights + at));
        __m128i m1 = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(p1), zero), _mm_load_si128(weights + at + 1));
        return _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(m0, m1), _mm_unpackhi_epi64(m0, m1)), 8);
    };
    for (; x + 4 <= last; x += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * size_t(x)), two(x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * size_t(x) + 8), two(x + 2));
    }
#endif
    for (; x < last; ++x) {
        const ScalerTap tap = s.columns[x];
        const uint32_t left = row[tap.index];
        const uint32_t mixed = tap.weight ? blend(left, row[tap.index + 1], uint32_t(tap.weight)) : left;
        for (int c = 0; c < 4; ++c) out[4 * size_t(x) + size_t(c)] = channel(mixed, c);
    }
}

// Source row y of the frame scaled across the window columns [first,
// last), made unless a work row holds it already; the work row holding
// keep stays.
const uint16_t* scaled_source_row(PictureScaler& s, const uint16_t* frame, int32_t y, int32_t keep, int32_t first,
                                  int32_t last) {
    for (int slot = 0; slot < 2; ++slot)
        if (s.scaled_row[slot] == y) return s.scaled[slot];
    const int slot = s.scaled_row[0] == keep ? 1 : 0;
    const int32_t source_first = s.columns[first].index;
    const int32_t source_last = std::min(s.columns[last - 1].index + 2, FRAME_WIDTH);
    convert_span(s, frame + size_t(y) * FRAME_WIDTH, source_first, source_last);
    scale_row(s, s.scaled[slot], first, last);
    s.scaled_row[slot] = y;
    return s.scaled[slot];
}

inline uint32_t packed(const uint16_t* channels) {
    return uint32_t(channels[0]) | uint32_t(channels[1]) << 8 | uint32_t(channels[2]) << 16 |
           uint32_t(channels[3]) << 24;
}

// out[x] = a + (b - a) * weight / 256 (rounded down) in every channel, which
// is (a * (256 - weight) + b * weight) / 256, over the columns [first, last).
void blend_rows(const uint16_t* a, const uint16_t* b, int32_t weight, uint32_t* out, int32_t first, int32_t last) {
    int32_t x = first;
#if SCALER_SSE2
    // The difference times 128 (at most 32640) and the weight times 2 (at
    // most 510): their product's high half is difference * weight / 256.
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
            const int32_t upper = a[4 * x + c], lower = b[4 * x + c];
            mixed[c] = uint16_t(upper + ((lower - upper) * weight >> 8));
        }
        out[x] = packed(mixed);
    }
}

// out[x] = the scaled row as 32-bit pixels, over the columns [first, last).
void pack_row(const uint16_t* a, uint32_t* out, int32_t first, int32_t last) {
    int32_t x = first;
#if SCALER_SSE2
    for (; x + 4 <= last; x += 4) {
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * size_t(x)));
        __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * size_t(x) + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < last; ++x) out[x] = packed(a + 4 * size_t(x));
}

// The window positions [*from, *to) among [begin, end) whose taps read a
// source pixel in [first, last). Along an axis both source pixels a tap
// reads never decrease.
void affected(const ScalerTap* taps, int32_t begin, int32_t end, int32_t first, int32_t last, int32_t* from,
              int32_t* to) {
    const ScalerTap* low = std::partition_point(
        taps + begin, taps + end, [&](const ScalerTap& t) { return t.index + (t.weight ? 1 : 0) < first; });
    const ScalerTap* high =
        std::partition_point(low, taps + end, [&](const ScalerTap& t) { return t.index < last; });
    *from = int32_t(low - taps);
    *to = int32_t(high - taps);
}

ViewRect intersection(ViewRect a, ViewRect b) {
    const int64_t left = std::max<int64_t>(a.x, b.x), top = std::max<int64_t>(a.y, b.y);
    const int64_t right = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
    const int64_t bottom = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
    if (left >= right || top >= bottom) return {0, 0, 0, 0};
    return {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

void fill_row(uint32_t* row, int32_t first, int32_t last, uint32_t black) { std::fill(row + first, row + last, black); }

}  // namespace

bool scaler_prepare(PictureScaler& s, int32_t width, int32_t height, ViewRect picture, PixelFormat format) {
    if (width < 1 || height < 1 || width > SCALER_MAX_WIDTH || height > SCALER_MAX_HEIGHT) return false;
    if (picture.width < 1 || picture.height < 1 || picture.width > SCALER_MAX_WIDTH ||
        picture.height > SCALER_MAX_HEIGHT)
        return false;
    const ViewRect shown = intersection(picture, {0, 0, width, height});
    if (shown.width == 0) return false;
    s.scaled_row[0] = s.scaled_row[1] = -1;
    s.format = format;
    if (s.width == width && s.height == height && std::memcmp(&s.picture, &picture, sizeof picture) == 0) return true;
    s.width = width;
    s.height = height;
    s.picture = picture;
    s.shown = shown;
    for (int32_t x = shown.x; x < shown.x + shown.width; ++x) {
        s.columns[x] = tap_at(x - picture.x, picture.width, FRAME_WIDTH);
        for (int lane = 0; lane < 8; ++lane)
            s.column_weights[x][lane] = uint16_t(lane < 4 ? 256 - s.columns[x].weight : s.columns[x].weight);
    }
    for (int32_t y = shown.y; y < shown.y + shown.height; ++y)
        s.rows[y] = tap_at(y - picture.y, picture.height, FRAME_HEIGHT);
    return true;
}

ViewRect scaled_area(const PictureScaler& s, FrameArea changed) {
    if (changed.width <= 0 || changed.height <= 0 || s.shown.width <= 0) return {0, 0, 0, 0};
    int32_t left, right, top, bottom;
    affected(s.columns, s.shown.x, s.shown.x + s.shown.width, changed.x, changed.x + changed.width, &left, &right);
    affected(s.rows, s.shown.y, s.shown.y + s.shown.height, changed.y, changed.y + changed.height, &top, &bottom);
    if (left >= right || top >= bottom) return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top};
}

void scale_area(PictureScaler& s, const uint16_t* frame, uint32_t* pixels, size_t pitch, ViewRect area) {
    const int32_t first = area.x, last = area.x + area.width;
    if (area.width <= 0) return;
    s.scaled_row[0] = s.scaled_row[1] = -1;  // the frame may be new
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
        uint32_t* row = pixels + size_t(y) * pitch;
        const ScalerTap tap = s.rows[y];
        const uint16_t* upper = scaled_source_row(s, frame, tap.index, tap.index + 1, first, last);
        if (tap.weight == 0) {
            pack_row(upper, row, first, last);
            continue;
        }
        const uint16_t* lower = scaled_source_row(s, frame, tap.index + 1, tap.index, first, last);
        blend_rows(upper, lower, tap.weight, row, first, last);
    }
}

void scale_frame(PictureScaler& s, const uint16_t* frame, uint32_t* pixels, size_t pitch) {
    const ViewRect shown = s.shown;
    const uint32_t black = s.format.always_set;
    for (int32_t y = 0; y < s.height; ++y) {
        uint32_t* row = pixels + size_t(y) * pitch;
        if (y < shown.y || y >= shown.y + shown.height) {
            fill_row(row, 0, s.width, black);
            continue;
        }
        fill_row(row, 0, shown.x, black);
        fill_row(row, shown.x + shown.width, s.width, black);
    }
    scale_area(s, frame, pixels, pitch, shown);
}

void convert_pixels(const uint16_t* source, uint32_t* destination, size_t count, PixelFormat format) {
    size_t i = 0;
#if SCALER_SSE2
    if (vector_layout(format)) {
        const VectorFormat vector_format(format);
        for (; i + 8 <= count; i += 8) convert_eight(source + i, destination + i, vector_format);
    }
#endif
    for (; i < count; ++i) destination[i] = pixel_in_format(source[i], format);
}

uint32_t scaled_pixel_reference(const PictureScaler& s, const uint16_t* frame, int32_t x, int32_t y) {
    const ViewRect& shown = s.shown;
    if (x < shown.x || x >= shown.x + shown.width || y < shown.y || y >= shown.y + shown.height)
        return s.format.always_set;
    const ScalerTap column = s.columns[x], row = s.rows[y];
    auto at = [&](int32_t sx, int32_t sy) {
        return pixel_in_format(frame[size_t(sy) * FRAME_WIDTH + size_t(sx)], s.format);
    };
    auto across = [&](int32_t sy) {
        const uint32_t left = at(column.index, sy);
        return column.weight ? blend(left, at(column.index + 1, sy), uint32_t(column.weight)) : left;
    };
    const uint32_t upper = across(row.index);
    return row.weight ? blend(upper, across(row.index + 1), uint32_t(row.weight)) : upper;
}
