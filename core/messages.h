// What the game tells the player when something they asked for fails: the
// texts in both languages, shown through the host's message box after the
// frame that failed.
#pragma once

#include <cstdint>

enum class PlayerMessage : int32_t {
    SAVE_FAILED,        // GAME.SAV could not be written
    LOAD_FAILED,        // GAME.SAV could not be read (there may be none)
    SAVE_DAMAGED,       // GAME.SAV was read but refused
    SETTINGS_FAILED,    // GAME.CFG could not be written
    DATA_UNREADABLE,    // a resource of the game's data could not be read in play
    DATA_DAMAGED,       // the archive cannot be played from (its path follows)
};

// The UTF-8 text of a message in a language (0 Russian, anything else English).
const char* player_message_text(PlayerMessage message, int32_t language);

// Keeps the message to be shown after the frame's work: the player is told
// between frames, never from inside host_poll or a screen. The same message
// told again before it is shown is shown once.
void tell_player(PlayerMessage message);
// Shows the messages told so far, in order, in the current language through
// host_show_message (the main loop, after each frame is presented).
void show_told_messages();
// Forgets the messages not shown yet.
void messages_reset();
