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

namespace {

constexpr int32_t CONTENT_SCENES = 8;
constexpr int32_t CONTENT_ITEMS = 16;  // items 1..16 and hidden 0x81..0x90

// GAME.SEQ with scenes 0..7 of one record each, whose combinations give
// items 3..16 and their hidden forms (1 and 2 are the starting items).
void stage_content() {
    static bool staged = false;
    if (staged) return;
    staged = true;
    std::vector<uint8_t> scenes(SCENE_HEADER_BYTES + CONTENT_SCENES * 20, 0);
    for (int32_t n = 0; n < CONTENT_SCENES; ++n) {
        uint32_t offset = uint32_t(SCENE_HEADER_BYTES + n * 20);
        std::memcpy(&scenes[size_t(4 * n)], &offset, 4);
        scenes[offset] = 1;                        // one record, no hotspots
        scenes[offset + 8 + 8] = OP_SHOW_PICTURE;  // its opcode
    }
    int entry = 0;
    auto give = [&](uint32_t item) {
        uint32_t combination = 1 | 2 << 8 | item << 16;
        std::memcpy(&scenes[size_t(4 * SCENE_COUNT + 4 * entry++)], &combination, 4);
    };
    for (uint32_t item = 1; item <= uint32_t(CONTENT_ITEMS); ++item) {
        if (item > 2) give(item);
        give(item | HIDDEN_ITEM);
    }
    fuzz_serve_file("GAME.SEQ", scenes.data(), scenes.size());
}

// What game_load must accept: the whole record, a scene of the content and
// at most 16 items that it gives.
bool usable(const uint8_t* data, size_t size) {
    if (size < sizeof(SaveGame)) return false;
    int32_t scene_number;
    std::memcpy(&scene_number, data, 4);
    if (scene_number < 0 || scene_number >= CONTENT_SCENES) return false;
    if (data[32] > INVENTORY_SLOTS) return false;
    for (int i = 1; i <= data[32]; ++i) {
        int32_t number = data[32 + i] & ~HIDDEN_ITEM;
        if (number < 1 || number > CONTENT_ITEMS) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stage_content();
    fuzz_serve_user_file("GAME.SAV", data, size);
    core_reset();
    inventory_start_new_game();
    item_select(2);
    script_start(&scene.records[0]);
    game_load();
    if (inventory.item_count < 0 || inventory.item_count > INVENTORY_SLOTS) __builtin_trap();
    if (inventory.selected_item != 0 && item_index(inventory.selected_item) < 0) __builtin_trap();
    bool loaded = usable(data, size);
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
