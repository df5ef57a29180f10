// The Cinepak decoder on frames built in code: colour conversion, block
// layout, strips, inter-frame skips, codebook lifetime, and damaged frames.
#include "core/cinepak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/fixtures_video.h"

namespace {

constexpr uint16_t MARK = 0x1234;  // what the surface holds before a frame
constexpr int ROOM_WIDTH = 640 - 33, ROOM_ROWS = 480 - 32;

// A 640x480 surface with the video origin at (33, 32), as in the game.
struct Surface {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(640 * 480, MARK);
    uint16_t* origin() { return pixels.data() + 32 * 640 + 33; }
    uint16_t at(int x, int y) const { return pixels[size_t(y + 32) * 640 + size_t(x + 33)]; }
    // Decodes from an exactly sized copy, so that any read past the end is caught.
    void decode(const std::vector<uint8_t>& frame, int room_width = ROOM_WIDTH, int room_rows = ROOM_ROWS) {
        std::vector<uint8_t> exact(frame);
        cinepak_decode_frame(origin(), room_width, room_rows, exact.data(), int32_t(exact.size()));
    }
    // Every surface pixel outside the room is still MARK.
    bool untouched_outside(int room_width, int room_rows) const {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                bool inside = x >= 33 && y >= 32 && x < 33 + room_width && y < 32 + room_rows;
                if (!inside && pixels[size_t(y) * 640 + x] != MARK) return false;
            }
        return true;
    }
    int count(uint16_t value) const {
        int n = 0;
        for (uint16_t p : pixels) n += p == value;
        return n;
    }
};

// Every test runs on each decoder the build holds and this processor runs:
// the one of 32-bit words, the wide one and, where this processor has AVX2,
// the one built for it.
class Cinepak : public ::testing::TestWithParam<CinepakDecoder> {
protected:
    void SetUp() override {
        colour_tables_build();
        if (!cinepak_use_decoder(GetParam())) GTEST_SKIP() << "this build or processor has no such decoder";
    }
    void TearDown() override { cinepak_use_decoder(cinepak_best_decoder()); }
};

INSTANTIATE_TEST_SUITE_P(Decoders, Cinepak, ::testing::ValuesIn(CINEPAK_DECODERS),
                         [](const ::testing::TestParamInfo<CinepakDecoder>& info) {
                             return info.param == CinepakDecoder::PLAIN32 ? "Plain32"
                                    : info.param == CinepakDecoder::WIDE  ? "Wide"
                                                                          : "Avx2";
                         });

CinepakChunk v1_fill(int blocks, uint8_t index = 0) {
    return CinepakChunk{CHUNK_V1_ONLY, std::vector<uint8_t>(size_t(blocks), index), 0};
}

CinepakEntry grey(uint8_t y) { return CinepakEntry{{y, y, y, y}, 0, 0}; }

TEST_P(Cinepak, ColourConversion) {
    struct Case {
        int y, u, v;
        uint16_t pixel;
    } cases[] = {
        {255, 0, 0, 0xFFFF},
        {0, 0, 0, 0x0000},
        {200, -128, 100, 0xFD20},  // red saturated, blue clamped to 0
        {102, -3, 4, 0x6B2C},      // U >> 1 is -2, not -1
        {1, 0, 0, 0x0000},         // kept bits of 1 are all zero
        {128, 127, -128, 0x061F},  // red clamped to 0, green 128 + 128 - 63, blue saturated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.u << " " << c.v);
        EXPECT_EQ(cinepak_pixel(c.y, c.u, c.v), c.pixel);
        EXPECT_EQ(expected_pixel(c.y, c.u, c.v), c.pixel);
    }
    // The tables clamp the whole range of indices an entry can give.
    EXPECT_EQ(red_table[0], 0);
    EXPECT_EQ(red_table[512], 0);
    EXPECT_EQ(green_table[512 + 255], 0x07E0);
    EXPECT_EQ(blue_table[512 + 256], 0x001F);
    EXPECT_EQ(red_table[1023], 0xF800);
}

