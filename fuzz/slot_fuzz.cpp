// Fuzz target: a slot file of the slot page (SLOT1.SAV) as the host reads
// it, loaded over a game in progress. The first byte chooses whether the
// rest is the file as it is, or a record sealed with its right checksum so
// that the checks behind the checksum are reached. A record is loaded
// whole or not at all, the page's reading of the slots takes any file, and
// the inventory stays within its slots.
#include <cstdint>
#include <cstring>

#include "core/inventory.h"
#include "core/loop.h"
#include "core/save_slots.h"
#include "core/script.h"
#include "fuzz/support/fuzz_files.h"
#include "fuzz/support/saved_game_content.h"

namespace {

// The input as a whole record: its bytes up to the checksum (zeros where
// it is shorter), then the checksum of them.
const uint8_t* sealed(const uint8_t* data, size_t size, size_t* out_size) {
    static SlotRecord record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, data, size < offsetof(SlotRecord, checksum) ? size : offsetof(SlotRecord, checksum));
    record.checksum = slot_record_checksum(record);
    *out_size = sizeof record;
    return reinterpret_cast<const uint8_t*>(&record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    stage_saved_game_content();
    size_t file_size = size - 1;
    const uint8_t* file = data[0] & 1 ? sealed(data + 1, size - 1, &file_size) : data + 1;
    fuzz_serve_user_file("SLOT1.SAV", file, file_size);
    core_reset();
    save_slots_offer(1);
    inventory_start_new_game();
    script_start(&scene.records[0]);

    static SlotView views[SAVE_SLOTS];
    slots_read(views, SlotCheck::AGAINST_DATA);
    SlotRecord record{};
    std::memcpy(&record, file, file_size < sizeof record ? file_size : sizeof record);
    const bool usable = slot_record_whole(record, int32_t(file_size)) &&
                        saved_game_fits_content(reinterpret_cast<const uint8_t*>(&record.game), sizeof record.game);
    if ((views[1].state == SlotState::USED) != usable) __builtin_trap();

    const int loaded = slot_load(1);
    if (loaded != (usable ? 1 : 0)) __builtin_trap();
    if (loaded != (script.running_record == nullptr)) __builtin_trap();  // a load ends the script, a refusal does not
    if (loaded && scene.scene_number != record.game.scene_number) __builtin_trap();
    if (inventory.item_count < 0 || inventory.item_count > INVENTORY_SLOTS) __builtin_trap();
    return 0;
}
