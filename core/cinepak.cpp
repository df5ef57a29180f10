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

// x86 processors with SSE2 (every 64-bit one) convert codebooks and paint
// V4 rows with vector instructions; elsewhere (the 32-bit DOS and Windows
// builds, or any build with MOLVO_PORTABLE) tables and plain 64-bit words.
#if defined(__SSE2__) && !defined(MOLVO_PORTABLE)
#define CINEPAK_SSE2 1
#include <emmintrin.h>
#else
#define CINEPAK_SSE2 0
#endif
// 64-bit builds with SSE2 keep a chunk's flag bits in a 64-bit word.
#if CINEPAK_SSE2 && UINTPTR_MAX > 0xFFFFFFFFu
#define CINEPAK_WIDE_FLAGS 1
#else
#define CINEPAK_WIDE_FLAGS 0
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
// A V1 entry paints a whole 4x4 block, its top luminances in rows 0 and 1,
// the bottom ones in rows 2 and 3; it is kept as that block.
struct alignas(16) V1Pixels {
    uint16_t rows[4][4];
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
    // V1 first: a block's address is then its index times 32, with no
    // offset to add in the loops that pick V1 or V4 per block.
    V1Pixels v1[256];
    V4Pixels v4[256];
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
    const uint16_t top[4] = {p[0], p[0], p[1], p[1]}, bottom[4] = {p[2], p[2], p[3], p[3]};
    for (int r = 0; r < 4; ++r) std::memcpy(out.rows[r], r < 2 ? top : bottom, 8);
}

#if CINEPAK_SSE2
// The colour sums of two entries at once, eight 16-bit lanes each (the
// first entry's four, then the second's).
struct PairSums {
    __m128i red, green, blue;
};
inline PairSums entry_pair_sums(const uint8_t* first, const uint8_t* second) {
    uint32_t y0, y1;
    std::memcpy(&y0, first, 4);
    std::memcpy(&y1, second, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i y = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(y0)), _mm_cvtsi32_si128(int(y1))), zero);
    // The pair's 12 bytes as signed 16-bit lanes: u0 v0 are lanes 4 and 5 of
    // the first eight, u1 v1 lanes 2 and 3 of the next; each is spread to
    // the four lanes of its entry.
    uint32_t tail;
    std::memcpy(&tail, second + 2, 4);
    const __m128i bytes = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)),
                                             _mm_cvtsi32_si128(int(tail)));
    const __m128i low = _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
    const __m128i high = _mm_srai_epi16(_mm_unpackhi_epi8(bytes, bytes), 8);
    auto spread = [](__m128i first_lanes, __m128i second_lanes) {  // the high half of one, the low of the other
        return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(first_lanes), _mm_castsi128_pd(second_lanes), 1));
    };
    const __m128i u = spread(_mm_shufflehi_epi16(low, 0x00), _mm_shufflelo_epi16(high, 0xAA));
    const __m128i v = spread(_mm_shufflehi_epi16(low, 0x55), _mm_shufflelo_epi16(high, 0xFF));
    return PairSums{_mm_add_epi16(y, _mm_add_epi16(v, v)), _mm_sub_epi16(y, _mm_add_epi16(v, _mm_srai_epi16(u, 1))),
                    _mm_add_epi16(y, _mm_add_epi16(u, u))};
}

// The pixels of entries index .. index + 3, in two registers of eight
// lanes. Saturating the sums to 0..255 and packing gives what the colour
// tables hold for every sum in -512..511; the two pairs share the packs
// and the masks of the bytes.
struct QuadPixels {
    __m128i first, second;
};
inline QuadPixels entry_quad_pixels(const uint8_t* entry) {
    const PairSums a = entry_pair_sums(entry, entry + ENTRY_BYTES);
    const PairSums b = entry_pair_sums(entry + 2 * ENTRY_BYTES, entry + 3 * ENTRY_BYTES);
    const __m128i zero = _mm_setzero_si128();
    const __m128i red = _mm_and_si128(_mm_packus_epi16(a.red, b.red), _mm_set1_epi8(int8_t(0xF8)));
    const __m128i green = _mm_and_si128(_mm_packus_epi16(a.green, b.green), _mm_set1_epi8(int8_t(0xFC)));
    const __m128i blue = _mm_packus_epi16(a.blue, b.blue);
    // Red goes to the high byte of each lane, green and blue to the low one.
    auto compose = [](__m128i r, __m128i g, __m128i bl) {
        return _mm_or_si128(r, _mm_or_si128(_mm_slli_epi16(g, 3), _mm_srli_epi16(bl, 3)));
    };
    return QuadPixels{compose(_mm_unpacklo_epi8(zero, red), _mm_unpacklo_epi8(green, zero), _mm_unpacklo_epi8(blue, zero)),
                      compose(_mm_unpackhi_epi8(zero, red), _mm_unpackhi_epi8(green, zero), _mm_unpackhi_epi8(blue, zero))};
}

