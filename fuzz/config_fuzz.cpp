// Fuzz target: GAME.CFG as the host reads it, then the options screen's
// sliders dragged over the levels it holds, and the file written back.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/buttons.h"
#include "core/host.h"
#include "core/mixer.h"
#include "core/saves.h"
#include "core/screens.h"

namespace {
const uint8_t* input_data;
size_t input_size;
std::vector<uint8_t> written;
}  // namespace

__attribute__((weak)) int32_t host_poll() { return tick_count; }
__attribute__((weak)) int32_t host_wait() { return tick_count + 1; }
__attribute__((weak)) void host_present() {}
__attribute__((weak)) void request_quit() { quit_requested = 1; }
__attribute__((weak)) void audio_open() {}
__attribute__((weak)) void audio_close() {}
__attribute__((weak)) void sound_lock() {}
__attribute__((weak)) void sound_unlock() {}
__attribute__((weak)) int ask_for_disc(int) { return 0; }
__attribute__((weak)) void install_source_path(char* buffer) { buffer[0] = 0; }
__attribute__((weak)) int read_user_file(const char* name, void* buffer, int32_t size) {
    if (std::strcmp(name, "GAME.CFG") != 0 || input_size == 0) return 0;
    std::memcpy(buffer, input_data, input_size < size_t(size) ? input_size : size_t(size));
    return 1;
}
__attribute__((weak)) int write_user_file(const char*, const void* buffer, int32_t size) {
    auto bytes = static_cast<const uint8_t*>(buffer);
    written.assign(bytes, bytes + size);
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    input_data = data;
    input_size = size;
    written.clear();
    game_state_reset();
    mixer_reset();
    config_load();
    if (size >= 32 && std::memcmp(&game_config, data, 32) != 0) __builtin_trap();
    set_channel_volume(CHANNEL_MUSIC, game_config.music_volume);
    set_channel_volume(CHANNEL_EFFECTS, game_config.effects_volume);
    screen_state = SCREEN_GAME;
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
    if (written.size() != 32) __builtin_trap();
    return 0;
}
