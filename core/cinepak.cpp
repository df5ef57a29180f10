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
// wide stores. The tables are static: no allocation per frame. Codebooks hold for the rest of the frame, never
// into the next one. Every read is checked against the end of its chunk,
// strip and frame; every write against the room the caller gives. Whole
// rows of blocks that cannot run out of data take a path without checks.
#include "core/cinepak.h"

#include <bit>
#include <cstring>

#include "core/byte_reader.h"

// x86 processors with SSE2 (every 64-bit one) convert codebooks and paint
// V4 rows with vector instructions; elsewhere (the 32-bit DOS and Windows
// builds, or any build with MOLVO_PORTABLE) tables and plain 64-bit words.
#if defined(__SSE2__) && !defined(MOLVO_PORTABLE)
#define CINEPAK_SSE2 1
#include <emmintrin.h>
#else
#define CINEPAK_SSE2 0
#endif

uint16_t red_table[COLOUR_TABLE_SIZE];
uint16_t green_table[COLOUR_TABLE_SIZE];
uint16_t blue_table[COLOUR_TABLE_SIZE];

void colour_tables_build() {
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

constexpr uint16_t CHUNK_V4_CODEBOOK = 0x2000;
constexpr uint16_t CHUNK_V1_CODEBOOK = 0x2200;
constexpr uint16_t CHUNK_INTRA = 0x3000;
constexpr uint16_t CHUNK_INTER = 0x3100;
constexpr uint16_t CHUNK_V1_ONLY = 0x3200;
constexpr int FRAME_HEADER = 10;
constexpr int STRIP_HEADER = 12;
constexpr int CHUNK_HEADER = 4;
constexpr int ENTRY_BYTES = 6;

// A V4 entry paints one 2x2 quadrant: top pair and bottom pair.
struct alignas(8) V4Pixels {
    uint16_t top[2];
    uint16_t bottom[2];
};
// A V1 entry paints a whole 4x4 block: rows 0-1 are top, rows 2-3 bottom.
struct V1Pixels {
    uint16_t top[4];
    uint16_t bottom[4];
};

// A codebook as its chunk sent it. Its entries are turned into pixels only
// when a vector chunk may use them: a frame that codes few blocks converts
// few entries.
struct Codebook {
    const uint8_t* entries = nullptr;  // the chunk's payload; none yet in this frame
    int32_t count = 0;                 // entries the payload holds
    uint32_t ready[8] = {};            // entries converted (those past count are black)
    bool untouched = true;             // none converted yet
};

struct CinepakState {
    V4Pixels v4[256];
    V1Pixels v1[256];
    Codebook v4_source;
    Codebook v1_source;
};

CinepakState state;

// The four pixels of one 6-byte entry: three table offsets, reused for its
// four luminances.
inline void entry_pixels(const uint8_t* e, uint16_t p[4]) {
    const int32_t u = int8_t(e[4]), v = int8_t(e[5]);
    const uint16_t* red = red_table + 512 + 2 * v;
    const uint16_t* green = green_table + 512 - (v + (u >> 1));
    const uint16_t* blue = blue_table + 512 + 2 * u;
    for (int k = 0; k < 4; ++k) p[k] = uint16_t(red[e[k]] | green[e[k]] | blue[e[k]]);
}

inline void convert(V4Pixels& out, const uint8_t* entry) {
    uint16_t p[4];
    entry_pixels(entry, p);
    out = V4Pixels{{p[0], p[1]}, {p[2], p[3]}};
}
inline void convert(V1Pixels& out, const uint8_t* entry) {
    uint16_t p[4];
    entry_pixels(entry, p);
    out = V1Pixels{{p[0], p[0], p[1], p[1]}, {p[2], p[2], p[3], p[3]}};
}

#if CINEPAK_SSE2
// The pixels of two entries at once, eight 16-bit lanes (the first entry's
// four, then the second's). Saturating the three sums to 0..255 and packing
// gives what the colour tables hold for every sum in -512..511.
inline __m128i entry_pair_pixels(const uint8_t* first, const uint8_t* second) {
    uint32_t y0, y1;
    std::memcpy(&y0, first, 4);
    std::memcpy(&y1, second, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i y = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(y0)), _mm_cvtsi32_si128(int(y1))), zero);
    auto chroma = [](const uint8_t* e) { return int(uint32_t(uint16_t(int8_t(e[4]))) | uint32_t(int8_t(e[5])) << 16); };
    // Lanes u0 v0 . . u1 v1 . . spread to four lanes each.
    const __m128i uv = _mm_set_epi32(0, chroma(second), 0, chroma(first));
    const __m128i u = _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, 0x00), 0x00);
    const __m128i v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, 0x55), 0x55);
    const __m128i r = _mm_add_epi16(y, _mm_add_epi16(v, v));
    const __m128i g = _mm_sub_epi16(y, _mm_add_epi16(v, _mm_srai_epi16(u, 1)));
    const __m128i b = _mm_add_epi16(y, _mm_add_epi16(u, u));
    const __m128i rg = _mm_packus_epi16(r, g);  // r in the low 8 bytes, g in the high
    const __m128i bb = _mm_packus_epi16(b, b);
    const __m128i red = _mm_and_si128(_mm_unpacklo_epi8(zero, rg), _mm_set1_epi16(int16_t(0xF800)));
    const __m128i green = _mm_and_si128(_mm_slli_epi16(_mm_unpackhi_epi8(rg, zero), 3), _mm_set1_epi16(0x07E0));
    const __m128i blue = _mm_srli_epi16(_mm_unpacklo_epi8(bb, zero), 3);
    return _mm_or_si128(red, _mm_or_si128(green, blue));
}