inline void convert_quad(V4Pixels* out, const uint8_t* entry) {
    const QuadPixels pixels = entry_quad_pixels(entry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels.first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), pixels.second);
}
// Two V1 blocks from one register of two entries' pixels.
inline void put_v1_pair(V1Pixels* out, __m128i pixels) {
    const __m128i first = _mm_unpacklo_epi16(pixels, pixels);  // top row, then bottom row
    const __m128i second = _mm_unpackhi_epi16(pixels, pixels);
    auto put = [](V1Pixels& block, __m128i rows) {
        _mm_store_si128(reinterpret_cast<__m128i*>(block.rows[0]), _mm_unpacklo_epi64(rows, rows));
        _mm_store_si128(reinterpret_cast<__m128i*>(block.rows[2]), _mm_unpackhi_epi64(rows, rows));
    };
    put(out[0], first);
    put(out[1], second);
}
inline void convert_quad(V1Pixels* out, const uint8_t* entry) {
    const QuadPixels pixels = entry_quad_pixels(entry);
    put_v1_pair(out, pixels.first);
    put_v1_pair(out + 2, pixels.second);
}
#else
template <typename Pixels>
inline void convert_quad(Pixels* out, const uint8_t* entry) {
    for (int k = 0; k < 4; ++k) convert(out[k], entry + k * ENTRY_BYTES);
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
        // Local copies: the stores into the book would make the compiler
        // load them again for every four entries.
        const uint8_t* const entries = source.entries;
        const int32_t count = source.count;
        int32_t index = 0;
        for (; index + 3 < count; index += 4) convert_quad(book + index, entries + index * ENTRY_BYTES);
        for (; index < count; ++index) convert(book[index], entries + index * ENTRY_BYTES);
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

// The four rows of one block's pixels, made from its codebook entries.
#if CINEPAK_SSE2
struct BlockRows {
    __m128i upper;  // rows 0 and 1
    __m128i lower;  // rows 2 and 3
};

// Two quadrants side by side make two rows of a block: interleaving their
// 32-bit pairs gives the top row in the low half, the bottom row in the high.
inline BlockRows v4_rows(const uint8_t* indices) {
    auto quad = [](uint8_t index) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(state.v4 + index)); };
    return BlockRows{_mm_unpacklo_epi32(quad(indices[0]), quad(indices[1])),
                     _mm_unpacklo_epi32(quad(indices[2]), quad(indices[3]))};
}
inline BlockRows v1_rows(uint8_t index) {
    const V1Pixels& block = state.v1[index];
    return BlockRows{_mm_load_si128(reinterpret_cast<const __m128i*>(block.rows[0])),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(block.rows[2]))};
}
inline void put_rows(uint16_t* at, const BlockRows& rows) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), rows.upper);
    _mm_storeh_pd(reinterpret_cast<double*>(at + VIDEO_PITCH), _mm_castsi128_pd(rows.upper));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 2 * VIDEO_PITCH), rows.lower);
    _mm_storeh_pd(reinterpret_cast<double*>(at + 3 * VIDEO_PITCH), _mm_castsi128_pd(rows.lower));
}
#if CINEPAK_WIDE_FLAGS
// Two blocks side by side: each row of both in one 16-byte store.
inline void put_row_pair(uint16_t* at, const BlockRows& left, const BlockRows& right) {
    auto put = [at](int row, __m128i pixels) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + row * VIDEO_PITCH), pixels);
    };
    put(0, _mm_unpacklo_epi64(left.upper, right.upper));
    put(1, _mm_unpackhi_epi64(left.upper, right.upper));
    put(2, _mm_unpacklo_epi64(left.lower, right.lower));
    put(3, _mm_unpackhi_epi64(left.lower, right.lower));
}
#endif
inline void copy_rows(uint16_t pixels[16], const BlockRows& rows) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), rows.upper);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 8), rows.lower);
}
#else
struct BlockRows {
    uint64_t row[4];
};

