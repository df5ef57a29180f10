// Cinepak frame decoding into an RGB565 surface.
//
// A frame is a 10-byte header (only the strip count at bytes 8-9 is used)
// and its strips; a strip is a 12-byte header (size, top, bottom) and its
// chunks; a chunk is a 16-bit id and a 16-bit size that includes its 4-byte
// header. All numbers are big-endian.
//
// Each codebook chunk is turned into ready RGB565 pixel pairs once, when it
// is met, so that a V4 block is eight 32-bit stores and a V1 block eight
// 64-bit stores. Codebooks hold for the rest of the frame, never into the
// next one. Every read is checked against the end of its chunk, strip and
// frame; every write against the room the caller gives.
#include "core/cinepak.h"

#include <cstring>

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
struct V4Pixels {
    uint16_t top[2];
    uint16_t bottom[2];
};
// A V1 entry paints a whole 4x4 block: rows 0-1 are top, rows 2-3 bottom.
struct V1Pixels {
    uint16_t top[4];
    uint16_t bottom[4];
};

struct CinepakState {
    V4Pixels v4[256];
    V1Pixels v1[256];
    bool have_v4 = false;
    bool have_v1 = false;
};

CinepakState state;

inline uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Converts the entries that the payload holds; indices past them paint black.
template <typename Convert, typename Pixels>
void load_codebook(Pixels* book, const uint8_t* payload, int32_t length, Convert convert) {
    int32_t count = length / ENTRY_BYTES;
    if (count > 256) count = 256;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = payload + i * ENTRY_BYTES;
        int32_t u = int8_t(e[4]), v = int8_t(e[5]);
        const uint16_t* red = red_table + 512 + 2 * v;
        const uint16_t* green = green_table + 512 - (v + (u >> 1));
        const uint16_t* blue = blue_table + 512 + 2 * u;
        uint16_t p[4];
        for (int k = 0; k < 4; ++k) p[k] = uint16_t(red[e[k]] | green[e[k]] | blue[e[k]]);
        convert(book[i], p);
    }
    std::memset(static_cast<void*>(book + count), 0, sizeof(Pixels) * size_t(256 - count));
}

// The walk over the blocks of one strip and the painting of each block.
class BlockPainter {
public:
    BlockPainter(uint16_t* surface, int32_t room_width, int32_t room_rows, int32_t top, int32_t end)
        : surface_(surface), room_width_(room_width), room_rows_(room_rows), y_(top), end_(end) {
        start_row();
    }

    bool complete() const { return complete_; }

    void v1(uint8_t index) {
        if (state.have_v1) {
            const V1Pixels& p = state.v1[index];
            if (fast_) {
                uint16_t* block = row_ + x_;
                std::memcpy(block, p.top, 8);
                std::memcpy(block + VIDEO_PITCH, p.top, 8);
                std::memcpy(block + 2 * VIDEO_PITCH, p.bottom, 8);
                std::memcpy(block + 3 * VIDEO_PITCH, p.bottom, 8);
            } else if (clipped_) {
                uint16_t pixels[16];
                for (int r = 0; r < 4; ++r) std::memcpy(pixels + 4 * r, r < 2 ? p.top : p.bottom, 8);
                paint_clipped(pixels);
            }
        }
        next();
    }

    void v4(const uint8_t* indices) {
        if (state.have_v4) {
            const V4Pixels& a = state.v4[indices[0]];
            const V4Pixels& b = state.v4[indices[1]];
            const V4Pixels& c = state.v4[indices[2]];
            const V4Pixels& d = state.v4[indices[3]];
            if (fast_) {
                uint16_t* block = row_ + x_;
                std::memcpy(block, a.top, 4);
                std::memcpy(block + 2, b.top, 4);
                std::memcpy(block + VIDEO_PITCH, a.bottom, 4);
                std::memcpy(block + VIDEO_PITCH + 2, b.bottom, 4);
                std::memcpy(block + 2 * VIDEO_PITCH, c.top, 4);
                std::memcpy(block + 2 * VIDEO_PITCH + 2, d.top, 4);
                std::memcpy(block + 3 * VIDEO_PITCH, c.bottom, 4);
                std::memcpy(block + 3 * VIDEO_PITCH + 2, d.bottom, 4);
            } else if (clipped_) {
                uint16_t pixels[16];
                const V4Pixels* quad[4] = {&a, &b, &c, &d};
                for (int q = 0; q < 4; ++q) {
                    uint16_t* at = pixels + (q >> 1) * 8 + (q & 1) * 2;
                    std::memcpy(at, quad[q]->top, 4);
                    std::memcpy(at + 4, quad[q]->bottom, 4);
                }
                paint_clipped(pixels);
            }
        }
        next();
    }

    void skip() { next(); }

private:
    void start_row() {
        fast_ = clipped_ = false;
        if (y_ < 0 || y_ >= room_rows_ || room_width_ <= 0) return;
        row_ = surface_ + y_ * VIDEO_PITCH;
        if (y_ + 4 <= room_rows_ && room_width_ >= VIDEO_WIDTH)
            fast_ = true;
        else
            clipped_ = true;
    }