// Entries index and index + 1.
inline void convert_pair(V4Pixels* out, const uint8_t* entry) {
    const __m128i pixels = entry_pair_pixels(entry, entry + ENTRY_BYTES);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels);
}
inline void convert_pair(V1Pixels* out, const uint8_t* entry) {
    const __m128i pixels = entry_pair_pixels(entry, entry + ENTRY_BYTES);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(pixels, pixels));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1), _mm_unpackhi_epi16(pixels, pixels));
}
#else
template <typename Pixels>
inline void convert_pair(Pixels* out, const uint8_t* entry) {
    convert(out[0], entry);
    convert(out[1], entry + ENTRY_BYTES);
}
#endif

// A codebook chunk: nothing is converted yet; indices past its entries paint black.
template <typename Pixels>
void set_codebook(Codebook& source, Pixels* book, const uint8_t* payload, int32_t length) {
    source.entries = payload;
    source.untouched = true;
    source.count = length / ENTRY_BYTES > 256 ? 256 : length / ENTRY_BYTES;
    std::memset(static_cast<void*>(book + source.count), 0, sizeof(Pixels) * size_t(256 - source.count));
    for (int w = 0; w < 8; ++w) {
        const int32_t first = w * 32;  // entries first..first+31 in this word
        const int32_t held = source.count - first;
        source.ready[w] = held >= 32 ? 0 : held <= 0 ? ~uint32_t(0) : ~uint32_t(0) << held;
    }
}

// Converts every entry that is not ready yet, or (wanted) those of them
// whose bits are set. The bit sets are 32-bit words: the 32-bit builds have
// no 64-bit bit scans.
template <typename Pixels>
void convert_entries(Codebook& source, Pixels* book, const uint32_t* wanted) {
    if (source.entries == nullptr) return;
    if (wanted == nullptr && source.untouched) {
        source.untouched = false;
        int32_t index = 0;
        for (; index + 1 < source.count; index += 2) convert_pair(book + index, source.entries + index * ENTRY_BYTES);
        if (index < source.count) convert(book[index], source.entries + index * ENTRY_BYTES);
        for (uint32_t& word : source.ready) word = ~uint32_t(0);
        return;
    }
    source.untouched = false;
    for (int w = 0; w < 8; ++w) {
        uint32_t missing = (wanted ? wanted[w] : ~uint32_t(0)) & ~source.ready[w];
        source.ready[w] |= missing;
        while (missing) {
            const int32_t index = w * 32 + std::countr_zero(missing);
            missing &= missing - 1;
            convert(book[index], source.entries + index * ENTRY_BYTES);
        }
    }
}

