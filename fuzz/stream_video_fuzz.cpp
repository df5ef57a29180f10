// Fuzz target: a video stored in GAME1.WAD and played as the game plays
// it, streamed from the archive through the read-ahead ring of the stream
// handle, its range cut short by the input's last byte.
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

constexpr int32_t VIDEO_SECTOR = 8;  // right after the directory

// The directory with one entry, CLIP as a video, then the clip.
std::vector<uint8_t> archive_with_clip(const uint8_t* data, size_t size, uint32_t listed_size) {
    std::vector<uint8_t> archive(size_t(VIDEO_SECTOR) * SECTOR_SIZE, 0);
    std::memcpy(archive.data(), "CLIP", 4);
    archive[8] = RESOURCE_VIDEO * 16;
    archive[9] = VIDEO_SECTOR;
    for (int i = 0; i < 4; ++i) archive[12 + i] = uint8_t(listed_size >> (8 * i));
    archive.insert(archive.end(), data, data + size);
    return archive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool built = (colour_tables_build(), true);
    (void)built;
    if (size == 0 || size > (1 << 20)) return 0;
    uint32_t cut = size > 64 ? data[size - 1] % 64 : 0;
    std::vector<uint8_t> archive = archive_with_clip(data, size, uint32_t(size) - cut);
    fuzz_serve_file("GAME1.WAD", archive.data(), archive.size());
    current_language = 0;
    if (!archive_open(1)) __builtin_trap();
    int32_t clip_size = 0;
    ResourceHandle handle = resource_open("CLIP", RESOURCE_VIDEO, &clip_size);
    if (handle.kind != ResourceHandle::STREAM || clip_size != int32_t(size - cut)) __builtin_trap();
    static std::vector<uint16_t> surface(640 * 480);
    tick_count = 100;
    VideoStream video;
    avi_open_handle(&video, handle, data[0] & 1);
    for (int call = 0; call < 60 && !avi_ended(&video); ++call) {
        tick_count = tick_count + (size > size_t(call) ? data[call] % 13 : FRAME_TICKS);
        avi_advance(&video, surface.data() + 32 * 640 + 33, 640 - 33, 480 - 32);
    }
    avi_close(&video);
    archive_close();
    return 0;
}
