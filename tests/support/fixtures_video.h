// Test fixtures for video: Cinepak frames built from codebooks and vector
// chunks, and AVI files built from frames, with options for looping tests
// and for damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Cinepak frames (all numbers big-endian, as the format has them).

struct CinepakEntry {
    uint8_t y[4] = {0, 0, 0, 0};
    int8_t u = 0;
    int8_t v = 0;
};

// Chunk ids.
constexpr uint16_t CHUNK_V4_CODEBOOK = 0x2000;
constexpr uint16_t CHUNK_V1_CODEBOOK = 0x2200;
constexpr uint16_t CHUNK_V4_PARTIAL = 0x2100;  // not decoded: skipped whole
constexpr uint16_t CHUNK_INTRA = 0x3000;
constexpr uint16_t CHUNK_INTER = 0x3100;
constexpr uint16_t CHUNK_V1_ONLY = 0x3200;

struct CinepakChunk {
    uint16_t id = 0;
    std::vector<uint8_t> payload;
    int32_t size_adjust = 0;  // added to the stored size (damage)
};

struct CinepakStrip {
    uint8_t id = 0x10;      // 0x10 intra, 0x11 inter
    uint16_t top = 0;       // 0: starts at the previous strip's bottom
    uint16_t bottom = 324;  // with top 0: the height
    std::vector<CinepakChunk> chunks;
    int32_t size_adjust = 0;  // added to the stored strip size (damage)
};

// A whole frame: the 10-byte frame header (width 576, height as given) and the strips.
std::vector<uint8_t> cinepak_frame(const std::vector<CinepakStrip>& strips, uint16_t height = 324);
// A codebook chunk (CHUNK_V4_CODEBOOK or CHUNK_V1_CODEBOOK) holding the entries in order.
CinepakChunk codebook_chunk(uint16_t id, const std::vector<CinepakEntry>& entries);

// Builds the flag words and indices of an intra (0x3000) or inter (0x3100) chunk.
class VectorWriter {
public:
    // Intra: a V1 block (flag 0, one index) or a V4 block (flag 1, four indices).
    void v1(uint8_t index);
    void v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
    // Inter: a skipped block (flag 0) or a coded one (flag 1, then 1 V4 / 0 V1).
    void skip();
    void coded_v1(uint8_t index);
    void coded_v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
    // Writes out the last flag word (unused bits 0) and returns the chunk.
    CinepakChunk finish(uint16_t id);

private:
    void bit(int value);
    void bytes(std::initializer_list<uint8_t> values);
    std::vector<uint8_t> out_;
    std::vector<uint8_t> pending_;  // index bytes that follow the current flag word
    uint32_t word_ = 0;
    int bits_ = 0;  // bits used of word_
};

// An RGB565 pixel worked out independently of the decoder: clamp each of
// y + 2v, y - (v + (u >> 1)), y + 2u to 0..255 and pack.
uint16_t expected_pixel(int y, int u, int v);

// A frame of one colour (luminance y, chroma u, v everywhere) for a
// 576 x height picture, spread over the given number of strips: a V1
// codebook of one entry and a V1-only chunk per strip.
std::vector<uint8_t> solid_frame(uint8_t y, int8_t u = 0, int8_t v = 0, int strips = 1,
                                 uint16_t height = 324);
// The colour of solid frame i of solid_avi: distinct for i = 0..63.
CinepakEntry solid_entry(int i);
uint16_t solid_colour(int i);  // expected_pixel of solid_entry(i)

// ---------------------------------------------------------------------------
// AVI files.

struct AviChunk {
    std::string id;                  // four characters ("00dc", "JUNK", "01wb", "LIST")
    std::vector<uint8_t> payload;    // for a LIST: its type and members
    int64_t stored_size = -1;        // -1: the payload size; else written instead (damage)
};

struct AviOptions {
    int32_t frame_count = -1;        // avih total frames; -1: the number of frames
    uint32_t microseconds_per_frame = 66667;  // never read by the player
    bool junk_between_frames = false;  // a JUNK chunk of 5 bytes after every frame
    bool audio_chunks = false;       // an "01wb" chunk of 7 bytes before every frame
    bool junk_before_movi = true;    // a top-level JUNK chunk of odd size before the movi list
    bool avih_first = true;          // false: an "strh" chunk comes before avih inside hdrl
    bool index = true;               // an idx1 chunk after the movi list
    int32_t truncate = 0;            // leave this many bytes off the end
};

// An AVI whose movi list holds one "00dc" chunk per frame (odd sizes padded).
std::vector<uint8_t> make_avi(const std::vector<std::vector<uint8_t>>& frames, const AviOptions& options = {});
// An AVI with the given movi members as they stand.
std::vector<uint8_t> make_avi_chunks(int32_t frame_count, const std::vector<AviChunk>& movi,
                                     const AviOptions& options = {});
// n frames, frame i painted all over in solid_colour(i), over the given number of strips.
std::vector<uint8_t> solid_avi(int n, const AviOptions& options = {}, int strips = 1);

// The bytes of one chunk with its header and pad byte.
std::vector<uint8_t> avi_chunk_bytes(const AviChunk& chunk);