// Before a vector chunk: a chunk shorter than the codebooks can name only
// the entries among its byte values, and only those are converted. A longer
// one converts every entry not ready yet: it will use most of them.
void prepare_codebooks(const uint8_t* data, const uint8_t* end) {
    if (end - data >= int64_t(state.v4_source.count) + state.v1_source.count) {
        convert_entries(state.v4_source, state.v4, nullptr);
        convert_entries(state.v1_source, state.v1, nullptr);
        return;
    }
    uint32_t wanted[8] = {};
    for (const uint8_t* p = data; p < end; ++p) wanted[*p >> 5] |= uint32_t(1) << (*p & 31);
    convert_entries(state.v4_source, state.v4, wanted);
    convert_entries(state.v1_source, state.v1, wanted);
}

// Where the blocks of one strip go. The block position belongs to the
// strip: a second vector chunk in the same strip goes on where the first
// one stopped.
struct StripCursor {
    uint16_t* surface;
    int32_t room_width, room_rows;
    int32_t x, y, end;
    bool complete;
};

// One row of blocks on the surface: painted whole (fast), or cut by the
// room to columns x rows pixels (rows 0: not painted at all).
struct BlockRow {
    uint16_t* pixels = nullptr;
    int32_t columns = 0;
    int32_t rows = 0;
    bool fast = false;
};

inline BlockRow block_row(const StripCursor& cursor) {
    BlockRow row;
    if (cursor.y < 0 || cursor.y >= cursor.room_rows || cursor.room_width <= 0) return row;
    row.pixels = cursor.surface + cursor.y * VIDEO_PITCH;
    row.columns = cursor.room_width;
    row.rows = cursor.room_rows - cursor.y < 4 ? cursor.room_rows - cursor.y : 4;
    row.fast = row.rows == 4 && cursor.room_width >= VIDEO_WIDTH;
    return row;
}

// block: 16 pixels, row by row, painted at column x of the row, cut by the room.
void paint_clipped(const BlockRow& row, int32_t x, const uint16_t* block) {
    int32_t columns = row.columns - x;
    if (columns <= 0) return;
    if (columns > 4) columns = 4;
    for (int32_t r = 0; r < row.rows; ++r)
        std::memcpy(row.pixels + r * VIDEO_PITCH + x, block + 4 * r, size_t(columns) * 2);
}

// A whole block at block (no checks).
inline void put_v1(uint16_t* block, const V1Pixels& p) {
    std::memcpy(block, p.top, 8);
    std::memcpy(block + VIDEO_PITCH, p.top, 8);
    std::memcpy(block + 2 * VIDEO_PITCH, p.bottom, 8);
    std::memcpy(block + 3 * VIDEO_PITCH, p.bottom, 8);
}

