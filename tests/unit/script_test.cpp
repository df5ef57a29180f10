// Scene loading, the interpreter's instructions, the hit tests and the
// checker of scene data.
#include "core/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/byte_reader.h"
#include "core/frame_clock.h"
#include "core/hit_test.h"
#include "core/host.h"
#include "core/image.h"
#include "core/inventory.h"
#include "core/mixer.h"
#include "core/music.h"
#include "core/pointer.h"
#include "core/saves.h"
#include "core/screens.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/fixtures_video.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/test_host.h"
#include "tools/scene_check.h"

namespace {

// Tests build scene blocks in memory, write them to a temporary folder as the entry GAME, load one
// with scene_load and then run single records through step(). The returned pointer tells where the
// script goes next: another record, the same one while it is still busy, or nullptr at the end.
// Results are read from the globals the engine shares (scene, script, inventory, input_state,
// frame_buffer), so a test sets the ones it depends on before the step that reads them.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override { game_test_setup(folder.path()); }
    void TearDown() override {
        // The video is closed while the archive and the folder still exist; folder is a member, so
        // it is destroyed only after TearDown has returned.
        stop_scene_video();
        archive_reset();
    }
    // A failed ASSERT returns from this helper only. The calling test runs on, so a layout that
    // was not written shows up there as further failures.
    void write(const std::vector<FixtureEntry>& entries) { ASSERT_TRUE(write_loose_layout(folder.path(), entries)); }
    // Scene numbers are the map's keys and may leave gaps. The list more is taken by value because
    // the GAME entry is appended to it before writing.
    void write_scenes(const std::map<int, SceneBlock>& scenes, const std::vector<uint32_t>& combinations = {},
                      std::vector<FixtureEntry> more = {}) {
        // The second field of an entry is its kind: 0 for scene data here, and in the tests below
        // 1 for pictures, 2 for videos and 3 for sounds.
        more.push_back(FixtureEntry{"GAME", 0, 0, build_scene_data(scenes, combinations)});
        write(more);
    }
    // One sample 10 pixels in from the view's top left corner is enough, because the test pictures
    // and video frames are solid colours.
    uint16_t view_pixel() const { return frame_buffer[(VIEW_Y + 10) * FRAME_WIDTH + VIEW_X + 10]; }
    // Runs the record with the given elapsed ticks; the next record or nullptr.
    ScriptRecord* step(ScriptRecord* record, int32_t ticks = 1) {
        // The ticks must be set before the step, since the waits subtract them from their
        // countdown during it.
        frame_clock_set_elapsed(ticks);
        return script_step(record);
    }

    TempFolder folder;
};

bool is_placeholder() {
    const ScriptRecord& r = scene.records[0];
    return scene.record_count == 1 && scene.hotspot_count == 0 && r.opcode == OP_SHOW_PICTURE &&
           std::memcmp(r.operand, "TODO\0\0\0\0", 8) == 0 && r.step[0] == 0 && r.step[1] == 0;
}

TEST_F(ScriptTest, LoadsRecordsHotspotsAndCombinations) {
    SceneBlock block;
    block.records = {named_record(OP_SHOW_PICTURE, "ROOM", 0), named_record(OP_PLAY_SOUND, "DING", 0)};
    // Hotspots are given by their edges (left, top, right, bottom), then script index and pointer
    // class. The hit tests further down take width and height instead.
    block.hotspots = {rect_hotspot(40, 50, 100, 120, 1, 2), ellipse_hotspot(200, 60, 300, 160, 0, 1)};
    // Scene 7 is stored without scenes 1 to 6, so it must be found through its offset and not by
    // counting blocks. The result 300 does not fit in a byte and must come back whole.
    write_scenes({{0, SceneBlock{}}, {7, block}}, {combination(3, 4, 5), combination(6, 7, 300)});
    scene_load(7);
    EXPECT_EQ(scene.scene_number, 7);
    ASSERT_EQ(scene.record_count, 2);
    ASSERT_EQ(scene.hotspot_count, 2);
    EXPECT_EQ(scene.records[1].opcode, OP_PLAY_SOUND);
    EXPECT_STREQ(reinterpret_cast<const char*>(scene.records[1].operand), "DING");
    EXPECT_EQ(scene.hotspots[0].left, 40);
    EXPECT_EQ(scene.hotspots[0].bottom, 120);
    EXPECT_EQ(scene.hotspots[0].script, 1);
    EXPECT_EQ(scene.hotspots[0].pointer_class, 2);
    EXPECT_EQ(scene.hotspots[1].shape, 1);
    EXPECT_EQ(scene.combinations[0], combination(3, 4, 5));
    EXPECT_EQ(scene.combinations[1], combination(6, 7, 300));
    EXPECT_EQ(scene.combinations[2], 0u);
}

TEST_F(ScriptTest, MissingSceneDataGivesThePlaceholderWithoutCombinations) {
    // A leftover entry is planted first, so that the zero checked below proves that loading
    // cleared the table. No GAME entry exists in this test.
    scene.combinations[0] = combination(1, 2, 3);
    scene_load(3);
    EXPECT_TRUE(is_placeholder());
    EXPECT_EQ(scene.scene_number, 3);
    EXPECT_EQ(scene.combinations[0], 0u);
}

