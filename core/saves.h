// Settings (GAME.CFG, 32 bytes) and the one saved game (GAME.SAV, 288 bytes),
// both per-user files read and written whole through the host.
#pragma once

#include <cstdint>

struct GameConfig {
    uint8_t music_volume;    // 0..10, default 7
    uint8_t effects_volume;  // 0..10, default 10
    uint8_t fullscreen;      // 1 fullscreen, 0 windowed; default 1
    uint8_t reserved;        // written as 1
    int32_t window_left;     // outer window rectangle; width or height 0: none stored
    int32_t window_top;
    int32_t window_width;
    int32_t window_height;
    uint8_t reserved_tail[12];
};
static_assert(sizeof(GameConfig) == 32);

constexpr int SAVE_ITEM_BLOCK = 256;

struct SaveGame {
    int32_t scene_number;
    char music_name[28];            // the music playing when saved: a NUL-terminated resource name
    uint8_t items[SAVE_ITEM_BLOCK];  // count, then the item numbers in slot order
};
static_assert(sizeof(SaveGame) == 288);

extern GameConfig game_config;
extern SaveGame save_game;

// Reads GAME.CFG; when it cannot be read: all zero, then 7, 10, 1, 1.
void config_load();
// Writes GAME.CFG; a write that fails is told to the player (once until one works).
void config_save();
// Writes scene, music and inventory to GAME.SAV; tells the player when it cannot.
void game_save();
// Restores GAME.SAV; ends a running script and drops a held item that is
// not there. Nothing changes, and the player is told, when the file is
// missing, shorter than its record, or names a scene without a block, more
// than 16 items, or an item that the data never gives.
void game_load();

// The in-memory saved game back to its start (empty); game_config is kept.
void saves_reset();
