// What a host needs of the game besides core/host.h: reading the settings
// at start, playing the game, why it ended, a summary of its state,
// where the buttons are on the screen (for touch targets of its own), and
// what of the archive to fetch first (for a host that fetches it).
#pragma once

#include <cstdint>

#include "core/fetch_plan.h"
#include "core/host.h"
#include "core/layout.h"
#include "core/settings.h"

// Why game_run returned.
enum class GameEnd : int32_t {
    PLAYER_QUIT,   // quit_requested ended the main loop
    DATA_MISSING,  // neither the archive nor the loose-file layout was found
    DATA_DAMAGED,  // the archive is there but cannot be played from
};

// The line that tells the player why game_run ended with DATA_DAMAGED, in
// the current language, naming the archive as the host shows it
// (shown_path, the host's path for game_archive_path). The length written
// (without the NUL); cut to fit size bytes.
int32_t game_damaged_text(const char* shown_path, char* out, int32_t size);
// The game path of the archive that game_run played or refused
// ("GAME1.WAD", "EN\GAME1.WAD", or below the installation source).
const char* game_archive_path();

// 1 while the music waits for its bytes (on a host that fetches them).
int game_music_waiting();

// The first step of every host, before it opens its window: fixes the
// language (0 Russian, 1 English) and reads GAME.CFG into game_config.
// 1 when GAME.CFG was read, 0 when there is none and the defaults were taken.
int game_prepare(int32_t language);

// The host offers the page of save slots with pictures behind the options'
// Save and Load (the Linux and browser hosts); before game_run. Without it
// the options keep the one slot of GAME.SAV.
void game_offer_save_slots();

// Plays the game: from the archive GAME1.WAD (here, at the installation
// source, or after asking for the disc), else from the loose-file layout
// when the game folder holds GAME.SEQ, until quit_requested is set.
GameEnd game_run();

// A JSON object summing up the game state for tests and authors (the
// screen, scene, inventory, music, script, volumes, the caption and the
// notice on screen, the slot page and the save slots where the host offers
// them, the frames presented and the tick), one member a line, with
// host_members (more "\"name\": value" members separated by ",\n  ", or
// nullptr) at its end. The length written (without the NUL), or -1 when it
// does not fit size bytes.
int32_t game_state_json(char* out, int32_t size, const char* host_members);
// Enough for the summary without host members, also with the longest
// caption on screen (1023 bytes, each escaped in at most 6).
constexpr int32_t GAME_STATE_JSON_SIZE = 12288;