#if CINEPAK_SSE2
// Two entries side by side make two rows of a block: interleaving their
// 32-bit pairs gives the top row in the low half, the bottom row in the high.
inline void put_v4_rows(uint16_t* at, const V4Pixels& left, const V4Pixels& right) {
    const __m128i l = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&left));
    const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&right));
    const __m128i rows = _mm_unpacklo_epi32(l, r);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), rows);
    _mm_storeh_pd(reinterpret_cast<double*>(at + VIDEO_PITCH), _mm_castsi128_pd(rows));
}
#else
// An entry is one 8-byte word (top pair, bottom pair); a row of the block
// is a pair of two entries, put together in a register.
inline void put_v4_rows(uint16_t* at, const V4Pixels& left, const V4Pixels& right) {
    uint64_t l, r, top, bottom;
    std::memcpy(&l, &left, 8);
    std::memcpy(&r, &right, 8);
    if constexpr (std::endian::native == std::endian::little) {
        top = (l & 0xFFFFFFFFu) | (r << 32);
        bottom = (l >> 32) | (r & 0xFFFFFFFF00000000u);
    } else {
        top = (l & 0xFFFFFFFF00000000u) | (r >> 32);
        bottom = (l << 32) | (r & 0xFFFFFFFFu);
    }
    std::memcpy(at, &top, 8);
    std::memcpy(at + VIDEO_PITCH, &bottom, 8);
}
#endif

inline void put_v4(uint16_t* block, const V4Pixels* book, const uint8_t* indices) {
    put_v4_rows(block, book[indices[0]], book[indices[1]]);
    put_v4_rows(block + 2 * VIDEO_PITCH, book[indices[2]], book[indices[3]]);
}

inline void paint_v1(const BlockRow& row, int32_t x, const V1Pixels* book, uint8_t index) {
    if (book == nullptr) return;
    const V1Pixels& p = book[index];
    if (row.fast) {
        put_v1(row.pixels + x, p);
    } else if (row.rows > 0) {
        uint16_t pixels[16];
        for (int r = 0; r < 4; ++r) std::memcpy(pixels + 4 * r, r < 2 ? p.top : p.bottom, 8);
        paint_clipped(row, x, pixels);
    }
}

inline void paint_v4(const BlockRow& row, int32_t x, const V4Pixels* book, const uint8_t* indices) {
    if (book == nullptr) return;
    if (row.fast) {
        put_v4(row.pixels + x, book, indices);
    } else if (row.rows > 0) {
        const V4Pixels& a = book[indices[0]];
        const V4Pixels& b = book[indices[1]];
        const V4Pixels& c = book[indices[2]];
        const V4Pixels& d = book[indices[3]];
        uint16_t pixels[16];
        const V4Pixels* quad[4] = {&a, &b, &c, &d};
        for (int q = 0; q < 4; ++q) {
            uint16_t* at = pixels + (q >> 1) * 8 + (q & 1) * 2;
            std::memcpy(at, quad[q]->top, 4);
            std::memcpy(at + 4, quad[q]->bottom, 4);
        }
        paint_clipped(row, x, pixels);
    }
}

// Runs blocks(x, row, left) for the blocks of the strip from the cursor
// on; it handles one block or more (at most left, the blocks left in the
// row) and returns how many, or 0 when its chunk has ended.
template <typename Blocks>
void walk_blocks(StripCursor& cursor, Blocks blocks) {
    int32_t x = cursor.x;
    while (!cursor.complete) {
        BlockRow row = block_row(cursor);
        while (x < VIDEO_WIDTH) {
            int32_t done = blocks(x, row, (VIDEO_WIDTH - x) / 4);
            if (done == 0) {
                cursor.x = x;
                return;
            }
            x += 4 * done;
        }
        x = 0;
        cursor.y += 4;
        if (cursor.y == cursor.end) cursor.complete = true;
    }
    cursor.x = x;
}

const V4Pixels* v4_book() { return state.v4_source.entries ? state.v4 : nullptr; }
const V1Pixels* v1_book() { return state.v1_source.entries ? state.v1 : nullptr; }

#if defined(__GNUC__)
#define CINEPAK_NOINLINE __attribute__((noinline))
#else
#define CINEPAK_NOINLINE
#endif

