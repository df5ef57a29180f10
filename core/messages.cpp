// Texts of the messages that tell the player about a failure.
#include "core/messages.h"

#include "core/host.h"

namespace {

struct MessageTexts {
    // The table rows fill these fields by position, so the Russian text comes first in each row.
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
    {"Данные игры повреждены или неполны, играть с ними нельзя: ",
     "The game's data is damaged or incomplete and cannot be played: "},
};

}  // namespace

// The result points to a string literal, which lasts for the whole program and is not freed by the
// caller.
const char* player_message_text(PlayerMessage message, int32_t language) {
    // SAVE_DAMAGED is 2 and takes the third row, so a new message needs its row at its
    // enumerator's position.
    const MessageTexts& texts = message_texts[int32_t(message)];
    return language == 0 ? texts.russian : texts.english;
}

namespace {

constexpr int32_t MESSAGE_KINDS = int32_t(sizeof message_texts / sizeof message_texts[0]);

// The messages told and not yet shown, in the order told; each at most once.
struct ToldMessages {
    PlayerMessage waiting[MESSAGE_KINDS];
    int32_t count;
};
ToldMessages told;

}  // namespace

void tell_player(PlayerMessage message) {
    for (int32_t i = 0; i < told.count; ++i)
        if (told.waiting[i] == message) return;
    if (told.count < MESSAGE_KINDS) told.waiting[told.count++] = message;
}

void show_told_messages() {
    // Taken first: a host's message box may run the host's events, which may tell more.
    ToldMessages showing = told;
    told.count = 0;
    for (int32_t i = 0; i < showing.count; ++i)
        host_show_message(player_message_text(showing.waiting[i], current_language));
}

void messages_reset() { told.count = 0; }