// A quadrant is one 8-byte word (top pair, bottom pair); a row of the block
// is a pair of two quadrants, put together in a register.
inline void quad_rows(const V4Pixels& left, const V4Pixels& right, uint64_t& top, uint64_t& bottom) {
    uint64_t l, r;
    std::memcpy(&l, &left, 8);
    std::memcpy(&r, &right, 8);
    if constexpr (std::endian::native == std::endian::little) {
        top = (l & 0xFFFFFFFFu) | (r << 32);
        bottom = (l >> 32) | (r & 0xFFFFFFFF00000000u);
    } else {
        top = (l & 0xFFFFFFFF00000000u) | (r >> 32);
        bottom = (l << 32) | (r & 0xFFFFFFFFu);
    }
}
inline BlockRows v4_rows(const uint8_t* indices) {
    BlockRows rows;
    quad_rows(state.v4[indices[0]], state.v4[indices[1]], rows.row[0], rows.row[1]);
    quad_rows(state.v4[indices[2]], state.v4[indices[3]], rows.row[2], rows.row[3]);
    return rows;
}
inline BlockRows v1_rows(uint8_t index) {
    BlockRows rows;
    std::memcpy(rows.row, state.v1[index].rows, 32);
    return rows;
}
inline void put_rows(uint16_t* at, const BlockRows& rows) {
    for (int r = 0; r < 4; ++r) std::memcpy(at + r * VIDEO_PITCH, &rows.row[r], 8);
}
inline void copy_rows(uint16_t pixels[16], const BlockRows& rows) { std::memcpy(pixels, rows.row, 32); }
#endif

#if !CINEPAK_WIDE_FLAGS
// A coded block whose bytes start at data: V4 (four indices) or V1 (one).
// data moves past it.
inline BlockRows coded_rows(const uint8_t*& data, bool is_v4) {
    if (is_v4) {
        const BlockRows rows = v4_rows(data);
        data += 4;
        return rows;
    }
    return v1_rows(*data++);
}
#endif

#if CINEPAK_WIDE_FLAGS
// The same where data holds at least 4 bytes, without a branch: both kinds
// are made and one is kept, as natural pictures mix V1 and V4 blocks too
// unpredictably for a branch.
// keep_v4 is all ones when is_v4, else all zeros.
inline BlockRows mixed_rows(const uint8_t*& data, bool is_v4, __m128i keep_v4) {
    const BlockRows v4 = v4_rows(data);
    const BlockRows v1 = v1_rows(data[0]);
    data += is_v4 ? 4 : 1;
    auto select = [keep_v4](__m128i a, __m128i b) {
        return _mm_or_si128(_mm_and_si128(keep_v4, a), _mm_andnot_si128(keep_v4, b));
    };
    return BlockRows{select(v4.upper, v1.upper), select(v4.lower, v1.lower)};
}
#endif

