// Save slots with pictures, for the hosts that offer them (the Linux and
// browser hosts; the other builds keep the one slot of GAME.SAV).
//
// Slot 0 is the quick slot of F5 and F9: GAME.SAV itself, 288 bytes as
// always, so that a GAME.SAV of any build loads; its picture and time are
// kept in GAME.PIC beside it, which counts only while it holds the same
// game. Slots 1 to 8 are files of their own, SLOT1.SAV to SLOT8.SAV. Both
// kinds of file are slot records: a mark, the saved game, the time, the
// picture and a CRC-32 of all of it, written whole as GAME.SAV is. A file
// that is not a whole record of a game this data can play on from is
// damaged and never loaded, not even in part.
#pragma once

#include <cstdint>

#include "core/host.h"
#include "core/saves.h"
#include "core/view_picture.h"

constexpr int32_t SAVE_SLOTS = 9;
constexpr int32_t QUICK_SLOT = 0;

struct SlotRecord {
    char mark[8];       // "MOLVSLOT"
    uint32_t version;   // 1
    SaveGame game;
    uint16_t year;      // the local time when saved; has_time 0: not known
    uint8_t month, day, hour, minute, has_time, reserved;
    uint16_t picture[VIEW_PICTURE_PIXELS];  // the view when saved
    uint32_t checksum;  // CRC-32 of the bytes before it
};
static_assert(sizeof(SlotRecord) == 10680);

enum class SlotState : int32_t { EMPTY, USED, DAMAGED };

// What the slot page shows of a slot.
struct SlotView {
    SlotState state;
    int32_t scene_number;  // USED
    int32_t has_time;
    HostTime time;
    int32_t has_picture;
    uint16_t picture[VIEW_PICTURE_PIXELS];
};

// The host's choice before game_run: 1 offers the slot page.
void save_slots_offer(int offered);
int save_slots_offered();

// The file of slot k's game ("GAME.SAV", "SLOT1.SAV", ...).
const char* slot_file_name(int32_t k);
// How far slots_read looks: at the files alone (a whole record), or also at
// the data (a game it can play on from), as a load does.
enum class SlotCheck : int32_t { FILES, AGAINST_DATA };
// Every slot as its files are now.
void slots_read(SlotView views[SAVE_SLOTS], SlotCheck check);
// Saves the game into slot k: the quick slot is game_save, with its picture
// in GAME.PIC. A notice tells how it went, once it is known.
void slot_save(int32_t k);
// Loads slot k when its file is whole and its game can be played on from;
// a notice tells how it went. 1 when loaded.
int slot_load(int32_t k);
// Tells how the slot files handed to a writer in the background went; the
// loop asks after each frame's work.
void slots_check_written();

// 1 when bytes are a whole slot record (size bytes of them).
int slot_record_whole(const SlotRecord& record, int32_t size);
// The CRC-32 that a whole record holds of its bytes before the checksum.
uint32_t slot_record_checksum(const SlotRecord& record);

// Nothing waits to be written; the host's choice stays.
void save_slots_reset();
