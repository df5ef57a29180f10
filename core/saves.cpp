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

void saved_game_written(int written, const char* name) {
    if (written == 1) notice_show(Notice::SAVED);
    if (written == 0) notice_show(Notice::SAVE_FAILED, user_file_failure(name));
}

void saved_game_take(SaveGame& out) {
    // A scene that failed to load is not saved: its data would refuse the
    // save. The last scene that loaded is.
    out.scene_number = scene.loaded_scene_number >= 0 ? scene.loaded_scene_number : scene.scene_number;
    static_assert(sizeof out.music_name == sizeof music.name);
    std::memcpy(out.music_name, music.name, sizeof out.music_name);
    std::memset(out.items, 0, sizeof out.items);
    inventory_store(out.items);
}

void game_save() {
    saved_game_take(save_game);
    saved_game_written(write_user_file("GAME.SAV", &save_game, sizeof save_game), "GAME.SAV");
}

void saves_check_written() {
    const int outcome = user_file_written("GAME.SAV");
    if (outcome != 0) saved_game_written(outcome > 0 ? 1 : 0, "GAME.SAV");
}

// A saved game that the game can go on from: the whole record, a scene of
// the data and at most 16 items that a game of this data can hold (the
// starting items and those it gives), so a save the game wrote is never
// refused by the same data.
int saved_game_whole(const SaveGame& saved, int32_t size) {
    return size == int32_t(sizeof saved) && saved.items[0] <= INVENTORY_SLOTS ? 1 : 0;
}

int saved_game_usable(const SaveGame& saved, int32_t size) {
    if (!saved_game_whole(saved, size)) return 0;
    int32_t count = saved.items[0];
    uint8_t can_hold[256];
    scene_data_given_items(can_hold);
    for (int32_t item : STARTING_ITEMS) can_hold[item] = 1;
    can_hold[0] = 0;
    for (int32_t i = 1; i <= count; ++i)
        if (!can_hold[saved.items[i]]) return 0;
    return scene_exists(saved.scene_number);
}

int game_load() {
    SaveGame read{};
    int32_t size = read_user_file("GAME.SAV", &read, sizeof read);
    if (size < 0) {
        notice_show(Notice::NO_SAVED_GAME);
        return 0;
    }
    // Nothing changes unless the whole record can be played on from.
    if (!saved_game_usable(read, size)) {
        notice_show(Notice::SAVE_DAMAGED);
        return 0;
    }
    saved_game_play_on(read);
    return 1;
}

void saved_game_play_on(const SaveGame& saved) {
    save_game = saved;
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
