// Fuzz target: GAME.SAV as the host reads it, loaded over a game in
// progress, with content of scenes 0..7 that gives items 1..16; a
// record is loaded whole or not at all, the inventory stays within its
// slots and saving what was loaded gives back the same record.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/inventory.h"
#include "core/loop.h"
#include "core/mixer.h"
#include "core/saves.h"
#include "core/screens.h"
#include "core/script.h"
#include "fuzz/support/fuzz_files.h"
#include "fuzz/support/saved_game_content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stage_saved_game_content();
    fuzz_serve_user_file("GAME.SAV", data, size);
    core_reset();
    inventory_start_new_game();
    item_select(2);
    script_start(&scene.records[0]);
    game_load();
    if (inventory.item_count < 0 || inventory.item_count > INVENTORY_SLOTS) __builtin_trap();
    if (inventory.selected_item != 0 && item_index(inventory.selected_item) < 0) __builtin_trap();
    bool loaded = saved_game_fits_content(data, size);
    if (loaded != (script.running_record == nullptr)) __builtin_trap();
    SaveGame before = save_game;
    game_save();
    const std::vector<uint8_t>& written = fuzz_written_user_file();
    if (written.size() != sizeof(SaveGame)) __builtin_trap();
    if (loaded) {
        // The saved items are those loaded; the rest of the block is zero.
        if (std::memcmp(written.data() + 32, before.items, 1 + before.items[0]) != 0) __builtin_trap();
        for (size_t i = 33 + before.items[0]; i < written.size(); ++i)
            if (written[i] != 0) __builtin_trap();
    }
    return 0;
}
