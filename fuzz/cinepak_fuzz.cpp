// Fuzz target: one Cinepak frame decoded into a 640x480 surface at the
// view's origin, once with the game's room and once with a small room taken
// from the input. The surface is exactly 640x480 on the heap, so a write
// below it is caught by the address sanitizer; a write beside the room
// (which would land inside the surface) is caught by the marker check.
// Where the processor has AVX2 the build's second decoder decodes the same
// frame, and the two surfaces must be the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cinepak.h"

namespace {

constexpr uint16_t MARK = 0x5A5A;
constexpr int ORIGIN_X = 33, ORIGIN_Y = 32;

const std::vector<uint16_t>& marked() {
    static std::vector<uint16_t> surface(640 * 480, MARK);
    return surface;
}

void decode_and_check(std::vector<uint16_t>& surface, int room_width, int room_rows, const uint8_t* data,
                      size_t size) {
    std::memcpy(surface.data(), marked().data(), surface.size() * 2);
    cinepak_decode_frame(surface.data() + ORIGIN_Y * 640 + ORIGIN_X, room_width, room_rows, data,
                         int32_t(size));
    for (int y = 0; y < 480; ++y) {
        const uint16_t* row = surface.data() + size_t(y) * 640;
        const uint16_t* mark = marked().data();
        if (y < ORIGIN_Y || y >= ORIGIN_Y + room_rows || room_width <= 0) {
            if (std::memcmp(row, mark, 1280) != 0) std::abort();
            continue;
        }
        int right = ORIGIN_X + room_width;
        if (std::memcmp(row, mark, ORIGIN_X * 2) != 0) std::abort();
        if (right < 640 && std::memcmp(row + right, mark, size_t(640 - right) * 2) != 0) std::abort();
    }
}

// The frame decoded by each decoder the build holds (and this processor
// runs) into a room of its own size; every decoder must paint the same.
void decode_with_every_decoder(int room_width, int room_rows, const uint8_t* data, size_t size) {
    static std::vector<uint16_t> first(640 * 480), other(640 * 480);
    bool decoded = false;
    for (CinepakDecoder decoder : CINEPAK_DECODERS) {
        if (!cinepak_use_decoder(decoder)) continue;
        decode_and_check(decoded ? other : first, room_width, room_rows, data, size);
        if (decoded && other != first) std::abort();
        decoded = true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool built = (colour_tables_build(), true);
    (void)built;
    if (size > 65536) return 0;
    decode_with_every_decoder(640 - ORIGIN_X, 480 - ORIGIN_Y, data, size);
    // The frame header's width and height fields are never read by the
    // decoder: use them as a smaller room.
    if (size >= 8) decode_with_every_decoder(data[5] % 600, data[7] % 440, data, size);
    return 0;
}
