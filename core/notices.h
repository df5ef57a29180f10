// Notices: short lines at the top of the view that tell the player how a
// save or a load went, or what failed behind the game, for about two
// seconds, in the game's language. They never stop the game.
//
// Like the captions, a notice is drawn over the frame after the screen's
// work, and the pixels under it are put back before the next frame's.
#pragma once

#include <cstdint>

#include "core/host.h"

enum class Notice : int32_t {
    SAVED,            // the save is on disk
    LOADED,           // a saved game was loaded
    NO_SAVED_GAME,    // there is nothing to load yet
    SAVE_FAILED,      // a save could not be written (a reason may follow)
    SAVE_DAMAGED,     // a saved game was read but refused
    SETTINGS_FAILED,  // GAME.CFG could not be written (a reason may follow)
    DATA_UNREADABLE,  // a resource of the game's data could not be read in play
};

// How long a notice stays, in ticks.
constexpr int32_t NOTICE_TICKS = 120;
// The most notices on screen at once; a newer one takes the oldest's place.
constexpr int32_t NOTICES_AT_ONCE = 3;

// Shows notice from this frame on; reason (a UserFileFailure) is said with
// the failures of writes. The same notice told again while it shows starts
// its time again.
void notice_show(Notice notice, int32_t reason = USER_FILE_FAILED);

// The UTF-8 text of a notice in a language (0 Russian, anything else
// English) into out (size bytes, cut to fit). Its length.
int32_t notice_text(Notice notice, int32_t reason, int32_t language, char* out, int32_t size);

// After the screen's work: counts the notices' time down and draws those
// that still show; before the pointer is drawn.
void notices_draw();
// Puts back the pixels under the notices drawn; after the pointer's.
void notices_restore();

// The newest notice on screen, "" when none shows.
const char* notice_shown();

// No notice shows.
void notices_reset();
