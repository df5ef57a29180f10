// The game data of the targets of saved games.
#include "fuzz/support/saved_game_content.h"

#include <cstring>
#include <vector>

#include "core/inventory.h"
#include "core/saves.h"
#include "core/scene.h"
#include "fuzz/support/fuzz_files.h"

void stage_saved_game_content() {
    static bool staged = false;
    if (staged) return;
    staged = true;
    // The header comes first, then 20 zeroed bytes for each scene; the steps below fill in just
    // the bytes that matter.
    std::vector<uint8_t> scenes(SCENE_HEADER_BYTES + CONTENT_SCENES * 20, 0);
    for (int32_t n = 0; n < CONTENT_SCENES; ++n) {
        uint32_t offset = uint32_t(SCENE_HEADER_BYTES + n * 20);
        // The header opens with one 4-byte offset per scene: scene 3 lies at SCENE_HEADER_BYTES +
        // 60.
        std::memcpy(&scenes[size_t(4 * n)], &offset, 4);
        scenes[offset] = 1;                        // one record, no hotspots
        scenes[offset + 8 + 8] = OP_SHOW_PICTURE;  // its opcode
    }
    int entry = 0;
    auto give = [&](uint32_t item) {
        // Items 1 and 2 combine into item: for item 3 the value is 0x30201.
        uint32_t combination = 1 | 2 << 8 | item << 16;
        std::memcpy(&scenes[size_t(4 * SCENE_COUNT + 4 * entry++)], &combination, 4);
    };
    for (uint32_t item = 1; item <= uint32_t(CONTENT_ITEMS); ++item) {
        if (item > 2) give(item);
        give(item | HIDDEN_ITEM);
    }
    fuzz_serve_file("GAME.SEQ", scenes.data(), scenes.size());
}

bool saved_game_fits_content(const uint8_t* record, size_t size) {
    // Comes first, as the reads below rely on a whole record.
    if (size < sizeof(SaveGame)) return false;
    int32_t scene_number;
    std::memcpy(&scene_number, record, 4);
    if (scene_number < 0 || scene_number >= CONTENT_SCENES) return false;
    // Bounds the count before the loop uses it to index the item bytes that follow it.
    if (record[32] > INVENTORY_SLOTS) return false;
    for (int i = 1; i <= record[32]; ++i) {
        // The hidden form counts as its plain item: 0x81 is checked as 1, while 0x80 becomes 0 and
        // is refused.
        int32_t number = record[32 + i] & ~HIDDEN_ITEM;
        if (number < 1 || number > CONTENT_ITEMS) return false;
    }
    return true;
}