// Every chroma pair, with luminances across the whole range, painted from
// both codebooks comes out as the colour tables give it.
TEST_P(Cinepak, EveryChromaPairPaintsItsTableColour) {
    for (int u = -128; u < 128; ++u) {
        std::vector<CinepakEntry> book;
        for (int i = 0; i < 256; ++i) {
            CinepakEntry e{{}, int8_t(u), int8_t(i - 128)};
            for (int k = 0; k < 4; ++k) e.y[k] = uint8_t((u * 7 + i * 13 + k * 64) & 255);
            book.push_back(e);
        }
        VectorWriter vectors;
        for (int i = 0; i < 256; ++i) vectors.v4(uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(i));
        for (int i = 0; i < 256; ++i) vectors.v1(uint8_t(i));
        for (int i = 512; i < 4 * 144; ++i) vectors.v1(0);
        CinepakStrip strip;
        strip.bottom = 16;
        strip.chunks = {codebook_chunk(CHUNK_V4_CODEBOOK, book), codebook_chunk(CHUNK_V1_CODEBOOK, book),
                        vectors.finish(CHUNK_INTRA)};
        Surface surface;
        surface.decode(cinepak_frame({strip}, 16));
        for (int block = 0; block < 512; ++block) {
            const CinepakEntry& e = book[size_t(block % 256)];
            const int bx = (block % 144) * 4, by = (block / 144) * 4;
            for (int k = 0; k < 4; ++k) {
                // V4: entry pixel k at (k & 1, k >> 1) of each quadrant; V1: a 2x2 square per luminance.
                const int x = block < 256 ? (k & 1) : (k & 1) * 2, y = block < 256 ? (k >> 1) : (k >> 1) * 2;
                ASSERT_EQ(surface.at(bx + x, by + y), cinepak_pixel(e.y[k], e.u, e.v))
                    << "u " << u << " entry " << block % 256 << (block < 256 ? " V4" : " V1") << " luminance " << k;
            }
        }
    }
}

// Short vector chunks convert only the entries they may name; the entries
// a later chunk names are converted then, and a codebook sent again within
// the frame replaces the entries converted from the one before.
TEST_P(Cinepak, EntriesAreConvertedWhenAChunkNamesThem) {
    std::vector<CinepakEntry> book;
    for (int i = 0; i < 256; ++i) book.push_back(CinepakEntry{{uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(i)}, 9, -9});
    auto colour = [&](int i) { return cinepak_pixel(i, 9, -9); };
    auto v1_chunk = [](std::vector<uint8_t> indices) { return CinepakChunk{CHUNK_V1_ONLY, std::move(indices), 0}; };

    CinepakStrip first;  // rows 0-3: entries 5 and 6, then (second chunk) 9 and 200
    first.bottom = 4;
    first.chunks = {codebook_chunk(CHUNK_V1_CODEBOOK, book), v1_chunk({5, 6}), v1_chunk({9, 200})};
    CinepakStrip second;  // rows 4-7, no codebook of its own: entries 201 and 5
    second.bottom = 4;
    second.chunks = {v1_chunk({201, 5})};
    CinepakStrip third;  // rows 8-11: a codebook of 3 entries, darker; 5 is past them
    third.bottom = 4;
    std::vector<CinepakEntry> small = {CinepakEntry{{1, 1, 1, 1}, 0, 0}, CinepakEntry{{40, 40, 40, 40}, 0, 0},
                                       CinepakEntry{{80, 80, 80, 80}, 0, 0}};
    third.chunks = {codebook_chunk(CHUNK_V1_CODEBOOK, small), v1_chunk({2, 5, 1})};

    Surface surface;
    surface.decode(cinepak_frame({first, second, third}, 12));
    EXPECT_EQ(surface.at(0, 0), colour(5));
    EXPECT_EQ(surface.at(4, 0), colour(6));
    EXPECT_EQ(surface.at(8, 0), colour(9));
    EXPECT_EQ(surface.at(12, 0), colour(200));
    EXPECT_EQ(surface.at(0, 4), colour(201));
    EXPECT_EQ(surface.at(4, 4), colour(5));
    EXPECT_EQ(surface.at(0, 8), cinepak_pixel(80, 0, 0));
    EXPECT_EQ(surface.at(4, 8), 0);  // past the entries: black
    EXPECT_EQ(surface.at(8, 8), cinepak_pixel(40, 0, 0));
}

