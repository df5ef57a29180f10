// Fuzz target: GAME.SAV as the host reads it, loaded over a game in
// progress; the inventory must stay within its slots and saving what was
// loaded must give back the same record.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/host.h"
#include "core/inventory.h"
#include "core/mixer.h"
#include "core/saves.h"
#include "core/screens.h"
#include "core/script.h"
#include "fuzz/support/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_serve_user_file("GAME.SAV", data, size);
    game_state_reset();
    mixer_reset();
    inventory_reset();
    item_select(2);
    script.running_record = &scene.records[0];
    game_load();
    if (inventory.item_count < 0 || inventory.item_count > INVENTORY_SLOTS) __builtin_trap();
    if (inventory.selected_item != 0 && item_index(inventory.selected_item) < 0) __builtin_trap();
    bool loaded = size > 0 && (size < 33 || data[32] <= INVENTORY_SLOTS);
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
