// Fuzz target: the window fields of GAME.CFG as the Windows hosts use them,
// through their platform-free rules: the 32-bit build's fixed 640x480
// window and the 64-bit build's stored or default rectangle. The first 32
// bytes are the file; the rest choose the frame, the points the pointer
// visits and a picture to cover the client area with.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/saves.h"
#include "fuzz/support/fuzz_files.h"
#include "fuzz/support/input_numbers.h"
#include "hostkit/window_geometry.h"

namespace {

void expect(bool holds) {
    if (!holds) __builtin_trap();
}

// The Windows window system keeps a window's client area within 16-bit
// coordinates, whatever size the window was asked for.
int32_t windows_client_extent(int64_t outer, int32_t frame) {
    return int32_t(std::clamp<int64_t>(outer - frame, 0, 32767));
}

void check_windows_picture(int32_t width, int32_t height, InputNumbers& rest) {
    ViewRect view = picture_filling_height(width, height);
    if (height > 0) expect(view.width > 0);
    int32_t x = -1, y = -1;
    if (client_to_frame(view, view.x, 0, &x, &y)) expect(x == 0 && y == 0);
    for (int i = 0; i < 4; ++i)
        client_to_frame(view, int32_t(rest.next(65536)) - 32768, int32_t(rest.next(65536)) - 32768, &x, &y);
    ViewRect cover = cover_rect(int32_t(rest.next(4096)) + 1, int32_t(rest.next(4096)) + 1, width, height);
    if (width > 0 && height > 0) expect(cover.width >= width && cover.height >= height);
}

void check_windows(InputNumbers& rest) {
    // The 32-bit build: a 640x480 window without a frame, whatever is stored.
    check_windows_picture(640, 480, rest);
    // The 64-bit build: the stored outer rectangle, or 1280x960 inside a frame when none is stored.
    int32_t frame_width = int32_t(rest.next(64)), frame_height = int32_t(rest.next(96));
    bool stored = game_config.window_width > 0 && game_config.window_height > 0;
    int64_t outer_width = stored ? game_config.window_width : 1280 + frame_width;
    int64_t outer_height = stored ? game_config.window_height : 960 + frame_height;
    check_windows_picture(windows_client_extent(outer_width, frame_width),
                          windows_client_extent(outer_height, frame_height), rest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    InputNumbers rest = fuzz_load_config(data, size);
    check_windows(rest);
    return 0;
}