TEST_P(Cinepak, BlocksPaintTheirQuadrantsInOrder) {
    // Entry 0: four distinct luminances; entries 1-4 solid greys for V4.
    std::vector<CinepakEntry> v1_book = {CinepakEntry{{10, 60, 110, 160}, 5, -7}};
    std::vector<CinepakEntry> v4_book = {CinepakEntry{{20, 40, 60, 80}, -9, 3},
                                         CinepakEntry{{100, 120, 140, 160}, 0, 0},
                                         CinepakEntry{{30, 50, 70, 90}, 11, 2},
                                         CinepakEntry{{200, 210, 220, 230}, -1, -1}};
    VectorWriter writer;
    writer.v1(0);
    writer.v4(0, 1, 2, 3);
    writer.v4(3, 2, 1, 0);
    CinepakStrip strip;
    strip.bottom = 4;
    strip.chunks = {codebook_chunk(CHUNK_V1_CODEBOOK, v1_book), codebook_chunk(CHUNK_V4_CODEBOOK, v4_book),
                    writer.finish(CHUNK_INTRA)};
    Surface surface;
    surface.decode(cinepak_frame({strip}, 4));

    auto px = [](const CinepakEntry& e, int k) { return expected_pixel(e.y[k], e.u, e.v); };
    const CinepakEntry& e = v1_book[0];
    uint16_t v1_expected[4][4] = {{px(e, 0), px(e, 0), px(e, 1), px(e, 1)},
                                  {px(e, 0), px(e, 0), px(e, 1), px(e, 1)},
                                  {px(e, 2), px(e, 2), px(e, 3), px(e, 3)},
                                  {px(e, 2), px(e, 2), px(e, 3), px(e, 3)}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(surface.at(x, y), v1_expected[y][x]) << x << "," << y;

    const uint8_t orders[2][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}};
    for (int block = 0; block < 2; ++block)
        for (int q = 0; q < 4; ++q) {
            const CinepakEntry& entry = v4_book[orders[block][q]];
            int qx = 4 + block * 4 + (q & 1) * 2, qy = (q >> 1) * 2;
            EXPECT_EQ(surface.at(qx, qy), px(entry, 0));
            EXPECT_EQ(surface.at(qx + 1, qy), px(entry, 1));
            EXPECT_EQ(surface.at(qx, qy + 1), px(entry, 2));
            EXPECT_EQ(surface.at(qx + 1, qy + 1), px(entry, 3));
        }
    // The flag word ran out of blocks: the rest of the row is not painted.
    EXPECT_EQ(surface.at(12, 0), MARK);
}

TEST_P(Cinepak, StripsPlaceThemselves) {
    uint16_t a = expected_pixel(60, 0, 0), b = expected_pixel(180, 0, 0), c = expected_pixel(120, 20, -20);
    auto strip = [](uint16_t top, uint16_t bottom, uint8_t y, int8_t u, int8_t v, int block_rows) {
        CinepakStrip s;
        s.top = top;
        s.bottom = bottom;
        s.chunks = {codebook_chunk(CHUNK_V1_CODEBOOK, {CinepakEntry{{y, y, y, y}, u, v}}),
                    v1_fill(block_rows * 144)};
        return s;
    };
    // Relative strips: rows 0..159, then top 0 / bottom 4 covers 160..163.
    // An absolute strip (top 200, bottom 208) covers 200..207.
    Surface surface;
    surface.decode(cinepak_frame({strip(0, 160, 60, 0, 0, 40), strip(0, 4, 180, 0, 0, 1),
                                  strip(200, 208, 120, 20, -20, 2)}));
    for (int y : {0, 159}) EXPECT_EQ(surface.at(575, y), a);
    for (int y : {160, 163}) EXPECT_EQ(surface.at(0, y), b);
    for (int y : {164, 199, 208}) EXPECT_EQ(surface.at(0, y), MARK);
    for (int y : {200, 207}) EXPECT_EQ(surface.at(300, y), c);
    EXPECT_EQ(surface.at(576, 0), MARK);  // strips are 576 wide

    Surface empty;
    empty.decode(cinepak_frame({}));
    EXPECT_EQ(empty.count(MARK), 640 * 480);
}

