// Cinepak frame decoding into an RGB565 surface.
//
// A frame is a 10-byte header (only the strip count at bytes 8-9 is used)
// and its strips; a strip is a 12-byte header (size, top, bottom) and its
// chunks; a chunk is a 16-bit id and a 16-bit size that includes its 4-byte
// header. All numbers are big-endian.
//
// Codebook entries are turned into ready RGB565 pixels (three table offsets
// per entry, reused for its four luminances) before the first vector chunk
// that may use them, and only those, so that painting a block is a few
// wide stores. The tables are static: no allocation per frame. Codebooks
// hold for the rest of the frame, never into the next one. Every read is
// checked against the end of its chunk, strip and frame; every write
// against the room the caller gives. Blocks of whole rows take a path
// without checks while the chunk's end is more than a step away.
#include "core/cinepak.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "core/byte_reader.h"

// The decoders a build holds. Every build has the one of 32-bit words,
// which the 32-bit builds without vector instructions (DOS, the 32-bit
// Windows build, the browser without SIMD) run and the others test. Builds
// with SSE2 (every 64-bit x86 one, and the browser's with SIMD) and the
// other 64-bit builds hold a wide one of their own, which converts
// codebooks and paints V4 rows with vector instructions, or else with
// tables and plain 64-bit words (MOLVO_PORTABLE asks for that too).
#if defined(__SSE2__) && !defined(MOLVO_PORTABLE)
#define CINEPAK_HAS_SSE2 1
#include <emmintrin.h>
#else
#define CINEPAK_HAS_SSE2 0
#endif
#if UINTPTR_MAX > 0xFFFFFFFFu
#define CINEPAK_64BIT 1
#else
#define CINEPAK_64BIT 0
#endif
#define CINEPAK_HAS_WIDE (CINEPAK_HAS_SSE2 || CINEPAK_64BIT)
// 64-bit x86 builds by GCC or Clang also compile the decoder for
// processors with AVX2, BMI and LZCNT, and pick it when the processor has
// them.
#if CINEPAK_HAS_SSE2 && CINEPAK_64BIT && defined(__GNUC__)
#define CINEPAK_AVX2 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define CINEPAK_AVX2 0
#endif

#if defined(__GNUC__)
#define CINEPAK_NOINLINE __attribute__((noinline))
#else
#define CINEPAK_NOINLINE
#endif

uint16_t red_table[COLOUR_TABLE_SIZE];
uint16_t green_table[COLOUR_TABLE_SIZE];
uint16_t blue_table[COLOUR_TABLE_SIZE];

void colour_tables_build() {
    cinepak_use_decoder(cinepak_best_decoder());
    for (int index = 0; index < COLOUR_TABLE_SIZE; ++index) {
        int v = index - 512;
        if (v <= 0) {
            red_table[index] = green_table[index] = blue_table[index] = 0;
        } else if (v <= 255) {
            red_table[index] = uint16_t((v & 0xF8) << 8);
            green_table[index] = uint16_t((v & 0xFC) << 3);
            blue_table[index] = uint16_t(v >> 3);
        } else {
            red_table[index] = 0xF800;
            green_table[index] = 0x07E0;
            blue_table[index] = 0x001F;
        }
    }
}

uint16_t cinepak_pixel(int32_t y, int32_t u, int32_t v) {
    return uint16_t(red_table[512 + y + 2 * v] | green_table[512 + y - (v + (u >> 1))] |
                    blue_table[512 + y + 2 * u]);
}

namespace {

// Each inclusion says what it may use: CINEPAK_SSE2 vector instructions,
// CINEPAK_WIDE_FLAGS a 64-bit word of flag bits, CINEPAK_BLEND blends
// (SSE4.1), CINEPAK_WORDS32 pairs of pixels in 32-bit words.
#define CINEPAK_SSE2 0
#define CINEPAK_WIDE_FLAGS 0
#define CINEPAK_BLEND 0
#define CINEPAK_WORDS32 1
namespace plain32 {
#include "core/cinepak_decoder.inc"
}  // namespace plain32
#undef CINEPAK_SSE2
#undef CINEPAK_WIDE_FLAGS
#undef CINEPAK_WORDS32

#if CINEPAK_HAS_WIDE
// 64-bit builds with SSE2 keep a chunk's flag bits in a 64-bit word.
#define CINEPAK_SSE2 CINEPAK_HAS_SSE2
#define CINEPAK_WIDE_FLAGS (CINEPAK_HAS_SSE2 && CINEPAK_64BIT)
#define CINEPAK_WORDS32 0
namespace wide {
#include "core/cinepak_decoder.inc"
}  // namespace wide
#undef CINEPAK_BLEND
#endif

#if CINEPAK_AVX2
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,lzcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,lzcnt")
#endif
#define CINEPAK_BLEND 1
namespace avx2 {
#include "core/cinepak_decoder.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The compilers' own test covers AVX2 (with the system's saving of its
// registers) and BMI; LZCNT is bit 5 of ECX in extended leaf 0x80000001.
// Asked once: the processor does not change.
bool processor_has_avx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        const bool lzcnt = __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 5)) != 0;
        return lzcnt && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2");
    }();
    return has;
}
#endif

using FrameDecoder = void (*)(uint16_t*, int32_t, int32_t, const uint8_t*, int32_t);
FrameDecoder frame_decoder = plain32::decode_frame;

}  // namespace

CinepakDecoder cinepak_best_decoder() {
#if CINEPAK_AVX2
    if (processor_has_avx2()) return CinepakDecoder::AVX2;
#endif
    return CINEPAK_HAS_WIDE ? CinepakDecoder::WIDE : CinepakDecoder::PLAIN32;
}

bool cinepak_use_decoder(CinepakDecoder decoder) {
    switch (decoder) {
        case CinepakDecoder::PLAIN32: frame_decoder = plain32::decode_frame; return true;
#if CINEPAK_HAS_WIDE
        case CinepakDecoder::WIDE: frame_decoder = wide::decode_frame; return true;
#endif
#if CINEPAK_AVX2
        case CinepakDecoder::AVX2:
            if (!processor_has_avx2()) return false;
            frame_decoder = avx2::decode_frame;
            return true;
#endif
        default: return false;
    }
}

void cinepak_decode_frame(uint16_t* surface, int32_t room_width, int32_t room_rows, const uint8_t* data,
                          int32_t size) {
    frame_decoder(surface, room_width, room_rows, data, size);
}
