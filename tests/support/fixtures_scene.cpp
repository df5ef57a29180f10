/*
 * Builds script records, hotspots and whole scene files, fills pictures with predictable colours,
 * and drives the game core for tests. Records and hotspots are collected in scene blocks, which
 * build_scene_data packs into the bytes of one resource; base_content supplies the fixed pictures
 * to go beside it. For running the game, game_test_setup comes first. The input helpers then only
 * change the shared input_state, and the game moves on when game_test_frame runs the loop.
 */
#include "tests/support/fixtures_scene.h"

#include <cstring>

#include "core/byte_reader.h"

ScriptRecord named_record(uint16_t opcode, const char* name, uint8_t step0, uint8_t step1) {
    ScriptRecord record{};
    // Copies at most 8 bytes and no terminator, so an 8-letter name fills the operand; after a
    // shorter one the rest stays zero.
    for (int i = 0; i < 8 && name[i]; ++i) record.operand[i] = uint8_t(name[i]);
    record.opcode = opcode;
    record.step[0] = step0;
    record.step[1] = step1;
    return record;
}

ScriptRecord number_record(uint16_t opcode, int32_t value, uint8_t step0, uint8_t step1) {
    ScriptRecord record{};
    // The number takes the first four operand bytes, low byte first, and the other four stay zero.
    // A negative value is stored in two's complement, so -1 gives four bytes of 0xFF.
    store_u32le(record.operand, uint32_t(value));
    record.opcode = opcode;
    record.step[0] = step0;
    record.step[1] = step1;
    return record;
}

ScriptRecord items_record(uint16_t opcode, std::initializer_list<uint8_t> items, uint8_t step0, uint8_t step1) {
    ScriptRecord record{};
    int i = 0;
    for (uint8_t item : items)
        if (i < 8) record.operand[i++] = item;
    record.opcode = opcode;
    record.step[0] = step0;
    record.step[1] = step1;
    return record;
}

Hotspot rect_hotspot(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t script,
                     uint8_t pointer_class) {
    return Hotspot{0, pointer_class, script, left, top, right, bottom};
}

Hotspot ellipse_hotspot(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t script,
                        uint8_t pointer_class) {
    return Hotspot{1, pointer_class, script, left, top, right, bottom};
}

// Packs both items and the result into one number: 1, 2 and 3 give 0x00030201.
uint32_t combination(uint8_t a, uint8_t b, uint16_t result) { return a | (uint32_t(b) << 8) | (uint32_t(result) << 16); }

std::vector<uint8_t> build_scene_data(const std::map<int, SceneBlock>& scenes,
                                      const std::vector<uint32_t>& combinations) {
    // The header holds the table of scene offsets from byte 0 and the combinations from byte 4096.
    // At 4 bytes each, scene numbers must lie in 0 to 1023, or an offset would land among the
    // combinations.
    std::vector<uint8_t> data(SCENE_HEADER_BYTES, 0);
    for (size_t i = 0; i < combinations.size() && i < 256; ++i) store_u32le(&data[4096 + 4 * i], combinations[i]);
    for (const auto& [number, block] : scenes) {
        // The scene's block starts where the data ends now, so the offset is stored before the
        // buffer grows. Scenes not in the map keep offset 0.
        store_u32le(&data[4 * number], uint32_t(data.size()));
        size_t at = data.size();
        // Two counts of 4 bytes, then 12 bytes for each record and hotspot: two records and one
        // hotspot take 8 + 36 = 44 bytes.
        data.resize(at + 8 + 12 * (block.records.size() + block.hotspots.size()));
        // A block may state counts that differ from what it holds, which lets a test write a
        // header that does not match. The loops below still write exactly the records and hotspots
        // present.
        int32_t records = block.record_count.value_or(int32_t(block.records.size()));
        int32_t hotspots = block.hotspot_count.value_or(int32_t(block.hotspots.size()));
        store_u32le(&data[at], uint32_t(records));
        store_u32le(&data[at + 4], uint32_t(hotspots));
        at += 8;
        for (const ScriptRecord& r : block.records) {
            std::memcpy(&data[at], r.operand, 8);
            store_u16le(&data[at + 8], r.opcode);
            data[at + 10] = r.step[0];
            data[at + 11] = r.step[1];
            at += 12;
        }
        for (const Hotspot& h : block.hotspots) {
            data[at] = h.shape;
            data[at + 1] = h.pointer_class;
            store_u16le(&data[at + 2], h.script);
            // The casts keep the bits of negative coordinates: -1 is stored as 0xFFFF.
            store_u16le(&data[at + 4], uint16_t(h.left));
            store_u16le(&data[at + 6], uint16_t(h.top));
            store_u16le(&data[at + 8], uint16_t(h.right));
            store_u16le(&data[at + 10], uint16_t(h.bottom));
            at += 12;
        }
    }
    return data;
}

std::vector<uint8_t> solid_bmp(int32_t width, int32_t height, uint16_t colour) {
    return make_bmp16(width, height, std::vector<uint16_t>(size_t(width) * height, colour));
}

