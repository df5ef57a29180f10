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
// The game as it is now (scene, music, inventory), as game_save keeps it.
void saved_game_take(SaveGame& out);
// Tells how a write of a saved game's file went: 1 written (a notice says
// so), 2 handed to a writer in the background (told once it is known),
// 0 failed (a notice says why, as far as the host knows).
void saved_game_written(int written, const char* name);
// Tells the player when a save that went to a background writer did not
// reach the disk; the loop asks after each frame's work.
void saves_check_written();
// Restores GAME.SAV; ends a running script and drops a held item that is
// not there. Nothing changes, and the player is told, when the file is
// missing, shorter than its record, or names a scene without a block, more
// than 16 items, or an item that the data never gives. 1 when loaded.
int game_load();

// 1 when size bytes are a whole saved game of at most 16 items, whatever
// the data.
int saved_game_whole(const SaveGame& saved, int32_t size);
// 1 when a saved game of size bytes can be played on from with this data
// (the checks of game_load).
int saved_game_usable(const SaveGame& saved, int32_t size);
// Plays on from a usable saved game, as game_load does once it has read it.
void saved_game_play_on(const SaveGame& saved);

// The in-memory saved game back to its start (empty).
void saves_reset();