// Flag words of 32 bits, one per 32 blocks: 1 a V4 block (four indices),
// 0 a V1 block (one index). What is left of a word when the strip's blocks
// are complete is dropped.
CINEPAK_NOINLINE void decode_intra(StripCursor& cursor, const uint8_t* data, const uint8_t* end) {
    const V4Pixels* v4 = v4_book();
    const V1Pixels* v1 = v1_book();
    uint32_t flags = 0;
    int bits = 0;
    walk_blocks(cursor, [&](int32_t x, const BlockRow& row, int32_t left) -> int32_t {
        // The rest of a whole row, when even all-V4 blocks cannot run out of data.
        if (row.fast && v4 && v1 && end - data >= left * 4 + (left / 32 + 2) * 4) {
            uint16_t* block = row.pixels + x;
            for (int32_t i = 0; i < left;) {
                if (bits == 0) {
                    flags = load_u32be(data);
                    data += 4;
                    bits = 32;
                }
                // The blocks of this word, without counting bits one by one.
                const int32_t n = bits < left - i ? bits : left - i;
                for (int32_t k = 0; k < n; ++k, block += 4) {
                    if (flags & 0x80000000u) {
                        put_v4(block, v4, data);
                        data += 4;
                    } else {
                        put_v1(block, v1[*data++]);
                    }
                    flags <<= 1;
                }
                bits -= n;
                i += n;
            }
            return left;
        }
        if (bits == 0) {
            if (end - data < 4) return 0;
            flags = load_u32be(data);
            data += 4;
            bits = 32;
        }
        bool is_v4 = flags & 0x80000000u;
        flags <<= 1;
        --bits;
        if (is_v4) {
            if (end - data < 4) return 0;
            paint_v4(row, x, v4, data);
            data += 4;
        } else {
            if (data >= end) return 0;
            paint_v1(row, x, v1, *data++);
        }
        return 1;
    });
}

// Flag bits read one at a time, a new word whenever the last is used up
// (also between the two bits of one block): 0 skips a block, 1 codes it,
// and then 1 makes it V4 and 0 V1. The chunk ends where its data does.
CINEPAK_NOINLINE void decode_inter(StripCursor& cursor, const uint8_t* data, const uint8_t* end) {
    const V4Pixels* v4 = v4_book();
    const V1Pixels* v1 = v1_book();
    uint32_t flags = 0;
    int bits = 0;  // unused bits left in flags
    walk_blocks(cursor, [&](int32_t x, const BlockRow& row, int32_t left) -> int32_t {
        // The rest of a whole row, when even all-V4 blocks cannot run out of data.
        if (row.fast && v4 && v1 && end - data >= left * 4 + (left / 16 + 2) * 4) {
            uint16_t* block = row.pixels + x;
            for (int32_t i = 0; i < left;) {
                if (bits == 0) {
                    flags = load_u32be(data);
                    data += 4;
                    bits = 32;
                }
                if (!(flags & 0x80000000u)) {
                    int32_t run = std::countl_zero(flags);
                    if (run > bits) run = bits;
                    if (run > left - i) run = left - i;
                    flags = run == 32 ? 0 : flags << run;
                    bits -= run;
                    i += run;
                    block += 4 * run;
                    continue;
                }
                flags <<= 1;
                if (--bits == 0) {
                    flags = load_u32be(data);
                    data += 4;
                    bits = 32;
                }
                bool is_v4 = flags & 0x80000000u;
                flags <<= 1;
                --bits;
                if (is_v4) {
                    put_v4(block, v4, data);
                    data += 4;
                } else {
                    put_v1(block, v1[*data++]);
                }
                ++i;
                block += 4;
            }
            return left;
        }
        if (data >= end) return 0;
        if (bits == 0) {
            if (end - data < 4) return 0;
            flags = load_u32be(data);
            data += 4;
            bits = 32;
        }
        if (!(flags & 0x80000000u)) {
            // A run of skipped blocks: the word's leading zeros, within the
            // row. Every block needs data left in the chunk, so with the
            // chunk used up only this one is skipped.
            int32_t run = std::countl_zero(flags);
            if (run > bits) run = bits;
            if (run > left) run = left;
            if (data >= end) run = 1;
            flags = run == 32 ? 0 : flags << run;
            bits -= run;
            return run;
        }
        flags <<= 1;
        if (--bits == 0) {
            if (end - data < 4) return 0;
            flags = load_u32be(data);
            data += 4;
            bits = 32;
        }
        bool is_v4 = flags & 0x80000000u;
        flags <<= 1;
        --bits;
        if (is_v4) {
            if (end - data < 4) return 0;
            paint_v4(row, x, v4, data);
            data += 4;
        } else {
            if (data >= end) return 0;
            paint_v1(row, x, v1, *data++);
        }
        return 1;
    });
}

