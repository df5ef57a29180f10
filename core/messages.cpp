// Texts of the messages that tell the player about a failure.
#include "core/messages.h"

#include "core/host.h"

namespace {

struct MessageTexts {
    const char* russian;
    const char* english;
};

// Indexed by PlayerMessage.
constexpr MessageTexts message_texts[] = {
    {"Не удалось сохранить игру.", "The game could not be saved."},
    {"Не удалось загрузить сохранённую игру.", "The saved game could not be loaded."},
    {"Сохранённая игра повреждена и не загружена.", "The saved game is damaged and was not loaded."},
    {"Не удалось сохранить настройки.", "The settings could not be saved."},
    {"Не удалось прочитать часть данных игры; игра продолжается без неё.",
     "Part of the game's data could not be read; the game goes on without it."},
};

}  // namespace

const char* player_message_text(PlayerMessage message, int32_t language) {
    const MessageTexts& texts = message_texts[int32_t(message)];
    return language == 0 ? texts.russian : texts.english;
}

void tell_player(PlayerMessage message) { host_show_message(player_message_text(message, current_language)); }
