// Settings and the saved game.
#include "core/saves.h"

GameConfig game_config;
SaveGame save_game;

void config_load() {
    game_config = GameConfig{};
    game_config.music_volume = 7;
    game_config.effects_volume = 10;
    game_config.fullscreen = 1;
    game_config.reserved = 1;
}
void config_save() {}
void start_music(const char*) {}
void game_save() {}
void game_load() {}
void saves_reset() { save_game = SaveGame{}; }
