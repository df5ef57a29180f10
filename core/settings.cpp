// Settings (GAME.CFG): a fixed record of raw little-endian bytes read and
// written whole. A shorter file replaces only the bytes it has, over the
// defaults.
#include "core/settings.h"

#include "core/host.h"
#include "core/notices.h"
#include "core/mixer.h"

GameConfig game_config;

static void config_defaults() {
    game_config = GameConfig{};
    game_config.music_volume = 7;
    game_config.effects_volume = 10;
    game_config.fullscreen = 1;
    game_config.reserved = 1;
}

// The bytes that are there replace the defaults; a short or empty file
// keeps the defaults for the rest (an empty one would otherwise mute the game).
int config_load() {
    config_defaults();
    GameConfig read = game_config;
    int32_t size = read_user_file("GAME.CFG", &read, sizeof read);
    if (size > 0) game_config = read;
    return size >= 0 ? 1 : 0;
}

// The sliders write GAME.CFG at every step of a drag: a medium that cannot
// be written is told once, and again only after a write has worked.
static int32_t settings_failure_told;

// A write that is known to have reached the disk (1) or failed (-1).
static void settings_write_went(int outcome) {
    if (outcome > 0) {
        settings_failure_told = 0;
    } else if (outcome < 0 && !settings_failure_told) {
        settings_failure_told = 1;
        notice_show(Notice::SETTINGS_FAILED, user_file_failure("GAME.CFG"));
    }
}

void config_save() {
    int written = write_user_file("GAME.CFG", &game_config, sizeof game_config);
    // Handed to a background writer (2): config_check_written hears how it went.
    if (written != 2) settings_write_went(written == 1 ? 1 : -1);
}

void config_check_written() { settings_write_went(user_file_written("GAME.CFG")); }

static void give_volume(Volume volume, int32_t level) {
    if (volume == Volume::MUSIC) {
        set_channel_volume(CHANNEL_MUSIC, level);
    } else {
        set_channel_volume(CHANNEL_VIDEO, level);
        set_channel_volume(CHANNEL_EFFECTS, level);
    }
}

void volumes_apply() {
    give_volume(Volume::MUSIC, game_config.music_volume);
    give_volume(Volume::EFFECTS, game_config.effects_volume);
}

void config_store_volume(Volume volume, int32_t level) {
    (volume == Volume::MUSIC ? game_config.music_volume : game_config.effects_volume) = uint8_t(level);
    give_volume(volume, level);
    config_save();
}

ConfigWindow config_window() {
    return {game_config.window_left, game_config.window_top, game_config.window_width, game_config.window_height};
}

static bool same_window(ConfigWindow a, ConfigWindow b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

void config_set_window(ConfigWindow window) {
    game_config.window_left = window.left;
    game_config.window_top = window.top;
    game_config.window_width = window.width;
    game_config.window_height = window.height;
}

void config_store_window(ConfigWindow window) {
    if (same_window(window, config_window())) return;
    config_set_window(window);
    config_save();
}

void config_set_fullscreen(int32_t fullscreen) { game_config.fullscreen = fullscreen ? 1 : 0; }

void config_store_fullscreen(int32_t fullscreen) {
    if ((fullscreen ? 1 : 0) == game_config.fullscreen) return;
    config_set_fullscreen(fullscreen);
    config_save();
}

void settings_reset() { settings_failure_told = 0; }
