// Scene data: the "GAME" resource, its records and hotspots, and the table
// of opcodes that the interpreter and the scene text tools share.
//
// The GAME resource starts with 1024 scene offsets and a 256-entry
// combination table; each scene block holds up to 64 script records and
// 64 hotspots of 12 bytes.
//
// Damaged data never reaches outside the tables: a scene number outside
// 0..1023, a block whose counts lie outside 0..64 or that runs past the end
// of the resource gives the placeholder scene (picture "TODO", no hotspots).
#pragma once

#include <cstddef>
#include <cstdint>

class ByteReader;

constexpr int SCENE_COUNT = 1024;
constexpr int SCENE_RECORDS = 64;
constexpr int SCENE_HOTSPOTS = 64;
constexpr int COMBINATION_ENTRIES = 256;
constexpr int32_t SCENE_HEADER_BYTES = SCENE_COUNT * 4 + COMBINATION_ENTRIES * 4;  // 5120
constexpr int32_t COMBINATION_TABLE_OFFSET = SCENE_COUNT * 4;
constexpr int32_t SCENE_BLOCK_HEADER_BYTES = 8;  // record count, hotspot count
constexpr int32_t SCENE_ENTRY_BYTES = 12;        // one record or one hotspot

enum Opcode : uint16_t {
    OP_END = 0,
    OP_LOAD_SCENE = 1,
    OP_PLAY_VIDEO = 2,
    OP_SHOW_PICTURE = 3,
    OP_PLAY_SOUND = 4,
    OP_GIVE_ITEMS = 5,
    OP_TAKE_ITEMS = 6,
    OP_IF_ITEMS_HELD = 7,
    OP_IF_ITEM_SELECTED = 8,
    OP_TOGGLE = 9,
    OP_WAIT = 10,
    OP_PLAY_MUSIC = 11,
    OP_TO_TITLE = 12,
    OP_WAIT_CLICK = 13,  // as wait, and a left click ends it sooner
    OPCODE_COUNT = 14,
};

enum OperandKind : uint8_t { OPERAND_NONE, OPERAND_NAME, OPERAND_NUMBER, OPERAND_SCENE, OPERAND_ITEMS, OPERAND_ITEM };

// What an opcode's record holds and which of its two steps the interpreter
// follows: step[0] (the condition false, or no condition) and step[1] (true).
struct OpcodeInfo {
    const char* name;  // as the scene text writes it
    OperandKind operand;
    bool uses_else;
    bool uses_then;
};

inline constexpr OpcodeInfo OPCODES[OPCODE_COUNT] = {
    {"end", OPERAND_NONE, false, false},
    {"load_scene", OPERAND_SCENE, false, false},
    {"play_video", OPERAND_NAME, true, false},
    {"show_picture", OPERAND_NAME, true, false},
    {"play_sound", OPERAND_NAME, true, false},
    {"give_items", OPERAND_ITEMS, true, false},
    {"take_items", OPERAND_ITEMS, true, false},
    {"if_items_held", OPERAND_ITEMS, true, true},
    {"if_item_selected", OPERAND_ITEM, true, true},
    {"toggle", OPERAND_NUMBER, true, true},
    {"wait", OPERAND_NUMBER, true, false},
    {"play_music", OPERAND_NAME, true, false},
    {"to_title", OPERAND_NONE, false, false},
    {"wait_click", OPERAND_NUMBER, true, false},
};

// The table's entry for an opcode; an unknown opcode has no operand and no
// steps (the interpreter stays on its record).
constexpr OpcodeInfo opcode_info(uint32_t opcode) {
    return opcode < OPCODE_COUNT ? OPCODES[opcode] : OpcodeInfo{nullptr, OPERAND_NONE, false, false};
}

// 12 bytes, laid out as in the scene block.
struct ScriptRecord {
    uint8_t operand[8];  // name, item list, item number or int32 (bytes 0..3)
    uint16_t opcode;
    uint8_t step[2];     // step[0]: condition false or no condition; step[1]: condition true
};
static_assert(sizeof(ScriptRecord) == 12);

// 12 bytes, laid out as in the scene block. right and bottom are excluded.
struct Hotspot {
    uint8_t shape;          // 1 ellipse, anything else rectangle
    uint8_t pointer_class;  // 0, 1, 2 give pointer kinds 1, 2, 3
    uint16_t script;        // first record of the script; 0 none
    int16_t left, top, right, bottom;
};
static_assert(sizeof(Hotspot) == 12);

struct SceneTables {
    int32_t scene_number;
    // The last scene whose own block was read (-1 none yet): a scene that
    // failed to load plays the placeholder, and a save keeps this one.
    int32_t loaded_scene_number;
    int32_t record_count;   // 1..64 after scene_load
    int32_t hotspot_count;  // 0..64 after scene_load
    ScriptRecord records[SCENE_RECORDS];
    Hotspot hotspots[SCENE_HOTSPOTS];
    uint32_t scene_offsets[SCENE_COUNT];
    uint32_t combinations[COMBINATION_ENTRIES];
};
extern SceneTables scene;

// Reads scene n of the "GAME" resource into the tables (the placeholder
// scene when it cannot). The game loads scenes through scene_load
// (script.h), which also gives the scene's idle video a new try.
void scene_tables_load(int32_t n);
// The same from the bytes of a GAME resource held in memory.
void scene_tables_load_bytes(int32_t n, const uint8_t* data, size_t size);
// Scene n of a GAME resource held in memory into tables other than the
// scene being played; 1 when the scene has a block of its own.
int scene_tables_read_bytes(SceneTables& tables, int32_t n, const uint8_t* data, size_t size);
// 1 when scene n has a block of its own in the "GAME" resource (scene_load
// would not give the placeholder), else 0; the scene being played is kept.
int scene_exists(int32_t n);
// given[i] becomes 1 for every item i (low 8 bits) that the "GAME" resource
// can give, through a combination or a give_items record, else 0.
void scene_data_given_items(uint8_t given[256]);

// One record or hotspot of a scene block, read from its 12 bytes.
ScriptRecord scene_parse_record(ByteReader& in);
Hotspot scene_parse_hotspot(ByteReader& in);

// Copies the name operand of a record (at most 7 characters) into out[8].
void record_name(const ScriptRecord* record, char out[8]);
// Writes name (at most 7 characters are kept) into the operand of a record.
void record_set_name(ScriptRecord* record, const char* name);
// The operand's bytes 0..3 as a little-endian number.
int32_t record_int(const ScriptRecord* record);

// The tables back to their start: scene 0 is the placeholder.
void scene_reset();