// One V1 index per block.
CINEPAK_NOINLINE void decode_v1_only(StripCursor& cursor, const uint8_t* data, const uint8_t* end) {
    const V1Pixels* v1 = v1_book();
    walk_blocks(cursor, [&](int32_t x, const BlockRow& row, int32_t) -> int32_t {
        if (data >= end) return 0;
        paint_v1(row, x, v1, *data++);
        return 1;
    });
}

}  // namespace

void cinepak_decode_frame(uint16_t* surface, int32_t room_width, int32_t room_rows,
                          const uint8_t* data, int32_t size) {
    state.v4_source = Codebook{};
    state.v1_source = Codebook{};
    if (data == nullptr || size < FRAME_HEADER) return;
    const uint8_t* frame_end = data + size;
    uint32_t strips = load_u16be(data + 8);
    const uint8_t* strip = data + FRAME_HEADER;
    int32_t previous_bottom = 0;

    for (uint32_t s = 0; s < strips; ++s) {
        if (frame_end - strip < STRIP_HEADER) return;
        uint32_t strip_size = load_u16be(strip + 2);
        int32_t top = int32_t(load_u16be(strip + 4));
        int32_t bottom = int32_t(load_u16be(strip + 8));
        if (top == 0) {
            top = previous_bottom;
            bottom = previous_bottom + bottom;
        }
        previous_bottom = bottom;
        if (strip_size < uint32_t(STRIP_HEADER)) return;  // the walk cannot go on
        const uint8_t* strip_end =
            frame_end - strip < int64_t(strip_size) ? frame_end : strip + strip_size;

        StripCursor cursor{surface, room_width, room_rows, 0, top, bottom, false};
        const uint8_t* chunk = strip + STRIP_HEADER;
        while (strip_end - chunk >= CHUNK_HEADER) {
            uint32_t id = load_u16be(chunk);
            uint32_t chunk_size = load_u16be(chunk + 2);
            if (chunk_size < uint32_t(CHUNK_HEADER)) break;
            const uint8_t* payload = chunk + CHUNK_HEADER;
            const uint8_t* chunk_end =
                strip_end - chunk < int64_t(chunk_size) ? strip_end : chunk + chunk_size;
            int32_t length = int32_t(chunk_end - payload);
            switch (id) {
                case CHUNK_V4_CODEBOOK: set_codebook(state.v4_source, state.v4, payload, length); break;
                case CHUNK_V1_CODEBOOK: set_codebook(state.v1_source, state.v1, payload, length); break;
                case CHUNK_INTRA:
                    prepare_codebooks(payload, chunk_end);
                    decode_intra(cursor, payload, chunk_end);
                    break;
                case CHUNK_INTER:
                    prepare_codebooks(payload, chunk_end);
                    decode_inter(cursor, payload, chunk_end);
                    break;
                case CHUNK_V1_ONLY:
                    prepare_codebooks(payload, chunk_end);
                    decode_v1_only(cursor, payload, chunk_end);
                    break;
                default: break;  // partial and greyscale codebooks are not used
            }
            chunk = chunk_end;
        }
        strip = strip_end;
    }
}
