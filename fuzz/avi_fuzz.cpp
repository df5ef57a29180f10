// Fuzz target: an AVI file opened from a path and played, looping or not,
// into the view of an exactly sized 640x480 heap surface, with tick steps
// taken from the input. Every walk must end or keep to its frame period,
// and nothing may change above the view or beside its 576 columns.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/cinepak.h"
#include "core/host.h"
#include "core/video.h"
#include "fuzz/support/fuzz_files.h"

namespace {

constexpr uint16_t MARK = 0x5A5A;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool built = (colour_tables_build(), true);
    (void)built;
    if (size > (1 << 20)) return 0;
    fuzz_serve_file("FMV\\CLIP.AVI", data, size);

    static std::vector<uint16_t> surface(640 * 480);
    static const std::vector<uint16_t> fresh(640 * 480, MARK);
    std::memcpy(surface.data(), fresh.data(), surface.size() * 2);
    int looping = size > 0 ? data[size - 1] & 1 : 0;
    int32_t file_size = 0;
    tick_count = 100;
    VideoStream video;
    avi_open_handle(&video, resource_open_path("FMV\\CLIP.AVI", &file_size), looping);
    for (int call = 0; call < 40 && !avi_ended(&video); ++call) {
        int32_t step = size > size_t(call) ? data[call] % 13 : FRAME_TICKS;
        tick_count = tick_count + step;
        avi_advance(&video, surface.data() + 32 * 640 + 33, 640 - 33, 480 - 32);
    }
    avi_close(&video);
    static const std::vector<uint16_t> marked(640 * 480, MARK);
    for (int y = 0; y < 480; ++y) {
        const uint16_t* row = surface.data() + size_t(y) * 640;
        const uint16_t* mark = marked.data();
        if (y < 32) {
            if (std::memcmp(row, mark, 1280) != 0) abort();
        } else if (std::memcmp(row, mark, 66) != 0 || std::memcmp(row + 609, mark, 62) != 0) {
            abort();
        }
    }
    return 0;
}