// Every kind of damage leaves the placeholder scene and keeps the combinations.
TEST_F(ScriptTest, DamagedBlocksGiveThePlaceholderScene) {
    // Each case loads one scene number from data that holds scenes 0 and 1, after changing at most
    // one stored value or the length.
    struct Case {
        const char* what;
        int32_t scene;
        std::optional<int32_t> records;  // stored record count (none: as built)
        std::optional<int32_t> hotspots;
        size_t cut;       // bytes cut off the end
        uint32_t offset;  // stored offset of scene 1 (0: as built)
    };
    // The accepted counts run from 0 to 64 and the scene numbers from 0 to 1023, so the cases sit
    // just outside those limits or far beyond them. The expression -1 - 0x7FFFFFFF gives the
    // lowest int32_t without a literal that overflows int.
    const Case cases[] = {
        {"no block", 2, {}, {}, 0, 0},
        {"record count above 64", 1, 65, {}, 0, 0},
        {"negative record count", 1, -1 - 0x7FFFFFFF, {}, 0, 0},
        {"hotspot count above 64", 1, {}, 65, 0, 0},
        {"negative hotspot count", 1, {}, -5, 0, 0},
        {"block cut short", 1, {}, {}, 5, 0},
        {"offset past the end", 1, {}, {}, 0, 0x7FFFFFF0},
        {"offset at the end", 1, {}, {}, 0, 5120 + 8 + 24},
        {"scene number below 0", -1, {}, {}, 0, 0},
        {"scene number 1024", 1024, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneBlock block;
        block.records = {named_record(OP_SHOW_PICTURE, "ROOM", 0)};
        block.hotspots = {rect_hotspot(40, 50, 100, 120, 0)};
        block.record_count = c.records;
        block.hotspot_count = c.hotspots;
        SceneBlock first;
        first.records = {named_record(OP_END, "")};
        auto data = build_scene_data({{0, first}, {1, block}},
                                     {combination(1, 2, 3)});
        // The offset table starts the data with 4 bytes per scene, so scene 1 has its entry at
        // byte 4.
        if (c.offset) store_u32le(&data[4], c.offset);
        data.resize(data.size() - c.cut);
        write({FixtureEntry{"GAME", 0, 0, data}});
        scene_load(c.scene);
        EXPECT_TRUE(is_placeholder());
        EXPECT_EQ(scene.scene_number, c.scene);
        // The combinations are stored apart from the blocks, so a damaged block or an impossible
        // scene number must not cost the player the table.
        EXPECT_EQ(scene.combinations[0], combination(1, 2, 3));
        // The same bytes from memory behave the same.
        scene.records[0].opcode = OP_END;
        // The opcode has just been spoiled by hand, so the check after this load cannot pass on
        // the placeholder left by the load before.
        scene_load_bytes(c.scene, data.data(), data.size());
        EXPECT_TRUE(is_placeholder());
    }
}

TEST_F(ScriptTest, ABlockWithoutRecordsKeepsThePlaceholderAndItsHotspotsDoNothing) {
    SceneBlock block;
    // Script index 1 names no record, because the scene has only the placeholder at index 0. The
    // hotspot itself is still loaded and counted.
    block.hotspots = {rect_hotspot(40, 50, 100, 120, 1)};
    write_scenes({{0, block}});
    scene_load(0);
    EXPECT_EQ(scene.records[0].opcode, OP_SHOW_PICTURE);
    EXPECT_EQ(scene.hotspot_count, 1);
    EXPECT_EQ(hotspot_script(&scene.hotspots[0]), nullptr);
    EXPECT_EQ(hotspot_pointer_kind(&scene.hotspots[0]), POINTER_UNUSABLE);
}

TEST_F(ScriptTest, ShortHeaderLeavesThePlaceholder) {
    // The first block starts at byte 5120, so 5000 bytes cannot hold the whole header. They are
    // filled with 1 so that the offsets read as non-zero and do not look like an empty table.
    write({FixtureEntry{"GAME", 0, 0, std::vector<uint8_t>(5000, 1)}});
    scene_load(0);
    EXPECT_TRUE(is_placeholder());
}

// ---------------------------------------------------------------------------

TEST_F(ScriptTest, StepsMoveForwardAndZeroEndsTheScriptAsLastRecord) {
    SceneBlock block;
    block.records = {named_record(OP_END, ""), named_record(OP_PLAY_MUSIC, "M", 2), named_record(OP_END, ""),
                     named_record(OP_PLAY_MUSIC, "N", 0)};
    write_scenes({{0, block}});
    scene_load(0);
    // Steps are relative to the record they stand in: record 1 with step 2 goes on to record 3,
    // passing over record 2.
    ScriptRecord* next = step(&scene.records[1]);
    EXPECT_EQ(next, &scene.records[3]);
    EXPECT_EQ(step(next), nullptr);
    EXPECT_EQ(script.last_record, &scene.records[3]);
    // The name N shows that a record with step 0 still does its work before it ends the script.
    EXPECT_STREQ(music.name, "N");
}

TEST_F(ScriptTest, StepsPastTheSceneEndTheScript) {
    SceneBlock block;
    block.records = {named_record(OP_END, ""), named_record(OP_PLAY_MUSIC, "M", 1),
                     number_record(OP_TOGGLE, 0, 200, 1)};
    write_scenes({{0, block}});
    scene_load(0);
    EXPECT_EQ(step(&scene.records[1]), &scene.records[2]);
    EXPECT_EQ(step(&scene.records[2]), nullptr);  // step 200 of 3 records
    // This record lives in script and not in scene.records, so a step of 5 from it has no record
    // to land on and must end the script instead of being added to its address.
    script.video_instruction = named_record(OP_PLAY_MUSIC, "M", 5, 5);
    EXPECT_EQ(step(&script.video_instruction), nullptr);
}

TEST_F(ScriptTest, ShowPictureLoadsOncePerVisit) {
    SceneBlock block;
    block.records = {named_record(OP_SHOW_PICTURE, "ROOM", 0), named_record(OP_END, "")};
    write_scenes({{0, block}}, {}, {FixtureEntry{"ROOM", 1, 0, solid_bmp(576, 324, 0x1111)}});
    scene_load(0);
    EXPECT_EQ(step(&scene.records[0]), nullptr);
    EXPECT_EQ(view_pixel(), 0x1111);
    // The pixel is changed by hand, so drawing the picture again would show as 0x1111.
    frame_buffer[(VIEW_Y + 10) * FRAME_WIDTH + VIEW_X + 10] = 0x2222;
    step(&scene.records[0]);
    EXPECT_EQ(view_pixel(), 0x2222) << "the idle picture is loaded only once";
    step(&scene.records[1]);  // another record finishes: not through script_branch
    step(&scene.records[0]);
    EXPECT_EQ(view_pixel(), 0x2222);
    // last_record still points at record 0, and that is what holds back the second load. Clearing
    // it, as the load_scene instruction does, makes the next step draw the picture again.
    script.last_record = nullptr;
    step(&scene.records[0]);
    EXPECT_EQ(view_pixel(), 0x1111);
    EXPECT_EQ(frame_buffer[(VIEW_Y - 1) * FRAME_WIDTH + VIEW_X], 0) << "nothing above the view";
}

TEST_F(ScriptTest, ALargerPictureStaysInsideTheView) {
    SceneBlock block;
    block.records = {named_record(OP_SHOW_PICTURE, "BIG", 0)};
    write_scenes({{0, block}}, {}, {FixtureEntry{"BIG", 1, 0, solid_bmp(640, 480, 0x3333)}});
    scene_load(0);
    step(&scene.records[0]);
    // The bottom right pixel of the view is filled, while the pixel just below the view and the
    // one just right of it stay 0. The 640 by 480 picture is clipped on both sides.
    EXPECT_EQ(frame_buffer[(VIEW_Y + VIEW_HEIGHT - 1) * FRAME_WIDTH + VIEW_X + VIEW_WIDTH - 1], 0x3333);
    EXPECT_EQ(frame_buffer[(VIEW_Y + VIEW_HEIGHT) * FRAME_WIDTH + VIEW_X], 0);
    EXPECT_EQ(frame_buffer[VIEW_Y * FRAME_WIDTH + VIEW_X + VIEW_WIDTH], 0);
}

TEST_F(ScriptTest, ToggleAlternatesAndStartsAfreshWithTheScene) {
    SceneBlock block;
    block.records = {named_record(OP_END, ""), number_record(OP_TOGGLE, 0, 1, 2), named_record(OP_END, ""),
                     named_record(OP_END, "")};
    write_scenes({{0, block}});
    scene_load(0);
    ScriptRecord* toggle = &scene.records[1];
    EXPECT_EQ(step(toggle), &scene.records[2]);
    EXPECT_EQ(step(toggle), &scene.records[3]);
    EXPECT_EQ(step(toggle), &scene.records[2]);
    // The toggle keeps its state in its own operand, so loading the scene again restores the
    // stored 0. The pointer stays usable because the records are loaded into the same array.
    scene_load(0);
    EXPECT_EQ(step(toggle), &scene.records[2]);
    // A state other than 0 and 1 counts as 1.
    store_u32le(toggle->operand, 7);
    // State 7 takes step[1] as state 1 would, and the state is then written back as 0, so the next
    // run takes step[0].
    EXPECT_EQ(step(toggle), &scene.records[3]);
    EXPECT_EQ(step(toggle), &scene.records[2]);
}

TEST_F(ScriptTest, WaitCountsElapsedTicks) {
    SceneBlock block;
    block.records = {named_record(OP_END, ""), number_record(OP_WAIT, 1, 1), named_record(OP_END, "")};
    write_scenes({{0, block}});
    scene_load(0);
    for (int32_t ticks : {1, 16, 7, 60, 200}) {
        SCOPED_TRACE(ticks);
        int frames = 0;
        ScriptRecord* at = &scene.records[1];
        // The limit on frames turns a wait that never ends into a failed check instead of a
        // hanging test.
        while (at == &scene.records[1] && frames < 1000) {
            at = step(at, ticks);
            ++frames;
        }
        // One second is 60 ticks, and the step that starts the wait already counts its own, so the
        // frames are 60 / ticks rounded up. With 7 ticks that is 66 / 7 = 9 frames, and with 200
        // it is 1.
        EXPECT_EQ(frames, (60 + ticks - 1) / ticks);
        // Ticks beyond the end are dropped: a step of 200 leaves 0 and not -140, which would upset
        // the wait that follows.
        EXPECT_EQ(script.wait_countdown, 0);
    }
    // Zero or negative seconds step at once; huge ones do not overflow.
    store_u32le(scene.records[1].operand, 0);
    EXPECT_EQ(step(&scene.records[1]), &scene.records[2]);
    store_u32le(scene.records[1].operand, uint32_t(-3));
    EXPECT_EQ(step(&scene.records[1]), &scene.records[2]);
    store_u32le(scene.records[1].operand, 0x7FFFFFFF);
    // 0x7FFFFFFF seconds times 60 does not fit in 32 bits. A wrapped product could turn negative
    // and end the wait at once, so the record must stay and its countdown must remain positive.
    EXPECT_EQ(step(&scene.records[1], 1000), &scene.records[1]);
    EXPECT_GT(script.wait_countdown, 0);
}

// wait_click waits as wait does, and a left click (never the right
// button) ends it at once.
TEST_F(ScriptTest, AWaitClickEndsAtItsTimeOrAtALeftClick) {
    SceneBlock block;
    block.records = {named_record(OP_END, ""), number_record(OP_WAIT_CLICK, 2, 1), named_record(OP_END, "")};
    write_scenes({{0, block}});
    scene_load(0);
    struct Case {
        const char* what;
        int32_t click_at_frame;  // -1: none
        int32_t buttons;
        int frames;              // until it goes on, at 10 ticks a frame
    };
    // Two seconds are 120 ticks, which makes 12 frames of 10. Frames are counted from 0, so a
    // click at frame 3 falls in the fourth step and gives 4.
    const Case cases[] = {
        {"no click", -1, 0, 12},
        {"a left click", 3, INPUT_LEFT, 4},
        {"a left click as it starts", 0, INPUT_LEFT, 1},
        {"the right button", 3, INPUT_RIGHT, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptRecord* at = &scene.records[1];
        int frames = 0;
        while (at == &scene.records[1] && frames < 100) {
            // A click is present for a single frame and is cleared for the frames around it.
            input_state.clicked = frames == c.click_at_frame ? c.buttons : 0;
            at = step(at, 10);
            ++frames;
        }
        EXPECT_EQ(at, &scene.records[2]);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(script.wait_countdown, 0) << "the next wait starts afresh";
    }
    input_state.clicked = 0;
}

TEST_F(ScriptTest, AnInterruptedWaitLeavesItsCountdownForTheNext) {
    SceneBlock block;
    block.records = {number_record(OP_WAIT, 2, 0), number_record(OP_WAIT, 5, 0)};
    write_scenes({{0, block}});
    scene_load(0);
    step(&scene.records[0], 30);
    // Two seconds are 120 ticks, less the 30 that passed, which leaves 90.
    EXPECT_EQ(script.wait_countdown, 90);
    // The countdown belongs to the interpreter and not to a record, and a wait fills it only when
    // it is 0. The five second wait therefore uses up the 90 ticks left over: 89 leave 1, and one
    // more ends it.
    EXPECT_EQ(step(&scene.records[1], 89), &scene.records[1]);
    EXPECT_EQ(step(&scene.records[1], 1), nullptr);
}

TEST_F(ScriptTest, UnknownOpcodesStayOnTheirRecord) {
    SceneBlock block;
    // The steps are not 0, so following one would show. The values tried are 0xFFFF and
    // OPCODE_COUNT, the first number past the table.
    block.records = {named_record(OP_END, ""), named_record(OPCODE_COUNT, "", 1, 1), named_record(OP_END, "")};
    block.records[1].opcode = 0xFFFF;
    write_scenes({{0, block}});
    scene_load(0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(step(&scene.records[1]), &scene.records[1]);
    scene.records[1].opcode = OPCODE_COUNT;
    EXPECT_EQ(step(&scene.records[1]), &scene.records[1]);
}

// The opcode table that the scene tools and the checker read must say
// what the interpreter does: each opcode runs with an operand of zeros and
// with one of 99s (a false and a true condition for the conditional ones),
// and the steps it follows are those the table names.
TEST_F(ScriptTest, TheOpcodeTableNamesTheStepsTheInterpreterFollows) {
    for (uint16_t op = 0; op < OPCODE_COUNT; ++op) {
        SCOPED_TRACE(OPCODES[op].name);
        // Both runs of an opcode add to these flags, because a conditional instruction takes only
        // one of its steps in a run.
        bool followed[2] = {false, false};
        for (uint8_t operand : {uint8_t(0), uint8_t(99)}) {
            script_reset();  // no wait of the opcode before is still counting
            SceneBlock block;
            // Steps 1 and 2 from record 1 lead to records 2 and 3, so the returned pointer tells
            // which of them was taken.
            ScriptRecord record = named_record(op, "", 1, 2);
            for (uint8_t& byte : record.operand) byte = operand;
            block.records = {named_record(OP_END, ""), record, named_record(OP_END, ""), named_record(OP_END, "")};
            write_scenes({{0, block}});
            scene_load(0);
            ScriptRecord* next = step(&scene.records[1]);
            if (next == &scene.records[2]) followed[0] = true;
            if (next == &scene.records[3]) followed[1] = true;
            // Taking the request also clears it, so the one raised by to_title does not stay
            // behind for the opcodes after it.
            script_take_title_request();
            stop_scene_video();
        }
        // step[0] is the else step and step[1] the then step. An opcode that stays on its record
        // or ends the script in both runs must have neither marked in the table.
        EXPECT_EQ(followed[0], OPCODES[op].uses_else);
        EXPECT_EQ(followed[1], OPCODES[op].uses_then);
    }
}

TEST_F(ScriptTest, ItemInstructions) {
    SceneBlock block;
    block.records = {
        named_record(OP_END, ""),
        items_record(OP_GIVE_ITEMS, {5, 0x86, 5}, 1),
        items_record(OP_IF_ITEMS_HELD, {5, 0x86}, 1, 2),
        items_record(OP_TAKE_ITEMS, {5, 9}, 1),
        items_record(OP_IF_ITEMS_HELD, {}, 1, 2),
        number_record(OP_IF_ITEM_SELECTED, 0, 1, 2),
        named_record(OP_END, ""),
        named_record(OP_END, ""),
        named_record(OP_END, ""),
    };
    write_scenes({{0, block}});
    scene_load(0);
    // A new game starts with two items. The count of 4 and the index 3 checked below rest on that.
    inventory_start_new_game();
    EXPECT_EQ(step(&scene.records[1]), &scene.records[2]);
    EXPECT_EQ(inventory.item_count, 4) << "an item already held is not given twice";
    EXPECT_EQ(item_index(0x86), 3);
    EXPECT_EQ(step(&scene.records[2]), &scene.records[4]);
    // Item 9 is not held, and that does not stop the instruction: item 5 is still removed and the
    // script goes on.
    EXPECT_EQ(step(&scene.records[3]), &scene.records[4]);
    EXPECT_EQ(item_index(5), -1);
    EXPECT_EQ(step(&scene.records[2]), &scene.records[3]) << "5 is gone";
    EXPECT_EQ(step(&scene.records[4]), &scene.records[6]) << "an empty list counts as held";
    EXPECT_EQ(step(&scene.records[5]), &scene.records[7]) << "0 tests that nothing is held";
    item_select(2);
    // With item 2 selected, the test for 0 fails and takes step[0], to record 6. Once the operand
    // is 2 as well, the same record takes step[1], to record 7.
    EXPECT_EQ(step(&scene.records[5]), &scene.records[6]);
    scene.records[5].operand[0] = 2;
    EXPECT_EQ(step(&scene.records[5]), &scene.records[7]);
}

TEST_F(ScriptTest, LoadSceneAndToTitleEndTheScript) {
    SceneBlock first;
    // Both steps of load_scene are 1, yet the script must end: after the load those positions
    // belong to another scene's records.
    first.records = {named_record(OP_END, ""), number_record(OP_LOAD_SCENE, 4, 1, 1), named_record(OP_TO_TITLE, "", 1)};
    SceneBlock fourth;
    fourth.records = {named_record(OP_SHOW_PICTURE, "ROOM4", 0), named_record(OP_END, "")};
    write_scenes({{0, first}, {4, fourth}}, {}, {FixtureEntry{"TITLE", 1, 0, solid_bmp(640, 480, 0x4444)}});
    scene_load(0);
    // last_record is set first, so that the nullptr below proves the load cleared it. Otherwise
    // the new scene's record 0, at the same address, would pass for one already shown.
    script.last_record = &scene.records[0];
    EXPECT_EQ(step(&scene.records[1]), nullptr);
    EXPECT_EQ(scene.scene_number, 4);
    EXPECT_EQ(scene.records[0].opcode, OP_SHOW_PICTURE);
    EXPECT_EQ(script.last_record, nullptr);
    scene_load(0);
    screens.state = SCREEN_GAME;
    script.script_sound_started = 1;
    script.last_record = &scene.records[0];
    EXPECT_EQ(step(&scene.records[2]), nullptr);
    EXPECT_EQ(script_take_title_request(), 1) << "the screens are asked for the title";
    EXPECT_EQ(script_take_title_request(), 0) << "once";
    EXPECT_EQ(screens.state, SCREEN_GAME) << "the interpreter leaves the screens to the screens";
    EXPECT_EQ(script.script_sound_started, 0);
    EXPECT_EQ(script.last_record, &scene.records[0]) << "to_title leaves last_record";
    // A scene number outside the table loads the placeholder.
    store_u32le(scene.records[1].operand, 5000);
    // to_title loaded nothing, so scene 0 is still in place and its record can be run again. The
    // number asked for is kept even though only the placeholder could be loaded.
    EXPECT_EQ(step(&scene.records[1]), nullptr);
    EXPECT_TRUE(is_placeholder());
    EXPECT_EQ(scene.scene_number, 5000);
}

TEST_F(ScriptTest, PlaySoundWaitsForTheSoundBeforeIt) {
    auto wave = make_wave_from_samples(test_signal(2000, 440, 8000));
    SceneBlock block;
    block.records = {named_record(OP_END, ""), named_record(OP_PLAY_SOUND, "S1", 1), named_record(OP_PLAY_SOUND, "S2", 0)};
    write_scenes({{0, block}}, {}, {FixtureEntry{"S1", 3, 0, wave}, FixtureEntry{"S2", 3, 0, wave}});
    scene_load(0);
    set_channel_volume(CHANNEL_EFFECTS, 10);
    EXPECT_EQ(step(&scene.records[1]), &scene.records[2]);
    // The flag says that this script has started a sound. While it is set, the next play_sound
    // stays on its record until the effects channel is free.
    EXPECT_EQ(script.script_sound_started, 1);
    ASSERT_TRUE(channel_active(CHANNEL_EFFECTS));
    EXPECT_EQ(step(&scene.records[2]), &scene.records[2]) << "the first sound still plays";
    int16_t out[4096];
    // Sounds advance by being mixed and not by elapsed ticks, so this call is what brings the
    // 2000-sample effect to its end.
    mix_sound(out, 16, 4096);
    EXPECT_FALSE(channel_active(CHANNEL_EFFECTS));
    EXPECT_EQ(step(&scene.records[2]), nullptr);
    EXPECT_TRUE(channel_active(CHANNEL_EFFECTS));
    // A new script (flag cleared) cuts the effect off at once.
    script.script_sound_started = 0;
    // S2 is still playing here, but with the flag at 0 the record does not wait for it and steps
    // on in the same frame.
    EXPECT_EQ(step(&scene.records[1]), &scene.records[2]);
}

TEST_F(ScriptTest, VideoLoopsInTheIdleRecordAndPlaysOnceElsewhere) {
    auto clip = solid_avi(3);
    SceneBlock block;
    block.records = {named_record(OP_PLAY_VIDEO, "CLIP", 0), named_record(OP_PLAY_VIDEO, "CLIP", 1),
                     named_record(OP_END, "")};
    write_scenes({{0, block}}, {}, {FixtureEntry{"CLIP", 2, 0, clip}});
    scene_load(0);
    // Record 0 loops: after many frames the video is still open and the record stays.
    for (int frame = 0; frame < 60; ++frame) {
        // The tick counter and the elapsed ticks are two separate values, so both are moved on by
        // 4 for each frame.
        tick_count = tick_count + 4;
        ASSERT_EQ(step(&scene.records[0], 4), &scene.records[0]) << frame;
    }
    EXPECT_NE(script.scene_video, nullptr);
    uint16_t shown = view_pixel();
    // Which of the three frames is showing depends on the timing of the loop, so any of them will
    // do.
    EXPECT_TRUE(shown == solid_colour(0) || shown == solid_colour(1) || shown == solid_colour(2));
    stop_scene_video();
    // Record 1 plays its three frames, then steps.
    ScriptRecord* at = &scene.records[1];
    int frames = 0;
    while (at == &scene.records[1] && frames < 100) {
        tick_count = tick_count + 4;
        at = step(at, 4);
        ++frames;
    }
    EXPECT_EQ(at, &scene.records[2]);
    // The clip has three frames. The range leaves room for a step or two spent on opening and
    // closing it.
    EXPECT_GE(frames, 3);
    EXPECT_LE(frames, 5);
    EXPECT_EQ(script.scene_video, nullptr);
    // Closing the video does not clear the view: its last frame stays on the screen.
    EXPECT_EQ(view_pixel(), solid_colour(2));
}

TEST_F(ScriptTest, AMissingVideoEndsItsRecordAtOnce) {
    SceneBlock block;
    block.records = {named_record(OP_END, ""), named_record(OP_PLAY_VIDEO, "NONE", 1), named_record(OP_END, "")};
    write_scenes({{0, block}});
    scene_load(0);
    // Outside the idle record a video that cannot be opened must not hold up the script, so the
    // step is taken in the same call.
    EXPECT_EQ(step(&scene.records[1]), &scene.records[2]);
    EXPECT_EQ(script.scene_video, nullptr);
}

TEST_F(ScriptTest, AnIdleVideoThatCannotPlayIsNotRetriedWithItsSoundtrack) {
    auto broken = solid_avi(3);
    broken.resize(broken.size() / 2);  // its frames are cut off
    struct Case {
        const char* what;
        std::vector<FixtureEntry> video;
    };
    const Case cases[] = {
        {"missing", {}},
        {"damaged headers", {FixtureEntry{"LOOP", 2, 0, std::vector<uint8_t>(40, 'x')}}},
        {"cut off", {FixtureEntry{"LOOP", 2, 0, broken}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneBlock block;
        block.records = {named_record(OP_PLAY_VIDEO, "LOOP", 0)};
        auto more = c.video;
        // A video's soundtrack is a sound entry with the same name, here LOOP, so it can be found
        // even where the video is missing or damaged.
        more.push_back(FixtureEntry{"LOOP", 3, 0, make_wave_from_samples(test_signal(20000, 300, 5000))});
        write_scenes({{0, block}}, {}, more);
        scene_load(0);
        set_channel_volume(CHANNEL_VIDEO, 10);
        int16_t out[368];
        for (int frame = 0; frame < 30; ++frame) {
            tick_count = tick_count + 4;
            step(&scene.records[0], 4);
            mix_sound(out, 16, 368);
        }
        EXPECT_EQ(script.scene_video, nullptr);
        // Thirty buffers of 368 samples are mixed. A soundtrack started again in each frame would
        // get no further than about one buffer, so a position beyond five shows that it ran on.
        EXPECT_GT(channels[CHANNEL_VIDEO].position, 368 * 5) << "the soundtrack plays on, not restarted each frame";
        scene_load(0);
        // The mark keeps a failed video from being opened again in each frame. It has to go with
        // the scene load, or a later visit would never try.
        EXPECT_EQ(script.idle_video_failed, 0) << "a scene loaded again tries its video again";
        // The next case measures the position on the same channel, so this soundtrack must not run
        // on into it.
        stop_all_sounds();
    }
}

// ---------------------------------------------------------------------------

struct Point {
    int32_t x, y;
    int inside;
};

// The hit tests read the pointer from input_state and take only the box, so the point is placed
// there before the call. The arguments a, b, w and h are left, top, width and height.
int at(int32_t x, int32_t y, int (*test)(int32_t, int32_t, int32_t, int32_t), int32_t a, int32_t b, int32_t w,
       int32_t h) {
    input_state.pointer_x = x;
    input_state.pointer_y = y;
    return test(a, b, w, h);
}

TEST_F(ScriptTest, EllipseAndRectangleHitTests) {
    // The box is 86 wide from (20, 378), so the centre is (63, 421). Its right and lower edges lie
    // outside: x = 106 gives dx = 86 and would still meet the circle rule, but it is past the box.
    // At (25, 385) the sum is 76 * 76 + 72 * 72 = 10960, above 7396.
    const Point circle[] = {{63, 421, 1}, {20, 421, 1}, {20, 378, 0}, {106, 421, 0}, {105, 421, 1},
                            {63, 378, 1}, {63, 463, 1}, {63, 464, 0}, {25, 385, 0}};
    for (const Point& p : circle) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(at(p.x, p.y, point_in_ellipse, 20, 378, 86, 86), p.inside);
        // The circle's integer rule.
        if (p.inside) {
            // Offsets from the centre are doubled so that they stay whole numbers for odd sizes
            // too. The limit is then the diameter squared, 86 * 86 = 7396.
            int32_t dx = 2 * (p.x - 20) - 86, dy = 2 * (p.y - 378) - 86;
            EXPECT_LE(dx * dx + dy * dy, 7396);
        }
    }
    // The left and top edges belong to the box and the right and lower ones do not: 10 + 30 = 40
    // and 20 + 50 = 70 are the first values outside.
    const Point box[] = {{10, 20, 1}, {9, 20, 0}, {10, 19, 0}, {39, 69, 1}, {40, 69, 0}, {39, 70, 0}};
    for (const Point& p : box) EXPECT_EQ(at(p.x, p.y, point_in_rect, 10, 20, 30, 50), p.inside);
    // A box of width 0 holds no point, not even its own corner.
    EXPECT_EQ(at(10, 20, point_in_rect, 10, 20, 0, 50), 0);
    EXPECT_EQ(at(10, 20, point_in_ellipse, 10, 20, 0, 0), 0) << "no division by zero";
    // Left plus width would exceed INT32_MAX here, while the distance of the pointer from the left
    // edge is only 9.
    EXPECT_EQ(at(INT32_MAX - 1, 5, point_in_rect, INT32_MAX - 10, 0, 100, 10), 1) << "no overflow";
}

TEST_F(ScriptTest, HotspotsAreFoundInOrderWithTheirShapes) {
    SceneBlock block;
    block.records = {named_record(OP_END, ""), named_record(OP_END, "")};
    block.hotspots = {ellipse_hotspot(100, 100, 200, 150, 1), rect_hotspot(90, 90, 300, 300, 1, 1),
                      rect_hotspot(150, 120, 160, 130, 1, 2)};
    write_scenes({{0, block}});
    scene_load(0);
    input_state.pointer_x = 100;
    input_state.pointer_y = 125;
    // This is the leftmost point of the ellipse at the height of its centre. The large rectangle
    // covers it as well but comes later in the list.
    EXPECT_EQ(hotspot_at_pointer(), &scene.hotspots[0]);
    input_state.pointer_y = 100;
    EXPECT_EQ(hotspot_at_pointer(), &scene.hotspots[1]) << "the ellipse's corner is outside it";
    input_state.pointer_x = 155;
    input_state.pointer_y = 125;
    // The point lies in all three hotspots. The small rectangle fits it most closely, but order
    // decides and not size.
    EXPECT_EQ(hotspot_at_pointer(), &scene.hotspots[0]) << "the first of overlapping hotspots wins";
    input_state.pointer_x = 400;
    EXPECT_EQ(hotspot_at_pointer(), nullptr);
}

TEST_F(ScriptTest, PointerKindOfHotspots) {
    SceneBlock block;
    // A new game holds item 1 but not item 9, so record 2 has its condition false and no else step
    // to follow, while record 3 has it true.
    block.records = {named_record(OP_END, ""), named_record(OP_END, ""), items_record(OP_IF_ITEMS_HELD, {1, 9}, 1),
                     items_record(OP_IF_ITEMS_HELD, {1}, 0)};
    block.hotspots = {rect_hotspot(0, 0, 1, 1, 1, 0), rect_hotspot(0, 0, 1, 1, 1, 1), rect_hotspot(0, 0, 1, 1, 1, 2),
                      rect_hotspot(0, 0, 1, 1, 1, 3), rect_hotspot(0, 0, 1, 1, 0, 0), rect_hotspot(0, 0, 1, 1, 2, 0),
                      rect_hotspot(0, 0, 1, 1, 3, 2), rect_hotspot(0, 0, 1, 1, 4, 0)};
    write_scenes({{0, block}});
    scene_load(0);
    inventory_start_new_game();
    // Pointer classes 0, 1 and 2 give kinds 1, 2 and 3, and class 3 gives 0. Kind 4 overrides the
    // class when the hotspot cannot be used: script index 0, an index past the four records, or a
    // condition on items that is not met.
    const int32_t expected[] = {1, 2, 3, 0, 4, 4, 3, 4};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(hotspot_pointer_kind(&scene.hotspots[i]), expected[i]) << i;
    EXPECT_EQ(hotspot_pointer_kind(nullptr), POINTER_PLAIN);
}

// ---------------------------------------------------------------------------

std::vector<SceneProblem> check(const std::vector<uint8_t>& data) {
    std::vector<SceneProblem> found;
    // The checker takes a plain function and a context pointer, so the lambda captures nothing and
    // gets the list through context. The count returned must match the number of calls made.
    int count = scene_data_check(
        data.data(), data.size(),
        [](const SceneProblem& problem, void* context) {
            static_cast<std::vector<SceneProblem>*>(context)->push_back(problem);
        },
        &found);
    EXPECT_EQ(count, int(found.size()));
    return found;
}

TEST_F(ScriptTest, CheckerAcceptsGoodDataAndNamesEachProblem) {
    SceneBlock good;
    // The toggle in record 1 reaches records 2 and 3, both inside the scene, and load_scene names
    // scene 1, which needs the second block below to be valid.
    good.records = {named_record(OP_SHOW_PICTURE, "ROOM", 0), number_record(OP_TOGGLE, 0, 1, 2),
                    number_record(OP_WAIT, 2, 0), number_record(OP_LOAD_SCENE, 1, 0)};
    good.hotspots = {rect_hotspot(40, 40, 100, 100, 1)};
    SceneBlock second;
    second.records = {named_record(OP_END, "")};
    EXPECT_TRUE(check(build_scene_data({{0, good}, {1, second}}, {combination(1, 2, 3)})).empty());

    SceneBlock bad;
    // The checker is stricter than the interpreter, which simply steps past a wait of 0 and ends a
    // script whose step leaves the scene. Here the step of 5 from record 1 leads to 6, the first
    // index past the six records.
    bad.records = {named_record(OP_SHOW_PICTURE, "TOOLONGNAME", 0), named_record(OP_PLAY_MUSIC, "M", 5),
                   named_record(20, "", 0), number_record(OP_LOAD_SCENE, 9, 0), number_record(OP_TOGGLE, 3, 0, 0),
                   number_record(OP_WAIT, 0, 0)};
    bad.hotspots = {rect_hotspot(40, 40, 100, 100, 6), rect_hotspot(50, 50, 50, 60, 0),
                    rect_hotspot(0, 0, 20, 20, 0)};
    auto found = check(build_scene_data({{0, bad}}, {combination(1, 2, 0)}));
    // An index of -1 means that the problem does not concern a scene, record or hotspot; a bad
    // combination has all three at -1. Only part of the message is compared, so its other words
    // may change.
    auto has = [&](int32_t scene_index, int32_t record, int32_t hotspot, const char* words) {
        for (const SceneProblem& p : found)
            if (p.scene == scene_index && p.record == record && p.hotspot == hotspot && std::strstr(p.message, words))
                return true;
        return false;
    };
    EXPECT_TRUE(has(-1, -1, -1, "gives item 0"));
    EXPECT_TRUE(has(0, 0, -1, "longer than 7"));
    EXPECT_TRUE(has(0, 1, -1, "past the scene"));
    EXPECT_TRUE(has(0, 2, -1, "unknown opcode"));
    EXPECT_TRUE(has(0, 3, -1, "no block"));
    EXPECT_TRUE(has(0, 4, -1, "toggle"));
    EXPECT_TRUE(has(0, 5, -1, "wait"));
    EXPECT_TRUE(has(0, -1, 0, "script index"));
    EXPECT_TRUE(has(0, -1, 1, "empty"));
    EXPECT_TRUE(has(0, -1, 2, "outside the view"));
    // One combination, six records and three hotspots make ten problems, so none is reported twice
    // and nothing else is flagged.
    EXPECT_EQ(found.size(), 10u);

    auto counts = build_scene_data({{0, good}});
    // The first block starts at byte 5120 with its record count. With 70 records claimed, above
    // the limit of 64, the checker reports that alone and nothing about the contents.
    store_u32le(&counts[5120], 70);
    EXPECT_EQ(check(counts).size(), 1u);
    EXPECT_EQ(check(std::vector<uint8_t>(100)).size(), 1u);
}

TEST_F(ScriptTest, ResourceNamesThatArePathsAreMissing) {
    // Beside IMG and SND, in the game folder itself: reachable by "../".
    ASSERT_TRUE(make_folders(folder / "IMG") && make_folders(folder / "SND"));
    // The files have to be real and the folders IMG and SND present. Otherwise the names would
    // lead nowhere by themselves and the test would pass without proving anything.
    ASSERT_TRUE(write_file(folder / "R.BMP", solid_bmp(576, 324, 0x1111)));
    ASSERT_TRUE(write_file(folder / "M.WAV", make_wave_from_samples(test_signal(30000, 200, 4000))));
    SceneBlock block;
    // One name uses a slash and the other a backslash, so both separators are covered.
    block.records = {named_record(OP_SHOW_PICTURE, "../R", 0), named_record(OP_PLAY_MUSIC, "..\\M", 0)};
    write_scenes({{0, block}});
    scene_load(0);
    step(&scene.records[0]);
    EXPECT_EQ(view_pixel(), 0) << "no picture from outside IMG";
    step(&scene.records[1]);
    EXPECT_FALSE(channel_active(CHANNEL_MUSIC)) << "no music from outside SND";
}

}  // namespace
