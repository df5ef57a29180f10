// The canvas's picture: rows compared and converted eight pixels at a time
// with WebAssembly SIMD where the build has it.
#include "web/canvas_picture.h"

#include <array>
#include <cstring>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace {

// RGB565 to little-endian R, G, B, A bytes, each field widened by repeating
// its top bits, as molvo-headless writes its screenshots.
constexpr uint32_t rgba_of(uint32_t p) {
    uint32_t r = ((p >> 8) & 0xF8) | (p >> 13);
    uint32_t g = ((p >> 3) & 0xFC) | ((p >> 9) & 0x03);
    uint32_t b = ((p << 3) & 0xF8) | ((p >> 2) & 0x07);
    return r | g << 8 | b << 16 | 0xFF000000u;
}

// Shifts and masks take each byte of a pixel on its own, so a pixel's
// RGBA is that of its high byte ORed with that of its low byte.
constexpr std::array<uint32_t, 256> rgba_of_byte(int shift) {
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) table[byte] = rgba_of(byte << shift);
    return table;
}
constexpr std::array<uint32_t, 256> rgba_of_high = rgba_of_byte(8), rgba_of_low = rgba_of_byte(0);
static_assert((rgba_of_high[0xA5] | rgba_of_low[0x3C]) == rgba_of(0xA53C));

// count pixels equal in a and b (the C library's memcmp goes byte by byte here).
bool same_pixels(const uint16_t* a, const uint16_t* b, int32_t count) {
    int32_t x = 0;
#ifdef __wasm_simd128__
    for (; x + 8 <= count; x += 8)
        if (wasm_v128_any_true(wasm_v128_xor(wasm_v128_load(a + x), wasm_v128_load(b + x)))) return false;
#else
    for (; x + 4 <= count; x += 4) {
        uint64_t p, q;
        std::memcpy(&p, a + x, 8);
        std::memcpy(&q, b + x, 8);
        if (p != q) return false;
    }
#endif
    for (; x < count; ++x)
        if (a[x] != b[x]) return false;
    return true;
}

// Converts count pixels of from into to and copies them into copy, in one
// pass: the C library's memcpy leaves WebAssembly for every large copy.
void convert(const uint16_t* from, uint16_t* copy, uint32_t* to, int32_t count) {
    int32_t x = 0;
#ifdef __wasm_simd128__
    // The same widening in 16-bit lanes: a field f of n bits times
    // 2^n + 1 holds f twice side by side, and the shift keeps its top 8
    // bits. Then red and green are paired with blue and alpha into 32-bit
    // pixels.
    const v128_t low5 = wasm_i16x8_splat(0x1F), low6 = wasm_i16x8_splat(0x3F);
    const v128_t times33 = wasm_i16x8_splat(33), times65 = wasm_i16x8_splat(65);
    const v128_t high_byte = wasm_i16x8_splat(int16_t(0xFF00)), alpha = high_byte;
    for (; x + 8 <= count; x += 8) {
        v128_t p = wasm_v128_load(from + x);
        wasm_v128_store(copy + x, p);
        v128_t r = wasm_u16x8_shr(wasm_i16x8_mul(wasm_u16x8_shr(p, 11), times33), 2);
        v128_t g = wasm_i16x8_mul(wasm_v128_and(wasm_u16x8_shr(p, 5), low6), times65);  // 12 bits: f f
        v128_t b = wasm_u16x8_shr(wasm_i16x8_mul(wasm_v128_and(p, low5), times33), 2);
        v128_t red_green = wasm_v128_or(r, wasm_v128_and(wasm_i16x8_shl(g, 4), high_byte));
        v128_t blue_alpha = wasm_v128_or(b, alpha);
        wasm_v128_store(to + x, wasm_i16x8_shuffle(red_green, blue_alpha, 0, 8, 1, 9, 2, 10, 3, 11));
        wasm_v128_store(to + x + 4, wasm_i16x8_shuffle(red_green, blue_alpha, 4, 12, 5, 13, 6, 14, 7, 15));
    }
#endif
    for (; x < count; ++x) {
        const uint16_t p = from[x];
        copy[x] = p;
        to[x] = rgba_of_high[p >> 8] | rgba_of_low[p & 0xFF];
    }
}

}  // namespace

FrameArea canvas_picture_update(CanvasPicture& picture, const uint16_t* frame, FrameArea rect) {
    int32_t first = -1, last = -1;
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        const int32_t at = y * FRAME_WIDTH + rect.x;
        if (picture.drawn && same_pixels(frame + at, picture.shown + at, rect.width)) continue;
        convert(frame + at, picture.shown + at, picture.rgba + at, rect.width);
        if (first < 0) first = y;
        last = y;
    }
    picture.drawn = true;
    if (first < 0) return FrameArea{rect.x, rect.y, rect.width, 0};
    return FrameArea{rect.x, first, rect.width, last - first + 1};
}
