/*
 * Encodes small Cinepak frames and wraps them in AVI files, with switches that make sizes, counts
 * or lengths disagree with the data. Codebook and vector chunks go into strips, cinepak_frame
 * turns the strips into frame bytes, and make_avi hands the frames to make_avi_chunks, which nests
 * them in RIFF lists. Cinepak fields are big-endian and AVI fields little-endian, hence the two
 * sets of helpers. solid_entry and solid_colour share one palette, so a test can compare a decoded
 * frame of solid_avi with the colour computed for its number.
 */
#include "tests/support/fixtures_video.h"

#include <algorithm>
#include <cstring>

namespace {

void put_be16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = uint8_t(value >> 8);
    out[at + 1] = uint8_t(value);
}

void append_le32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Gives exactly four bytes: a short id is filled up with spaces and a long one is cut.
void append_id(std::vector<uint8_t>& out, const std::string& id) {
    for (int i = 0; i < 4; ++i) out.push_back(i < int(id.size()) ? uint8_t(id[i]) : uint8_t(' '));
}

int clamp255(int value) { return std::clamp(value, 0, 255); }

// Only the list type and its members; the caller adds the LIST id and size through
// avi_chunk_bytes.
std::vector<uint8_t> list_payload(const std::string& type, const std::vector<AviChunk>& members) {
    std::vector<uint8_t> out;
    append_id(out, type);
    for (const AviChunk& member : members) {
        std::vector<uint8_t> bytes = avi_chunk_bytes(member);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace

std::vector<uint8_t> cinepak_frame(const std::vector<CinepakStrip>& strips, uint16_t height) {
    std::vector<uint8_t> out(10, 0);
    put_be16(out, 4, 576);
    put_be16(out, 6, height);
    put_be16(out, 8, uint32_t(strips.size()));
    for (const CinepakStrip& strip : strips) {
        // Kept as an index, since the inserts below may reallocate out.
        size_t start = out.size();
        out.resize(start + 12, 0);
        for (const CinepakChunk& chunk : strip.chunks) {
            size_t at = out.size();
            out.resize(at + 4, 0);
            put_be16(out, at, chunk.id);
            // The stored size includes the 4-byte chunk header: a 6-byte payload gives 10, and a
            // size_adjust of -2 makes that 8 while the payload stays whole.
            put_be16(out, at + 2, uint32_t(int32_t(chunk.payload.size()) + 4 + chunk.size_adjust));
            out.insert(out.end(), chunk.payload.begin(), chunk.payload.end());
        }
        out[start] = strip.id;
        // Known only once the chunks are in; counts the strip's own 12-byte header.
        put_be16(out, start + 2, uint32_t(int32_t(out.size() - start) + strip.size_adjust));
        put_be16(out, start + 4, strip.top);
        put_be16(out, start + 8, strip.bottom);
        put_be16(out, start + 10, 576);
    }
    // The 24-bit frame length covers the 10-byte header too, and is filled in last for the same
    // reason.
    uint32_t length = uint32_t(out.size());
    out[1] = uint8_t(length >> 16);
    out[2] = uint8_t(length >> 8);
    out[3] = uint8_t(length);
    return out;
}

// Each entry takes 6 bytes: four y values, then u and v as two's complement bytes.
CinepakChunk codebook_chunk(uint16_t id, const std::vector<CinepakEntry>& entries) {
    CinepakChunk chunk;
    chunk.id = id;
    for (const CinepakEntry& entry : entries) {
        chunk.payload.insert(chunk.payload.end(), entry.y, entry.y + 4);
        chunk.payload.push_back(uint8_t(entry.u));
        chunk.payload.push_back(uint8_t(entry.v));
    }
    return chunk;
}

// Flags fill a 32-bit word from the top bit down, and the index bytes wait in pending_ because
// they must come after their word. A full word is written only when the 33rd flag arrives; writing
// it at the 32nd would push that block's index bytes behind the next word.
void VectorWriter::bit(int value) {
    if (bits_ == 32) {
        for (int i = 3; i >= 0; --i) out_.push_back(uint8_t(word_ >> (8 * i)));
        out_.insert(out_.end(), pending_.begin(), pending_.end());
        pending_.clear();
        word_ = 0;
        bits_ = 0;
    }
    if (value) word_ |= 0x80000000u >> bits_;
    ++bits_;
}

void VectorWriter::bytes(std::initializer_list<uint8_t> values) {
    pending_.insert(pending_.end(), values.begin(), values.end());
}

// v1 and v4 spend one flag on a block. skip and the coded_ pair use a leading flag for whether the
// block is coded and a second for its kind, so the two schemes can't share a chunk: a 1 would mean
// v4 in one and merely coded in the other.
void VectorWriter::v1(uint8_t index) { bit(0), bytes({index}); }
void VectorWriter::v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { bit(1), bytes({a, b, c, d}); }
void VectorWriter::skip() { bit(0); }
// The two flags may fall into different words; the index byte then follows the second word.
void VectorWriter::coded_v1(uint8_t index) { bit(1), bit(0), bytes({index}); }
void VectorWriter::coded_v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { bit(1), bit(1), bytes({a, b, c, d}); }

CinepakChunk VectorWriter::finish(uint16_t id) {
    // A partly filled word still takes four bytes, with its unused low bits 0. With no flags
    // written, the payload is empty.
    if (bits_ > 0) {
        for (int i = 3; i >= 0; --i) out_.push_back(uint8_t(word_ >> (8 * i)));
        out_.insert(out_.end(), pending_.begin(), pending_.end());
    }
    CinepakChunk chunk;
    chunk.id = id;
    chunk.payload = std::move(out_);
    *this = VectorWriter{};
    return chunk;
}

// Converts to RGB565 with integer steps, clamping before the low bits are dropped. For y 100, u
// 10, v 20: r = 140, g = 100 - 25 = 75, b = 120, packed as 0x8A4F.
uint16_t expected_pixel(int y, int u, int v) {
    int r = clamp255(y + 2 * v);
    int g = clamp255(y - (v + (u >> 1)));
    int b = clamp255(y + 2 * u);
    return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

std::vector<uint8_t> solid_frame(uint8_t y, int8_t u, int8_t v, int strips, uint16_t height) {
    CinepakEntry entry{{y, y, y, y}, u, v};
    std::vector<CinepakStrip> list;
    int rows = height / 4;  // block rows
    int done = 0;
    for (int s = 0; s < strips; ++s) {
        // Shares out what is left, so the last strip takes the remainder: 81 block rows in 2
        // strips become 40 and 41.
        int block_rows = (rows - done) / (strips - s);
        CinepakStrip strip;
        strip.id = 0x10;
        // Every strip starts at 0 and ends at its own height, so the positions are relative to the
        // strip before.
        strip.top = 0;
        strip.bottom = uint16_t(block_rows * 4);
        strip.chunks.push_back(codebook_chunk(CHUNK_V1_CODEBOOK, {entry}));
        CinepakChunk vectors;
        vectors.id = CHUNK_V1_ONLY;
        // One index byte for each 4x4 block, 144 to a block row; all are 0, the codebook's single
        // entry.
        vectors.payload.assign(size_t(block_rows) * (576 / 4), 0);
        strip.chunks.push_back(vectors);
        list.push_back(strip);
        done += block_rows;
    }
    return cinepak_frame(list, height);
}

// 64 different entries, repeating after that. Entry 10 has y = 40 + 2 * 24 = 88, u = 9 - 32 = -23
// and v = 20 - 6 = 14.
CinepakEntry solid_entry(int i) {
    i &= 63;
    uint8_t y = uint8_t(40 + (i % 8) * 24);
    CinepakEntry entry{{y, y, y, y}, int8_t((i / 8) * 9 - 32), int8_t(20 - (i / 8) * 6)};
    return entry;
}

uint16_t solid_colour(int i) {
    CinepakEntry entry = solid_entry(i);
    return expected_pixel(entry.y[0], entry.u, entry.v);
}

std::vector<uint8_t> avi_chunk_bytes(const AviChunk& chunk) {
    std::vector<uint8_t> out;
    append_id(out, chunk.id);
    // A stored_size of 0 or more replaces the true size in the header; the payload is written in
    // full either way.
    append_le32(out, chunk.stored_size >= 0 ? uint32_t(chunk.stored_size) : uint32_t(chunk.payload.size()));
    out.insert(out.end(), chunk.payload.begin(), chunk.payload.end());
    // RIFF chunks are aligned to 2 bytes, and the padding byte is not counted in the size.
    if (chunk.payload.size() % 2) out.push_back(0);
    return out;
}

std::vector<uint8_t> make_avi_chunks(int32_t frame_count, const std::vector<AviChunk>& movi,
                                     const AviOptions& options) {
    std::vector<uint8_t> avih(56, 0);
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) avih[at + i] = uint8_t(value >> (8 * i));
    };
    put(0, options.microseconds_per_frame);
    put(16, uint32_t(frame_count));
    put(24, 1);  // streams
    put(32, 576);
    put(36, 324);

    auto put_into = [](std::vector<uint8_t>& out, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(value >> (8 * i));
    };
    std::vector<uint8_t> strh(56, 0);  // AVIStreamHeader
    std::memcpy(strh.data(), "vidscvid", 8);
    put_into(strh, 20, 1);   // scale
    put_into(strh, 24, 15);  // rate
    put_into(strh, 32, uint32_t(frame_count));
    std::vector<uint8_t> strf(40, 0);  // BITMAPINFOHEADER
    put_into(strf, 0, 40);
    put_into(strf, 4, 576);
    put_into(strf, 8, 324);
    put_into(strf, 12, 1 | (24 << 16));  // planes, bits per pixel
    std::memcpy(strf.data() + 16, "cvid", 4);
    std::vector<AviChunk> strl_members = {{"strh", strh}, {"strf", strf}};
    std::vector<AviChunk> hdrl_members;
    // Puts a stream header in front of avih, so a reader that takes the first chunk of hdrl for
    // avih fails.
    if (!options.avih_first) hdrl_members.push_back({"strh", strh});
    hdrl_members.push_back({"avih", avih});
    hdrl_members.push_back({"LIST", list_payload("strl", strl_members)});

    std::vector<uint8_t> body;
    append_id(body, "AVI ");
    std::vector<uint8_t> hdrl = avi_chunk_bytes({"LIST", list_payload("hdrl", hdrl_members)});
    body.insert(body.end(), hdrl.begin(), hdrl.end());
    if (options.junk_before_movi) {
        // The odd length of 13 makes a reader skip the padding byte as well to find movi.
        std::vector<uint8_t> junk = avi_chunk_bytes({"JUNK", std::vector<uint8_t>(13, 0)});
        body.insert(body.end(), junk.begin(), junk.end());
    }
    std::vector<uint8_t> movi_bytes = avi_chunk_bytes({"LIST", list_payload("movi", movi)});
    body.insert(body.end(), movi_bytes.begin(), movi_bytes.end());
    if (options.index) {
        // 16 bytes for each movi member, all zero: the index has the right length but no usable
        // positions.
        std::vector<uint8_t> idx = avi_chunk_bytes({"idx1", std::vector<uint8_t>(16 * movi.size(), 0)});
        body.insert(body.end(), idx.begin(), idx.end());
    }

    std::vector<uint8_t> out;
    append_id(out, "RIFF");
    // Counts the form type but not the 8 bytes of id and size. It is taken before truncation, so a
    // cut file still claims its full length.
    append_le32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (options.truncate > 0) out.resize(out.size() - std::min<size_t>(out.size(), size_t(options.truncate)));
    return out;
}

std::vector<uint8_t> make_avi(const std::vector<std::vector<uint8_t>>& frames, const AviOptions& options) {
    std::vector<AviChunk> movi;
    for (const std::vector<uint8_t>& frame : frames) {
        if (options.audio_chunks) movi.push_back({"01wb", std::vector<uint8_t>(7, 0x80)});
        movi.push_back({"00dc", frame});
        if (options.junk_between_frames) movi.push_back({"JUNK", std::vector<uint8_t>(5, 0)});
    }
    // -1 means the real number of frames; other values go into the headers as they are, even if
    // wrong.
    int32_t count = options.frame_count != -1 ? options.frame_count : int32_t(frames.size());
    return make_avi_chunks(count, movi, options);
}

std::vector<uint8_t> solid_avi(int n, const AviOptions& options, int strips) {
    std::vector<std::vector<uint8_t>> frames;
    // Frame i should decode to solid_colour(i), so frames 64 apart look the same.
    for (int i = 0; i < n; ++i) {
        CinepakEntry entry = solid_entry(i);
        frames.push_back(solid_frame(entry.y[0], entry.u, entry.v, strips));
    }
    return make_avi(frames, options);
}
