// Save slots with pictures: the slot records and their files.
#include "core/save_slots.h"

#include <cstddef>
#include <cstring>

#include "core/notices.h"
#include "core/screens.h"

namespace {

constexpr char MARK[8] = {'M', 'O', 'L', 'V', 'S', 'L', 'O', 'T'};
constexpr uint32_t VERSION = 1;
constexpr const char* QUICK_PICTURE_FILE = "GAME.PIC";
constexpr const char* SLOT_FILES[SAVE_SLOTS] = {"GAME.SAV",  "SLOT1.SAV", "SLOT2.SAV", "SLOT3.SAV", "SLOT4.SAV",
                                                "SLOT5.SAV", "SLOT6.SAV", "SLOT7.SAV", "SLOT8.SAV"};

struct SaveSlotsState {
    int32_t offered;   // the host's choice
    uint32_t pending;  // bit k: slot k's file is with a writer in the background
};
SaveSlotsState slots_state;

// Room for one byte past a record: a longer file is not a record either.
struct SlotFile {
    SlotRecord record;
    uint8_t beyond;
};

uint32_t crc32(const uint8_t* bytes, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The view with the save: as it is where the game shows the scene now, as
// it was before the options, the preview or this page covered it.
void picture_for_save(uint16_t* out) {
    const int32_t state = screens.state;
    if (state == SCREEN_OPTIONS || state == SCREEN_PREVIEW || state == SCREEN_SLOTS)
        std::memcpy(out, view_picture_kept(), VIEW_PICTURE_PIXELS * sizeof *out);
    else
        view_picture_take(out);
}

void make_record(SlotRecord& record, const SaveGame& game) {
    record = SlotRecord{};
    std::memcpy(record.mark, MARK, sizeof MARK);
    record.version = VERSION;
    record.game = game;
    HostTime now{};
    if (host_local_time(&now)) {
        record.year = uint16_t(now.year);
        record.month = uint8_t(now.month);
        record.day = uint8_t(now.day);
        record.hour = uint8_t(now.hour);
        record.minute = uint8_t(now.minute);
        record.has_time = 1;
    }
    picture_for_save(record.picture);
    record.checksum = slot_record_checksum(record);
}

// Reads a slot record; its size, or -1 when there is no file.
int32_t read_record(const char* name, SlotFile& file) {
    return read_user_file(name, &file, int32_t(sizeof file));
}

void show_record(const SlotRecord& record, SlotView& view) {
    view.has_time = record.has_time;
    view.time = HostTime{record.year, record.month, record.day, record.hour, record.minute};
    view.has_picture = 1;
    std::memcpy(view.picture, record.picture, sizeof view.picture);
}

bool game_usable(const SaveGame& game, int32_t size, SlotCheck check) {
    return (check == SlotCheck::AGAINST_DATA ? saved_game_usable(game, size) : saved_game_whole(game, size)) != 0;
}

void read_quick_slot(SlotView& view, SlotFile& file, SlotCheck check) {
    SaveGame game{};
    const int32_t size = read_user_file(SLOT_FILES[QUICK_SLOT], &game, int32_t(sizeof game));
    if (size < 0) return;
    if (!game_usable(game, size, check)) {
        view.state = SlotState::DAMAGED;
        return;
    }
    view.state = SlotState::USED;
    view.scene_number = game.scene_number;
    // The picture counts while it is of this very game: a GAME.SAV that
    // another build wrote since has none.
    const int32_t picture_size = read_record(QUICK_PICTURE_FILE, file);
    if (slot_record_whole(file.record, picture_size) && std::memcmp(&file.record.game, &game, sizeof game) == 0)
        show_record(file.record, view);
}

void read_slot(int32_t k, SlotView& view, SlotFile& file, SlotCheck check) {
    const int32_t size = read_record(SLOT_FILES[k], file);
    if (size < 0) return;
    if (!slot_record_whole(file.record, size) || !game_usable(file.record.game, int32_t(sizeof(SaveGame)), check)) {
        view.state = SlotState::DAMAGED;
        return;
    }
    view.state = SlotState::USED;
    view.scene_number = file.record.game.scene_number;
    show_record(file.record, view);
}

// Written at once (1) or failed (0): told now; handed over (2): told when known.
void note_written(int32_t k, int written) {
    if (written == 2) slots_state.pending |= 1u << k;
    else saved_game_written(written, SLOT_FILES[k]);
}

SlotFile file_buffer;  // one record read or written at a time

}  // namespace

void save_slots_offer(int offered) { slots_state.offered = offered ? 1 : 0; }

int save_slots_offered() { return slots_state.offered; }

const char* slot_file_name(int32_t k) { return k >= 0 && k < SAVE_SLOTS ? SLOT_FILES[k] : ""; }

uint32_t slot_record_checksum(const SlotRecord& record) {
    return crc32(reinterpret_cast<const uint8_t*>(&record), offsetof(SlotRecord, checksum));
}

int slot_record_whole(const SlotRecord& record, int32_t size) {
    return size == int32_t(sizeof record) && std::memcmp(record.mark, MARK, sizeof MARK) == 0 &&
           record.version == VERSION && record.checksum == slot_record_checksum(record);
}

void slots_read(SlotView views[SAVE_SLOTS], SlotCheck check) {
    for (int32_t k = 0; k < SAVE_SLOTS; ++k) {
        views[k] = SlotView{};
        if (k == QUICK_SLOT) read_quick_slot(views[k], file_buffer, check);
        else read_slot(k, views[k], file_buffer, check);
    }
}

void slot_save(int32_t k) {
    if (k < 0 || k >= SAVE_SLOTS) return;
    SlotRecord& record = file_buffer.record;
    if (k == QUICK_SLOT) {
        game_save();
        // The game is saved whether or not its picture is: that write is not told.
        make_record(record, save_game);
        write_user_file(QUICK_PICTURE_FILE, &record, int32_t(sizeof record));
        return;
    }
    SaveGame game{};
    saved_game_take(game);
    make_record(record, game);
    note_written(k, write_user_file(SLOT_FILES[k], &record, int32_t(sizeof record)));
}

int slot_load(int32_t k) {
    if (k == QUICK_SLOT) return game_load();
    if (k < 0 || k >= SAVE_SLOTS) return 0;
    const int32_t size = read_record(SLOT_FILES[k], file_buffer);
    if (size < 0) {
        notice_show(Notice::NO_SAVED_GAME);
        return 0;
    }
    const SlotRecord& record = file_buffer.record;
    // Nothing changes unless the whole record can be played on from.
    if (!slot_record_whole(record, size) || !saved_game_usable(record.game, int32_t(sizeof(SaveGame)))) {
        notice_show(Notice::SAVE_DAMAGED);
        return 0;
    }
    saved_game_play_on(record.game);
    return 1;
}

void slots_check_written() {
    if (!slots_state.offered) return;
    for (int32_t k = 1; k < SAVE_SLOTS; ++k) {
        if (!(slots_state.pending & (1u << k))) continue;
        const int outcome = user_file_written(SLOT_FILES[k]);
        if (outcome == 0) continue;
        slots_state.pending &= ~(1u << k);
        saved_game_written(outcome > 0 ? 1 : 0, SLOT_FILES[k]);
    }
    user_file_written(QUICK_PICTURE_FILE);  // taken, and not told (see slot_save)
}

void save_slots_reset() { slots_state.pending = 0; }
