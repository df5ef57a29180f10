// Fuzz target: scene data (the GAME resource) loaded from a loose GAME.SEQ,
// checked, and played on the game screen for a few hundred frames of
// clicks chosen by the input's last bytes.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/archive.h"
#include "core/frame_clock.h"
#include "core/host.h"
#include "core/inventory.h"
#include "core/loop.h"
#include "core/mixer.h"
#include "core/screens.h"
#include "core/script.h"
#include "fuzz/support/fuzz_files.h"
#include "tools/scene_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    fuzz_serve_file("GAME.SEQ", data, size);

    scene_data_check(data, size, nullptr, nullptr);

    core_reset();
    screens.state = SCREEN_GAME;
    uint32_t seed = 2166136261u;
    for (size_t i = size > 16 ? size - 16 : 0; i < size; ++i) seed = (seed ^ data[i]) * 16777619u;
    scene_load(int32_t(seed % 4));
    inventory_start_new_game();
    for (int frame = 0; frame < 300 && screens.state != SCREEN_TITLE; ++frame) {
        seed = seed * 1103515245u + 12345u;
        input_state.pointer_x = int32_t((seed >> 8) % 660) - 10;
        input_state.pointer_y = int32_t((seed >> 18) % 500) - 10;
        input_state.clicked = (seed >> 28) & 3;
        input_state.held = input_state.clicked & 1;
        tick_count = tick_count + 1 + int32_t(seed & 31);
        frame_clock_set_elapsed(1 + int32_t(seed & 31));
        switch (screens.state) {
        case SCREEN_GAME: game_frame(); break;
        case SCREEN_OPTIONS: screens.state = SCREEN_GAME; break;
        case SCREEN_PREVIEW: preview_frame(); break;
        default: break;
        }
        input_state.clicked = 0;
    }
    stop_scene_video();
    return 0;
}