// A block at column x of the row: whole, or cut by the room.
inline void paint(const BlockRow& row, int32_t x, const BlockRows& rows) {
    if (row.fast) {
        put_rows(row.pixels + x, rows);
        return;
    }
    int32_t columns = row.columns - x;
    if (columns <= 0 || row.rows <= 0) return;
    if (columns > 4) columns = 4;
    uint16_t pixels[16];
    copy_rows(pixels, rows);
    for (int32_t r = 0; r < row.rows; ++r)
        std::memcpy(row.pixels + r * VIDEO_PITCH + x, pixels + 4 * r, size_t(columns) * 2);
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

// Blocks of a kind whose codebook the frame has not sent are not painted.
bool have_v4_book() { return state.v4_source.entries != nullptr; }
bool have_v1_book() { return state.v1_source.entries != nullptr; }

#if defined(__GNUC__)
#define CINEPAK_NOINLINE __attribute__((noinline))
#else
#define CINEPAK_NOINLINE
#endif

// The flag bits of a vector chunk, the next one the most significant.
// 64-bit builds keep a marker bit after the last unused one: the word is
// used up when only the marker is left, and a run of zeros stops at the
// marker by itself. The others (and the portable build that tests their
// path) count the unused bits of a 32-bit word.
#if CINEPAK_WIDE_FLAGS
struct FlagBits {
    static constexpr uint64_t MARKER_ONLY = uint64_t(1) << 63;
    uint64_t bits = MARKER_ONLY;

    bool used_up() const { return bits == MARKER_ONLY; }
    bool whole_word_of_ones() const { return bits == (~uint64_t(0) << 32 | uint64_t(1) << 31); }
    bool whole_word_of_zeros() const { return bits == uint64_t(1) << 31; }
    bool two_unused() const { return (bits << 2) != 0; }  // the marker is two places down or more
    void load(const uint8_t*& data) {
        bits = uint64_t(load_u32be(data)) << 32 | uint64_t(1) << 31;
        data += 4;
    }
    bool next() const { return bits >> 63; }
    // next() in every bit of a vector: the top bit spread over the upper
    // 32-bit lane, then that lane copied to all four.
    __m128i next_as_mask() const {
        return _mm_shuffle_epi32(_mm_srai_epi32(_mm_cvtsi64_si128(int64_t(bits)), 31), 0x55);
    }
    void drop(int32_t count) { bits <<= count; }  // count <= 32
    // The zeros before the next one bit or the marker. The marker keeps the
    // word from ever being zero; telling the compiler so spares the
    // instructions that a count of a zero word needs.
    int32_t zeros() const {
#if defined(__GNUC__)
        if (bits == 0) __builtin_unreachable();
#endif
        return std::countl_zero(bits);
    }
#else
struct FlagBits {
    uint32_t word = 0;
    int32_t unused = 0;

    bool used_up() const { return unused == 0; }
    bool whole_word_of_ones() const { return unused == 32 && word == ~uint32_t(0); }
    bool two_unused() const { return unused >= 2; }
    void load(const uint8_t*& data) {
        word = load_u32be(data);
        unused = 32;
        data += 4;
    }
    bool next() const { return word >> 31; }
    void drop(int32_t count) {  // count <= 32
        word = count < 32 ? word << count : 0;
        unused -= count;
    }
    // The unused zeros before the next one bit (all of them when none is left).
    int32_t zeros() const {
        const int32_t leading = word == 0 ? 32 : std::countl_zero(word);
        return leading < unused ? leading : unused;
    }
#endif
    bool take() {
        const bool bit = next();
        drop(1);
        return bit;
    }
};

#if CINEPAK_WIDE_FLAGS
// The rows of the next coded block, of the kind that the next flag bit
// says, which it uses up.
inline BlockRows take_mixed_rows(const uint8_t*& data, FlagBits& flags) {
    const __m128i keep_v4 = flags.next_as_mask();
    return mixed_rows(data, flags.take(), keep_v4);
}
#endif

// The fast paths read at most this much a step without checking: a flag
// word and two V4 blocks, or two flag words and one block.
constexpr int64_t STEP_BYTES = 12;

// Blocks of a whole row of an intra chunk while the chunk's end is not
// near, two a step while the word holds their flags. Returns how many
// blocks it painted.
#if CINEPAK_WIDE_FLAGS
// count blocks all of one kind, two a step; block and data move past them.
template <bool V4>
void uniform_blocks(uint16_t*& block, int32_t count, const uint8_t*& data) {
    constexpr int32_t bytes = V4 ? 4 : 1;
    auto rows = [](const uint8_t* at) { return V4 ? v4_rows(at) : v1_rows(*at); };
    int32_t k = 0;
    for (; k + 2 <= count; k += 2, block += 8, data += 2 * bytes) put_row_pair(block, rows(data), rows(data + bytes));
    if (k < count) {
        put_rows(block, rows(data));
        block += 4;
        data += bytes;
    }
}

int32_t intra_row(uint16_t* block, int32_t left, const uint8_t*& data, const uint8_t* end, FlagBits& flags) {
    const uint8_t* const last_step = end - data >= STEP_BYTES ? end - STEP_BYTES : data;
    int32_t remaining = left;
    while (remaining > 0 && data < last_step) {
        if (flags.used_up()) {
            flags.load(data);
            // A word of one kind (or the rest of the row): 32 V4 blocks, as
            // pictures coded all over send them, or 32 V1 blocks, as plain
            // areas do. No choice to make per block.
            const int32_t count = remaining < 32 ? remaining : 32;
            if (flags.whole_word_of_ones() && end - data >= 4 * 32) {
                uniform_blocks<true>(block, count, data);
                flags.drop(count);
                remaining -= count;
                continue;
            }
            if (flags.whole_word_of_zeros() && end - data >= 32) {
                uniform_blocks<false>(block, count, data);
                flags.drop(count);
                remaining -= count;
                continue;
            }
        }
        if (flags.two_unused() && remaining >= 2) {
            const BlockRows left_rows = take_mixed_rows(data, flags);
            const BlockRows right_rows = take_mixed_rows(data, flags);
            put_row_pair(block, left_rows, right_rows);
            block += 8;
            remaining -= 2;
        } else {
            put_rows(block, take_mixed_rows(data, flags));
            block += 4;
            --remaining;
        }
    }
    return left - remaining;
}
#else
int32_t intra_row(uint16_t* block, int32_t left, const uint8_t*& data, const uint8_t* end, FlagBits& flags) {
    const uint8_t* const last_step = end - data >= STEP_BYTES ? end - STEP_BYTES : data;
    int32_t remaining = left;
    while (remaining > 0 && data < last_step) {
        if (flags.used_up()) flags.load(data);
        put_rows(block, coded_rows(data, flags.take()));
        block += 4;
        --remaining;
    }
    return left - remaining;
}
#endif

// One coded block near the end of its chunk: V4 (four indices) or V1
// (one), painted when the frame has sent its codebook. Returns 1, or 0 when
// the chunk ends inside the block.
inline int32_t coded_block(const BlockRow& row, int32_t x, const uint8_t*& data, const uint8_t* end, bool is_v4,
                           bool v4, bool v1) {
    if (is_v4) {
        if (end - data < 4) return 0;
        if (v4) paint(row, x, v4_rows(data));
        data += 4;
    } else {
        if (data >= end) return 0;
        if (v1) paint(row, x, v1_rows(*data));
        ++data;
    }
    return 1;
}

// Flag words of 32 bits, one per 32 blocks: 1 a V4 block (four indices),
// 0 a V1 block (one index). What is left of a word when the strip's blocks
// are complete is dropped.
CINEPAK_NOINLINE void decode_intra(StripCursor& cursor, const uint8_t* data, const uint8_t* end) {
    const bool v4 = have_v4_book(), v1 = have_v1_book();
    FlagBits flags;
    walk_blocks(cursor, [&](int32_t x, const BlockRow& row, int32_t left) -> int32_t {
        if (row.fast && v4 && v1) {
            const int32_t done = intra_row(row.pixels + x, left, data, end, flags);
            if (done > 0) return done;
        }
        if (flags.used_up()) {
            if (end - data < 4) return 0;
            flags.load(data);
        }
        return coded_block(row, x, data, end, flags.take(), v4, v1);
    });
}

// Blocks of a whole row of an inter chunk while the chunk's end is not
// near; returns how many blocks it painted or skipped.
#if CINEPAK_WIDE_FLAGS
// Each step skips the run of blocks before the next coded one (often none)
// and paints that one: whether a block is skipped, which natural pictures
// mix unpredictably, costs no branch of its own.
int32_t inter_row(uint16_t* block, int32_t left, const uint8_t*& data, const uint8_t* end, FlagBits& flags) {
    // Counts as wide as a pointer: a skip run moves the block pointer
    // without widening its length first.
    ptrdiff_t remaining = left;
    const uint8_t* const last_step = end - data >= STEP_BYTES ? end - STEP_BYTES : data;
    while (remaining > 0 && data < last_step) {
        if (flags.used_up()) {
            flags.load(data);
            if (flags.whole_word_of_ones() && remaining >= 16 && end - data >= 4 * 16) {
                // 16 V4 blocks, as pictures coded all over send them.
                uniform_blocks<true>(block, 16, data);
                flags.drop(32);
                remaining -= 16;
                continue;
            }
        }
        ptrdiff_t run = flags.zeros();
        if (run > remaining) run = remaining;
        flags.drop(int32_t(run));
        block += 4 * run;
        remaining -= run;
        if (flags.used_up() || remaining == 0) continue;
        flags.drop(1);  // the bit that codes the block
        if (flags.used_up()) flags.load(data);
        put_rows(block, take_mixed_rows(data, flags));
        block += 4;
        --remaining;
    }
    return int32_t(left - remaining);
}
#else
// Skip runs and coded blocks each take a branch: cheaper without the 64-bit
// flag word.
int32_t inter_row(uint16_t* block, int32_t left, const uint8_t*& data, const uint8_t* end, FlagBits& flags) {
    const uint8_t* const last_step = end - data >= STEP_BYTES ? end - STEP_BYTES : data;
    int32_t remaining = left;
    while (remaining > 0 && data < last_step) {
        if (flags.used_up()) flags.load(data);
        if (!flags.next()) {
            int32_t run = flags.zeros();
            if (run > remaining) run = remaining;
            flags.drop(run);
            block += 4 * run;
            remaining -= run;
            continue;
        }
        flags.drop(1);  // the bit that codes the block
        if (flags.used_up()) flags.load(data);
        put_rows(block, coded_rows(data, flags.take()));
        block += 4;
        --remaining;
    }
    return left - remaining;
}
#endif

// Flag bits read one at a time, a new word whenever the last is used up
// (also between the two bits of one block): 0 skips a block, 1 codes it,
// and then 1 makes it V4 and 0 V1. The chunk ends where its data does.
CINEPAK_NOINLINE void decode_inter(StripCursor& cursor, const uint8_t* data, const uint8_t* end) {
    const bool v4 = have_v4_book(), v1 = have_v1_book();
    FlagBits flags;
    walk_blocks(cursor, [&](int32_t x, const BlockRow& row, int32_t left) -> int32_t {
        if (row.fast && v4 && v1) {
            const int32_t done = inter_row(row.pixels + x, left, data, end, flags);
            if (done > 0) return done;
        }
        if (data >= end) return 0;
        if (flags.used_up()) {
            if (end - data < 4) return 0;
            flags.load(data);
        }
        if (!flags.next()) {
            // A run of skipped blocks: the word's leading zeros, within the
            // row. Every block needs data left in the chunk, so with the
            // chunk used up only this one is skipped.
            int32_t run = flags.zeros();
            if (run > left) run = left;
            if (data >= end) run = 1;
            flags.drop(run);
            return run;
        }
        flags.drop(1);
        if (flags.used_up()) {
            if (end - data < 4) return 0;
            flags.load(data);
        }
        return coded_block(row, x, data, end, flags.take(), v4, v1);
    });
}

// count V1 blocks from block on, one index byte each; data moves past them.
inline void v1_blocks(uint16_t* block, int32_t count, const uint8_t*& data) {
#if CINEPAK_WIDE_FLAGS
    uniform_blocks<false>(block, count, data);
#else
    for (int32_t k = 0; k < count; ++k, block += 4) put_rows(block, v1_rows(*data++));
#endif
}

// One V1 index per block; whole rows at once while the chunk holds them.
CINEPAK_NOINLINE void decode_v1_only(StripCursor& cursor, const uint8_t* data, const uint8_t* end) {
    const bool v1 = have_v1_book();
    walk_blocks(cursor, [&](int32_t x, const BlockRow& row, int32_t left) -> int32_t {
        if (row.fast && v1 && end - data >= left) {
            v1_blocks(row.pixels + x, left, data);
            return left;
        }
        if (data >= end) return 0;
        if (v1) paint(row, x, v1_rows(*data));
        ++data;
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