TEST_P(Cinepak, InterFrameSkipsKeepThePreviousPicture) {
    Surface surface;
    surface.decode(solid_frame(90, 4, -4));
    uint16_t before = expected_pixel(90, 4, -4);
    std::vector<CinepakEntry> v4_book = {grey(200), grey(30)};
    std::vector<CinepakEntry> v1_book = {grey(150)};

    // 31 skips put the next block's coded bit at the end of the first word,
    // so its V4/V1 bit comes from the second word.
    VectorWriter writer;
    for (int i = 0; i < 31; ++i) writer.skip();
    writer.coded_v4(0, 1, 1, 0);
    writer.coded_v1(0);
    writer.skip();
    writer.coded_v1(0);
    CinepakStrip strip;
    strip.id = 0x11;
    strip.bottom = 324;
    strip.chunks = {codebook_chunk(CHUNK_V4_CODEBOOK, v4_book), codebook_chunk(CHUNK_V1_CODEBOOK, v1_book),
                    writer.finish(CHUNK_INTER)};
    surface.decode(cinepak_frame({strip}));

    for (int x : {0, 123}) EXPECT_EQ(surface.at(x, 0), before);
    EXPECT_EQ(surface.at(124, 0), expected_pixel(200, 0, 0));  // block 31: V4
    EXPECT_EQ(surface.at(126, 0), expected_pixel(30, 0, 0));
    EXPECT_EQ(surface.at(128, 3), expected_pixel(150, 0, 0));  // block 32: V1
    EXPECT_EQ(surface.at(132, 0), before);                     // block 33: skipped
    EXPECT_EQ(surface.at(136, 0), expected_pixel(150, 0, 0));  // block 34
    EXPECT_EQ(surface.at(140, 0), before);                     // the chunk ended
    EXPECT_EQ(surface.at(0, 323), before);

    // Each block needs data left in the chunk, skipped ones too: a chunk
    // that is one all-zero flag word skips one block and ends, and the next
    // vector chunk of the strip goes on at the second block.
    CinepakStrip last_word;
    last_word.id = 0x11;
    last_word.bottom = 4;
    last_word.chunks = {codebook_chunk(CHUNK_V1_CODEBOOK, v1_book), CinepakChunk{CHUNK_INTER, {0, 0, 0, 0}, 0},
                        v1_fill(1)};
    Surface skipped;
    skipped.decode(solid_frame(90, 4, -4));
    skipped.decode(cinepak_frame({last_word}, 4));
    EXPECT_EQ(skipped.at(0, 0), before);
    EXPECT_EQ(skipped.at(4, 0), expected_pixel(150, 0, 0));
    EXPECT_EQ(skipped.at(8, 0), before);
}

TEST_P(Cinepak, CodebooksLastForOneFrame) {
    uint16_t first = expected_pixel(70, 0, 0);
    // Strip 2 has no codebook of its own and uses strip 1's; an unknown
    // chunk (a partial codebook update) is skipped and the next one decoded.
    CinepakStrip top;
    top.bottom = 8;
    top.chunks = {codebook_chunk(CHUNK_V1_CODEBOOK, {grey(70)}), v1_fill(2 * 144)};
    CinepakStrip below;
    below.bottom = 8;
    below.chunks = {CinepakChunk{CHUNK_V4_PARTIAL, std::vector<uint8_t>(13, 0xFF), 0}, v1_fill(2 * 144)};
    Surface surface;
    surface.decode(cinepak_frame({top, below}, 16));
    EXPECT_EQ(surface.at(10, 0), first);
    EXPECT_EQ(surface.at(10, 15), first);

    // The next frame has vectors but no codebook: it paints nothing.
    CinepakStrip alone;
    alone.bottom = 16;
    alone.chunks = {v1_fill(4 * 144)};
    surface.decode(cinepak_frame({alone}, 16));
    EXPECT_EQ(surface.at(10, 0), first);
    EXPECT_EQ(surface.at(10, 15), first);
}

// A frame that uses every kind of chunk, over two strips.
std::vector<uint8_t> rich_frame() {
    std::vector<CinepakEntry> book;
    for (int i = 0; i < 256; ++i) book.push_back(CinepakEntry{{uint8_t(i), uint8_t(255 - i), 9, 99}, 3, -5});
    VectorWriter intra;
    for (int i = 0; i < 144 * 20; ++i) (i % 3) ? intra.v1(uint8_t(i)) : intra.v4(uint8_t(i), 1, 2, 255);
    VectorWriter inter;
    for (int i = 0; i < 144 * 20; ++i) (i % 5 == 0) ? inter.skip() : (i % 2) ? inter.coded_v1(7) : inter.coded_v4(1, 2, 3, 4);
    CinepakStrip a;
    a.bottom = 80;
    a.chunks = {codebook_chunk(CHUNK_V4_CODEBOOK, book), codebook_chunk(CHUNK_V1_CODEBOOK, book),
                intra.finish(CHUNK_INTRA)};
    CinepakStrip b;
    b.id = 0x11;
    b.bottom = 80;
    b.chunks = {inter.finish(CHUNK_INTER), v1_fill(144 * 4, 200)};
    return cinepak_frame({a, b}, 160);
}

