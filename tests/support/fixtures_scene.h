// Test fixtures for scene data: records, hotspots and whole GAME resources
// built in code, and a small content set (pictures, icons, sounds, videos)
// for tests that run the screens.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/script.h"
#include "tests/support/fixtures_archive.h"

// A record with a name operand (at most 8 bytes are copied).
ScriptRecord named_record(uint16_t opcode, const char* name, uint8_t step0 = 1, uint8_t step1 = 0);
// A record with a signed 32-bit operand.
ScriptRecord number_record(uint16_t opcode, int32_t value, uint8_t step0 = 1, uint8_t step1 = 0);
// A record with an item list (at most 8 items).
ScriptRecord items_record(uint16_t opcode, std::initializer_list<uint8_t> items, uint8_t step0 = 1,
                          uint8_t step1 = 0);
Hotspot rect_hotspot(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t script,
                     uint8_t pointer_class = 0);
Hotspot ellipse_hotspot(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t script,
                        uint8_t pointer_class = 0);

struct SceneBlock {
    std::vector<ScriptRecord> records;
    std::vector<Hotspot> hotspots;
    std::optional<int32_t> record_count;   // none: records.size(); else written instead (damage)
    std::optional<int32_t> hotspot_count;  // none: hotspots.size()
};

// The GAME resource: offsets, combinations (a 0 entry follows them), then the blocks.
std::vector<uint8_t> build_scene_data(const std::map<int, SceneBlock>& scenes,
                                      const std::vector<uint32_t>& combinations = {});
// A combination entry: items a and b give result.
uint32_t combination(uint8_t a, uint8_t b, uint16_t result);

// A picture of width x height filled with one colour.
std::vector<uint8_t> solid_bmp(int32_t width, int32_t height, uint16_t colour);
// An item icon: 60x120, normal rows in colour, highlighted rows in colour ^ 0xFFFF.
std::vector<uint8_t> icon_bmp(uint16_t colour);
// An item's preview sheet: 1024x384, 24 views of 128x128 (8 a row), view v
// filled with the colour 100 + v.
std::vector<uint8_t> preview_sheet_bmp();

// The fixed pictures of the game (TITLE, FRAME, BTNS, OPT, PREVIEW, CUR_0..5,
// TODO) in distinct solid colours, as entries ready for write_loose_layout
// or build_archive. The colour of each is given by fixture_colour(name).
std::vector<FixtureEntry> base_content();
uint16_t fixture_colour(const std::string& name);

// Puts the test host, the archive, the mixer and every game module back to
// their start, takes resources from the loose files under folder, and
// config_load()s (no GAME.CFG: defaults).
void game_test_setup(const std::string& folder);
// Runs one frame of the main loop's body on the test host (poll, tick, the
// screen handler, pointer, present, clicked cleared), with ticks elapsed.
void game_test_frame(int32_t ticks = 1);

// Input for in-process frames on the test host.
void pointer_to(int32_t x, int32_t y);
void press(int32_t buttons);    // held and clicked
void release(int32_t buttons);  // held cleared
void ask(int32_t commands);     // COMMAND_ bits asked for, as a host reports a key
// A left click at (x, y): pressed in one frame, released in the next.
void click_at(int32_t x, int32_t y);
