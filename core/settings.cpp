// Settings (GAME.CFG): a fixed record of raw little-endian bytes read and
// written whole. A shorter file replaces only the bytes it has, over the
// defaults.
#include "core/settings.h"

#include "core/host.h"
#include "core/messages.h"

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
void config_load() {
    config_defaults();
    GameConfig read = game_config;
    if (read_user_file("GAME.CFG", &read, sizeof read) > 0) game_config = read;
}

// The sliders write GAME.CFG at every step of a drag: a medium that cannot
// be written is told once, and again only after a write has worked.
static int32_t settings_failure_told;

void config_save() {
    if (write_user_file("GAME.CFG", &game_config, sizeof game_config)) {
        settings_failure_told = 0;
    } else if (!settings_failure_told) {
        settings_failure_told = 1;
        tell_player(PlayerMessage::SETTINGS_FAILED);
    }
}

void settings_reset() { settings_failure_told = 0; }
