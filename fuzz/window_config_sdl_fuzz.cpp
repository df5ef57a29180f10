// Fuzz target: the window fields of GAME.CFG as the SDL host uses them,
// through its platform-free rules. The first 32 bytes are the file; the
// rest choose the screen's usable area, the window frame and the points
// the pointer visits. The window must fit the area, the picture its client
// area, and the pointer must map without overflowing.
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

// The picture lies inside the client area and its corners map onto the frame buffer.
void check_linux_picture(int32_t width, int32_t height) {
    ViewRect picture = picture_inside(width, height);
    expect(picture.x >= 0 && picture.y >= 0 && picture.x + picture.width <= width &&
           picture.y + picture.height <= height);
    int32_t x = -1, y = -1;
    if (!client_to_frame(picture, picture.x, picture.y, &x, &y)) return;
    expect(x == 0 && y == 0);
    expect(client_to_frame(picture, picture.x + picture.width - 1, picture.y + picture.height - 1, &x, &y));
    expect(x >= 0 && x < 640 && y >= 0 && y < 480);
}

void check_linux(InputNumbers& rest) {
    ViewRect usable{int32_t(rest.next(8192)) - 4096, int32_t(rest.next(8192)) - 4096, int32_t(rest.next(16384)) + 1,
                    int32_t(rest.next(16384)) + 1};
    FrameSize frame{int32_t(rest.next(200)), int32_t(rest.next(200)), int32_t(rest.next(200)),
                    int32_t(rest.next(200))};
    bool stored = game_config.window_width > 0 && game_config.window_height > 0;
    ViewRect client = stored ? fit_client_rect({game_config.window_left, game_config.window_top,
                                                game_config.window_width, game_config.window_height},
                                               usable, frame)
                             : first_client_rect(usable, frame);
    int64_t room_width = int64_t(usable.width) - frame.left - frame.right;
    int64_t room_height = int64_t(usable.height) - frame.top - frame.bottom;
    expect(client.width >= 1 && client.height >= 1);
    if (room_width >= 1) {
        expect(client.width <= room_width);
        expect(client.width >= std::min<int64_t>(640, room_width));
        expect(int64_t(client.x) - frame.left >= usable.x);
        expect(int64_t(client.x) + client.width + frame.right <= int64_t(usable.x) + usable.width);
    }
    if (room_height >= 1) {
        expect(client.height <= room_height);
        expect(client.height >= std::min<int64_t>(480, room_height));
        expect(int64_t(client.y) - frame.top >= usable.y);
        expect(int64_t(client.y) + client.height + frame.bottom <= int64_t(usable.y) + usable.height);
    }
    check_linux_picture(client.width, client.height);
    for (int i = 0; i < 4; ++i) {
        int32_t x, y;
        client_to_frame(picture_inside(client.width, client.height), int32_t(rest.next(1 << 20)) - (1 << 19),
                        int32_t(rest.next(1 << 20)) - (1 << 19), &x, &y);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    InputNumbers rest = fuzz_load_config(data, size);
    check_linux(rest);
    return 0;
}
