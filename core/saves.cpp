// The saved game (GAME.SAV): a fixed record of raw little-endian bytes
// read and written whole.
#include "core/saves.h"

#include <cstring>

#include "core/host.h"
#include "core/inventory.h"
#include "core/music.h"
#include "core/notices.h"
#include "core/screens.h"
#include "core/script.h"

SaveGame save_game;

// How a write of a saved game went: 1 written, 2 handed to a writer in the
// background (told once it is on disk), 0 failed.
static void tell_save_written(int written, const char* name) {
    if (written == 1) notice_show(Notice::SAVED);
    if (written == 0) notice_show(Notice::SAVE_FAILED, user_file_failure(name));
}

void game_save() {
    // A scene that failed to load is not saved: its data would refuse the
    // save. The last scene that loaded is.
    save_game.scene_number = scene.loaded_scene_number >= 0 ? scene.loaded_scene_number : scene.scene_number;
    static_assert(sizeof save_game.music_name == sizeof music.name);
    std::memcpy(save_game.music_name, music.name, sizeof save_game.music_name);
    std::memset(save_game.items, 0, sizeof save_game.items);
    inventory_store(save_game.items);
    const int written = write_user_file("GAME.SAV", &save_game, sizeof save_game);
    tell_save_written(written, "GAME.SAV");
}

void saves_check_written() {
    const int outcome = user_file_written("GAME.SAV");
    if (outcome != 0) tell_save_written(outcome > 0 ? 1 : 0, "GAME.SAV");
}

// A saved game that the game can go on from: the whole record, a scene of
// the data and at most 16 items that a game of this data can hold (the
// starting items and those it gives), so a save the game wrote is never
// refused by the same data.
static bool save_usable(const SaveGame& saved, int32_t size) {
    if (size != int32_t(sizeof saved)) return false;
    int32_t count = saved.items[0];
    if (count > INVENTORY_SLOTS) return false;
    uint8_t can_hold[256];
    scene_data_given_items(can_hold);
    for (int32_t item : STARTING_ITEMS) can_hold[item] = 1;
    can_hold[0] = 0;
    for (int32_t i = 1; i <= count; ++i)
        if (!can_hold[saved.items[i]]) return false;
    return scene_exists(saved.scene_number);
}

void game_load() {
    SaveGame read{};
    int32_t size = read_user_file("GAME.SAV", &read, sizeof read);
    if (size < 0) {
        notice_show(Notice::NO_SAVED_GAME);
        return;
    }
    // Nothing changes unless the whole record can be played on from.
    if (!save_usable(read, size)) {
        notice_show(Notice::SAVE_DAMAGED);
        return;
    }
    save_game = read;
    inventory_restore(save_game.items);
    if (inventory.selected_item != 0 && item_index(inventory.selected_item) < 0) item_select(0);
    script_stop();
    scene_load(save_game.scene_number);
    music_resume(save_game.music_name);
    script_redraw_scene();
    screens_game_loaded();
    notice_show(Notice::LOADED);
}

void saves_reset() {
    save_game = SaveGame{};
}
