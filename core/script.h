// Scene data (the "GAME" resource) and the script interpreter.
//
// The GAME resource starts with 1024 scene offsets and a 256-entry
// combination table; each scene block holds up to 64 script records and
// 64 hotspots of 12 bytes. The interpreter executes one record per call.
//
// Damaged data never reaches outside the tables: a scene number outside
// 0..1023, a block whose counts lie outside 0..64 or that runs past the end
// of the resource gives the placeholder scene (picture "TODO", no hotspots);
// steps that land at or past record_count end the script and hotspot script
// indexes at or past record_count mean "no script".
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SCENE_COUNT = 1024;
constexpr int SCENE_RECORDS = 64;
constexpr int SCENE_HOTSPOTS = 64;
constexpr int COMBINATION_ENTRIES = 256;
constexpr int32_t SCENE_HEADER_BYTES = SCENE_COUNT * 4 + COMBINATION_ENTRIES * 4;  // 5120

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
    OPCODE_COUNT = 13,
};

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
    int32_t record_count;   // 1..64 after scene_load
    int32_t hotspot_count;  // 0..64 after scene_load
    ScriptRecord records[SCENE_RECORDS];
    Hotspot hotspots[SCENE_HOTSPOTS];
    uint32_t scene_offsets[SCENE_COUNT];
    uint32_t combinations[COMBINATION_ENTRIES];
};
extern SceneTables scene;

struct VideoStream;

struct ScriptState {
    ScriptRecord* running_record;  // into scene.records or &intro_instruction; nullptr: none
    ScriptRecord* last_record;     // the record last finished through script_branch
    ScriptRecord intro_instruction;
    int32_t wait_countdown;
    int32_t script_sound_started;
    VideoStream* scene_video;      // the open video, or nullptr
    // The idle record's looping video could not be played (missing, damaged
    // or broken off): it is not tried again, with its soundtrack, in every
    // frame, only after the next scene_load.
    int32_t idle_video_failed;
};
extern ScriptState script;

// Loads scene n from the "GAME" resource (placeholder scene when it cannot).
void scene_load(int32_t n);
// The same from the bytes of a GAME resource held in memory (tools, fuzzing).
void scene_load_bytes(int32_t n, const uint8_t* data, size_t size);
// 1 when scene n has a block of its own in the "GAME" resource (scene_load
// would not give the placeholder), else 0; the scene being played is kept.
int scene_exists(int32_t n);
// given[i] becomes 1 for every item i (low 8 bits) that the "GAME" resource
// can give, through a combination or a give_items record, else 0.
void scene_data_given_items(uint8_t given[256]);

// Executes one record; returns the record for the next frame or nullptr.
ScriptRecord* script_step(ScriptRecord* record);
// Makes record the last_record and follows its step c (0 or 1).
ScriptRecord* script_branch(ScriptRecord* record, int c);
void stop_scene_video();

// Hit tests against input_state's pointer position.
int point_in_rect(int32_t x, int32_t y, int32_t w, int32_t h);
int point_in_ellipse(int32_t x, int32_t y, int32_t w, int32_t h);
// The first hotspot under the pointer, or nullptr.
const Hotspot* hotspot_at_pointer();
// Pointer kind 0..4 for a hotspot (nullptr: 0).
int32_t hotspot_pointer_kind(const Hotspot* hotspot);
// The hotspot's script record, or nullptr when it has none (index 0 or past the scene).
ScriptRecord* hotspot_script(const Hotspot* hotspot);

// Copies the name operand of a record (at most 7 characters) into out[8].
void record_name(const ScriptRecord* record, char out[8]);
// Writes name (at most 7 characters are kept) into the operand of a record.
void record_set_name(ScriptRecord* record, const char* name);

// The interpreter and the scene tables back to their start (no video open).
void script_reset();

// Checking a GAME resource for authors: every problem is handed to report
// with the scene (-1 for the resource as a whole), the record or hotspot
// (-1 when none) and a one-line message. Returns the number of problems.
struct SceneProblem {
    int32_t scene;
    int32_t record;
    int32_t hotspot;
    char message[120];
};
using SceneProblemReport = void (*)(const SceneProblem& problem, void* context);
int scene_data_check(const uint8_t* data, size_t size, SceneProblemReport report, void* context);