    void next() {
        x_ += 4;
        if (x_ < VIDEO_WIDTH) return;
        x_ = 0;
        y_ += 4;
        if (y_ == end_) complete_ = true;
        start_row();
    }

    // pixels: the 4x4 block, row by row.
    void paint_clipped(const uint16_t* pixels) {
        int32_t columns = room_width_ - x_;
        if (columns <= 0) return;
        if (columns > 4) columns = 4;
        int32_t rows = room_rows_ - y_;
        if (rows > 4) rows = 4;
        for (int32_t r = 0; r < rows; ++r)
            std::memcpy(row_ + r * VIDEO_PITCH + x_, pixels + 4 * r, size_t(columns) * 2);
    }

    uint16_t* surface_;
    uint16_t* row_ = nullptr;
    int32_t room_width_, room_rows_;
    int32_t x_ = 0, y_, end_;
    bool complete_ = false;
    bool fast_ = false, clipped_ = false;
};

void decode_intra(BlockPainter& painter, const uint8_t* data, const uint8_t* end) {
    while (!painter.complete() && end - data >= 4) {
        uint32_t flags = be32(data);
        data += 4;
        for (int bit = 0; bit < 32 && !painter.complete(); ++bit, flags <<= 1) {
            if (flags & 0x80000000u) {
                if (end - data < 4) return;
                painter.v4(data);
                data += 4;
            } else {
                if (data >= end) return;
                painter.v1(*data++);
            }
        }
    }
}

void decode_inter(BlockPainter& painter, const uint8_t* data, const uint8_t* end) {
    uint32_t flags = 0;
    int bits = 0;  // unused bits left in flags
    auto next_bit = [&](uint32_t& bit) {
        if (bits == 0) {
            if (end - data < 4) return false;
            flags = be32(data);
            data += 4;
            bits = 32;
        }
        bit = flags >> 31;
        flags <<= 1;
        --bits;
        return true;
    };
    while (!painter.complete() && data < end) {
        uint32_t coded, kind;
        if (!next_bit(coded)) return;
        if (!coded) {
            painter.skip();
            continue;
        }
        if (!next_bit(kind)) return;
        if (kind) {
            if (end - data < 4) return;
            painter.v4(data);
            data += 4;
        } else {
            if (data >= end) return;
            painter.v1(*data++);
        }
    }
}

void decode_v1_only(BlockPainter& painter, const uint8_t* data, const uint8_t* end) {
    while (!painter.complete() && data < end) painter.v1(*data++);
}

}  // namespace

void cinepak_decode_frame(uint16_t* surface, int32_t room_width, int32_t room_rows,
                          const uint8_t* data, int32_t size) {
    state.have_v4 = state.have_v1 = false;
    if (data == nullptr || size < FRAME_HEADER) return;
    const uint8_t* frame_end = data + size;
    uint32_t strips = be16(data + 8);
    const uint8_t* strip = data + FRAME_HEADER;
    int32_t previous_bottom = 0;

    for (uint32_t s = 0; s < strips; ++s) {
        if (frame_end - strip < STRIP_HEADER) return;
        uint32_t strip_size = be16(strip + 2);
        int32_t top = int32_t(be16(strip + 4));
        int32_t bottom = int32_t(be16(strip + 8));
        if (top == 0) {
            top = previous_bottom;
            bottom = previous_bottom + bottom;
        }
        previous_bottom = bottom;
        if (strip_size < uint32_t(STRIP_HEADER)) return;  // the walk cannot go on
        const uint8_t* strip_end =
            frame_end - strip < int64_t(strip_size) ? frame_end : strip + strip_size;

        BlockPainter painter(surface, room_width, room_rows, top, bottom);
        const uint8_t* chunk = strip + STRIP_HEADER;
        while (strip_end - chunk >= CHUNK_HEADER) {
            uint32_t id = be16(chunk);
            uint32_t chunk_size = be16(chunk + 2);
            if (chunk_size < uint32_t(CHUNK_HEADER)) break;
            const uint8_t* payload = chunk + CHUNK_HEADER;
            const uint8_t* chunk_end =
                strip_end - chunk < int64_t(chunk_size) ? strip_end : chunk + chunk_size;
            int32_t length = int32_t(chunk_end - payload);
            switch (id) {
                case CHUNK_V4_CODEBOOK:
                    load_codebook(state.v4, payload, length, [](V4Pixels& out, const uint16_t* p) {
                        out = V4Pixels{{p[0], p[1]}, {p[2], p[3]}};
                    });
                    state.have_v4 = true;
                    break;
                case CHUNK_V1_CODEBOOK:
                    load_codebook(state.v1, payload, length, [](V1Pixels& out, const uint16_t* p) {
                        out = V1Pixels{{p[0], p[0], p[1], p[1]}, {p[2], p[2], p[3], p[3]}};
                    });
                    state.have_v1 = true;
                    break;
                case CHUNK_INTRA: decode_intra(painter, payload, chunk_end); break;
                case CHUNK_INTER: decode_inter(painter, payload, chunk_end); break;
                case CHUNK_V1_ONLY: decode_v1_only(painter, payload, chunk_end); break;
                default: break;  // partial and greyscale codebooks are not used
            }
            chunk = chunk_end;
        }
        strip = strip_end;
    }
}