TEST_P(Cinepak, DamagedFramesStayInsideTheirBytesAndTheRoom) {
    std::vector<uint8_t> frame = rich_frame();
    // Every cut of the frame: reads stay inside the exact copy (checked by
    // the address sanitizer) and nothing is written outside the room.
    for (size_t cut = 0; cut <= frame.size(); cut += (cut < 200 ? 1 : 97)) {
        Surface surface;
        surface.decode(std::vector<uint8_t>(frame.begin(), frame.begin() + cut));
        ASSERT_TRUE(surface.untouched_outside(ROOM_WIDTH, ROOM_ROWS)) << cut;
    }

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int room_width, room_rows;
    };
    auto strip_with = [](uint16_t top, uint16_t bottom, std::vector<CinepakChunk> chunks, int adjust = 0) {
        CinepakStrip s;
        s.top = top;
        s.bottom = bottom;
        s.chunks = std::move(chunks);
        s.size_adjust = adjust;
        return s;
    };
    CinepakChunk book = codebook_chunk(CHUNK_V1_CODEBOOK, {grey(77), grey(99)});
    CinepakChunk long_book = book;
    long_book.size_adjust = 3000;
    CinepakChunk zero_size = v1_fill(10);
    zero_size.size_adjust = -14;
    std::vector<uint8_t> many_strips = cinepak_frame({strip_with(0, 4, {book, v1_fill(144)})});
    many_strips[8] = many_strips[9] = 0xFF;  // 65535 strips announced, one there
    Case cases[] = {
        {"strip far below the frame buffer", cinepak_frame({strip_with(470, 520, {book, v1_fill(144 * 12)})}),
         ROOM_WIDTH, ROOM_ROWS},
        {"strip at the very bottom of a 16-bit top", cinepak_frame({strip_with(65532, 65535, {book, v1_fill(300)})}),
         ROOM_WIDTH, ROOM_ROWS},
        {"strip that never completes", cinepak_frame({strip_with(0, 3, {book, v1_fill(60000)})}), ROOM_WIDTH,
         ROOM_ROWS},
        {"a small room", rich_frame(), 100, 37},
        {"no room", rich_frame(), 0, 0},
        {"index past the codebook", cinepak_frame({strip_with(0, 8, {book, v1_fill(288, 250)})}), ROOM_WIDTH,
         ROOM_ROWS},
        {"chunk longer than its strip", cinepak_frame({strip_with(0, 8, {long_book, v1_fill(288)})}), ROOM_WIDTH,
         ROOM_ROWS},
        {"strip longer than the frame", cinepak_frame({strip_with(0, 8, {book, v1_fill(288)}, 5000)}), ROOM_WIDTH,
         ROOM_ROWS},
        {"strip shorter than its header", cinepak_frame({strip_with(0, 8, {book, v1_fill(288)}, -400)}),
         ROOM_WIDTH, ROOM_ROWS},
        {"chunk of size 0", cinepak_frame({strip_with(0, 8, {book, zero_size, v1_fill(288)})}), ROOM_WIDTH,
         ROOM_ROWS},
        {"more strips announced than present", many_strips, ROOM_WIDTH, ROOM_ROWS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Surface surface;
        surface.decode(c.bytes, c.room_width, c.room_rows);
        EXPECT_TRUE(surface.untouched_outside(c.room_width, c.room_rows));
    }

    // Indices past the entries that the codebook holds paint black.
    Surface surface;
    surface.decode(cinepak_frame({strip_with(0, 4, {book, v1_fill(144, 250)})}));
    EXPECT_EQ(surface.at(0, 0), 0);
    // A strip cut by the room keeps its visible part.
    Surface clipped;
    clipped.decode(cinepak_frame({strip_with(0, 8, {book, v1_fill(288, 1)})}), 6, 5);
    EXPECT_EQ(clipped.at(5, 4), expected_pixel(99, 0, 0));
    EXPECT_TRUE(clipped.untouched_outside(6, 5));
}

TEST_P(Cinepak, ASmallerRoomCutsThePictureWithoutChangingIt) {
    std::vector<uint8_t> frame = rich_frame();
    Surface whole;
    whole.decode(frame);
    struct Room {
        int width, rows;
    } rooms[] = {{576, 160}, {575, 160}, {100, 37}, {576, 3}, {1, 1}, {602, 81}};
    for (const Room& room : rooms) {
        SCOPED_TRACE(testing::Message() << room.width << "x" << room.rows);
        Surface cut;
        cut.decode(frame, room.width, room.rows);
        EXPECT_TRUE(cut.untouched_outside(room.width, room.rows));
        int differences = 0;
        for (int y = 0; y < room.rows; ++y)
            for (int x = 0; x < std::min(room.width, 576); ++x) differences += cut.at(x, y) != whole.at(x, y);
        EXPECT_EQ(differences, 0);
    }
}

}  // namespace
