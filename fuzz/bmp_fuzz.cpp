// Fuzz target: a picture resource loaded as a loose file IMG/X.BMP into a
// new buffer, into a place of a fixed surface with a smaller room, and with
// a new buffer narrower than the picture.

#include <cstdint>
#include <string>

#include "core/archive.h"
#include "core/image.h"
#include "fuzz/support/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4 << 20)) return 0;
    fuzz_serve_file("IMG\\X.BMP", data, size);
    current_language = 0;

    int32_t width = 0, height = 0;
    uint16_t* pixels = image_load("X", nullptr, 0, &width, &height, 0, 0);
    if (pixels) {
        // Touch the whole buffer so that a short allocation shows.
        volatile uint16_t sum = 0;
        for (int64_t i = 0; i < int64_t(width) * height; ++i) sum = uint16_t(sum + pixels[i]);
    }
    image_free(pixels);

    static uint16_t surface[96 * 80];
    image_load("X", surface + 96 * 20 + 30, 192, nullptr, nullptr, 66, 60);
    image_free(image_load("X", nullptr, 6, nullptr, nullptr, 0, 0));
    return 0;
}