std::vector<uint8_t> icon_bmp(uint16_t colour) {
    std::vector<uint16_t> pixels(60 * 120, colour);
    // Index 60 * 60 is the first pixel of row 60, so the upper square has the colour and the lower
    // one its inverse.
    for (size_t i = 60 * 60; i < pixels.size(); ++i) pixels[i] = uint16_t(colour ^ 0xFFFF);
    return make_bmp16(60, 120, pixels);
}

std::vector<uint8_t> preview_sheet_bmp() {
    std::vector<uint16_t> pixels(1024 * 384);
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 1024; ++x) pixels[size_t(y) * 1024 + size_t(x)] = uint16_t(100 + (y / 128) * 8 + x / 128);
    return make_bmp16(1024, 384, pixels);
}

// Derives a repeatable colour from the name with an FNV-1a hash, folding the upper half into the
// lower to get 16 bits. A test can thus work out the expected colour from the name alone.
uint16_t fixture_colour(const std::string& name) {
    uint32_t hash = 2166136261u;
    for (char c : name) hash = (hash ^ uint8_t(c)) * 16777619u;
    uint16_t colour = uint16_t(hash ^ (hash >> 16));
    // 0xF81F marks transparent pixels in the pictures below, so a solid picture must not get it by
    // chance; black is replaced too.
    return colour == 0xF81F || colour == 0 ? 0x1234 : colour;
}

std::vector<FixtureEntry> base_content() {
    std::vector<FixtureEntry> entries;
    auto picture = [&](const char* name, int32_t width, int32_t height) {
        entries.push_back(FixtureEntry{name, 1, 0, solid_bmp(width, height, fixture_colour(name))});
    };
    picture("TITLE", 640, 480);
    picture("FRAME", 640, 480);
    picture("OPT", 282, 200);
    picture("PREVIEW", 152, 152);
    picture("TODO", 576, 324);
    // Buttons: normal faces in the BTNS colour, highlighted rows in its inverse,
    // and a knob whose corner pixel is transparent.
    {
        uint16_t colour = fixture_colour("BTNS");
        std::vector<uint16_t> pixels(470 * 140, colour);
        for (int y = 70; y < 140; ++y)
            for (int x = 0; x < 470; ++x) pixels[y * 470 + x] = uint16_t(colour ^ 0xFFFF);
        for (int y = 0; y < 12; ++y)
            for (int x = 456; x < 470; ++x) pixels[y * 470 + x] = 0x07E0;
        // Has to follow the knob's fill, which would otherwise paint over this corner.
        pixels[456] = 0xF81F;
        entries.push_back(FixtureEntry{"BTNS", 1, 0, make_bmp16(470, 140, pixels)});
    }
    // Pointers: 32x64, two frames, frame 0 in one colour and frame 1 in another,
    // with a transparent top-left pixel.
    for (int i = 0; i < 6; ++i) {
        std::string name = "CUR_" + std::to_string(i);
        std::vector<uint16_t> pixels(32 * 64, fixture_colour(name));
        // The second frame starts at row 32. Only the first frame gets the transparent pixel set
        // below.
        for (int p = 32 * 32; p < 32 * 64; ++p) pixels[p] = uint16_t(fixture_colour(name) ^ 0xFFFF);
        pixels[0] = 0xF81F;
        entries.push_back(FixtureEntry{name, 1, 0, make_bmp16(32, 64, pixels)});
    }
    return entries;
}

#include "core/archive.h"
#include "core/cinepak.h"
#include "core/host.h"
#include "core/loop.h"
#include "core/mixer.h"
#include "core/saves.h"
#include "core/screens.h"
#include "posix/posix_host.h"
#include "tests/support/test_host.h"

// Brings the host and the core back to a known state for a test. The resets come first because the
// folder and language are set on top of them, and config_load runs last, with both in place.
void game_test_setup(const std::string& folder) {
    test_host_reset();
    core_reset();
    colour_tables_build();
    posix_set_game_folder(folder.c_str());
    current_language = 0;
    config_load();
}

void game_test_frame(int32_t ticks) {
    // The tick step is set anew on each call, so one test frame's length does not carry over to
    // the next.
    test_host.ticks_per_poll = ticks;
    game_loop_frame();
}

void pointer_to(int32_t x, int32_t y) {
    input_state.pointer_x = x;
    input_state.pointer_y = y;
}

// Marks the buttons both as held and as newly clicked. release clears only the held bits, so a
// click is still on record after the button is let go.
void press(int32_t buttons) {
    input_state.held |= buttons;
    input_state.clicked |= buttons;
}

void release(int32_t buttons) { input_state.held &= ~buttons; }

// Commands are added to those already waiting, so several can be asked for before one frame.
void ask(int32_t commands) { input_state.commands |= commands; }

// Takes two frames, one with the button down and one with it up. The pointer is placed first so
// that the press happens at the given point.
void click_at(int32_t x, int32_t y) {
    pointer_to(x, y);
    press(INPUT_LEFT);
    game_test_frame();
    release(INPUT_LEFT);
    game_test_frame();
}
