// Fuzz target: GAME.CFG as the host reads it, then the options screen's
// sliders dragged over the levels it holds, and the file written back.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/buttons.h"
#include "core/host.h"
#include "core/loop.h"
#include "core/saves.h"
#include "core/screens.h"
#include "fuzz/support/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_serve_user_file("GAME.CFG", data, size);
    core_reset();
    config_load();
    if (size >= 32 && std::memcmp(&game_config, data, 32) != 0) __builtin_trap();
    volumes_apply();
    screens.state = SCREEN_GAME;
    open_options();
    uint32_t seed = size ? data[size - 1] : 0;
    for (int frame = 0; frame < 40; ++frame) {
        seed = seed * 1103515245u + 12345u;
        input_state.pointer_x = frame % 2 ? 395 : 438;
        input_state.pointer_y = int32_t((seed >> 16) % 400) - 50;
        input_state.clicked = frame % 7 == 0;
        input_state.held = frame % 9 != 8;
        options_frame();
        input_state.clicked = 0;
        if (game_config.music_volume > 10 || game_config.effects_volume > 10) __builtin_trap();
    }
    if (fuzz_written_user_file().size() != 32) __builtin_trap();
    return 0;
}
