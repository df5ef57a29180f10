// What the game tells the player when something they asked for fails: the
// texts in both languages, shown through the host's message box.
#pragma once

#include <cstdint>

enum class PlayerMessage : int32_t {
    SAVE_FAILED,        // GAME.SAV could not be written
    LOAD_FAILED,        // GAME.SAV could not be read (there may be none)
    SAVE_DAMAGED,       // GAME.SAV was read but refused
    SETTINGS_FAILED,    // GAME.CFG could not be written
    DATA_UNREADABLE,    // a resource of the game's data could not be read in play
};

// The UTF-8 text of a message in a language (0 Russian, anything else English).
const char* player_message_text(PlayerMessage message, int32_t language);

// Shows the message in the current language through host_show_message.
void tell_player(PlayerMessage message);
