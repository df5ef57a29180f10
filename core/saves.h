// The one saved game (GAME.SAV, 288 bytes), a per-user file read and
// written whole through the host. The settings are in settings.h.
#pragma once

#include <cstdint>

#include "core/settings.h"

constexpr int SAVE_ITEM_BLOCK = 256;

struct SaveGame {
    int32_t scene_number;
    char music_name[28];            // the music playing when saved: a NUL-terminated resource name
    uint8_t items[SAVE_ITEM_BLOCK];  // count, then the item numbers in slot order
};
static_assert(sizeof(SaveGame) == 288);

extern SaveGame save_game;

// Writes scene, music and inventory to GAME.SAV; tells the player when it cannot.
void game_save();
// Tells the player when a save that went to a background writer did not
// reach the disk; the loop asks after each frame's work.
void saves_check_written();
// Restores GAME.SAV; ends a running script and drops a held item that is
// not there. Nothing changes, and the player is told, when the file is
// missing, shorter than its record, or names a scene without a block, more
// than 16 items, or an item that the data never gives.
void game_load();

// The in-memory saved game back to its start (empty).
void saves_reset();
