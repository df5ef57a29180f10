// The screens run frame by frame on the test host: title, intro, game and
// item preview, and the transitions between them.
#include "core/screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "core/frame_clock.h"
#include "core/host.h"
#include "core/image.h"
#include "core/inventory.h"
#include "core/loop.h"
#include "core/mixer.h"
#include "core/music.h"
#include "core/notices.h"
#include "core/pointer.h"
#include "core/saves.h"
#include "core/script.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/fixtures_video.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/test_host.h"

namespace {

constexpr int32_t VIEW_PROBE_X = VIEW_X + 300, VIEW_PROBE_Y = VIEW_Y + 300;  // under no hotspot

// Each test gets the same small game: SetUp fills entries and scenes and writes them, but does not
// start it. A test that needs other data changes these members and calls write() again before
// game_start_up() or into_game(). After that, pictures are told apart by their colour at one
// pixel.
class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_setup(folder.path());
        entries = base_content();
        auto sound = [&](const char* name, int32_t samples) {
            entries.push_back(FixtureEntry{name, 3, 0, make_wave_from_samples(test_signal(samples, 300, 5000))});
        };
        sound("MUS1", 40000);
        sound("INTRO", 40000);
        sound("H1", 500);
        sound("DING", 500);
        entries.push_back(FixtureEntry{"INTRO", 2, 0, solid_avi(3)});
        // The two rooms differ in colour, so one pixel of the view tells which picture was drawn.
        entries.push_back(FixtureEntry{"ROOM", 1, 0, solid_bmp(576, 324, 0x0F0F)});
        entries.push_back(FixtureEntry{"ROOM2", 1, 0, solid_bmp(576, 324, 0x0E0E)});
        entries.push_back(FixtureEntry{"I1", 1, 0, icon_bmp(0x1111)});
        entries.push_back(FixtureEntry{"I2", 1, 0, icon_bmp(0x2222)});
        entries.push_back(FixtureEntry{"P1", 1, 0, preview_sheet_bmp()});

        SceneBlock zero;
        // The order matters: the hotspots below name their script by its position in this list,
        // and the tests refer to the same positions through scene.records.
        zero.records = {
            named_record(OP_SHOW_PICTURE, "ROOM", 0),            // 0 idle
            named_record(OP_PLAY_SOUND, "DING", 1),              // 1 a plain script
            number_record(OP_WAIT, 1, 0),                        // 2
            number_record(OP_IF_ITEM_SELECTED, 1, 0, 1),         // 3 takes item 1
            items_record(OP_TAKE_ITEMS, {1}, 0),                 // 4
            named_record(OP_TO_TITLE, "", 0),                    // 5
            items_record(OP_IF_ITEMS_HELD, {9}, 0),              // 6 needs item 9
        };
        // The last two numbers are the record a click starts and the class of the pointer. Record
        // 0 is the idle record, so a hotspot that names it has no script.
        zero.hotspots = {
            rect_hotspot(40, 40, 140, 140, 1, 0),    // plain script, class 0
            rect_hotspot(200, 40, 300, 140, 3, 1),   // takes an item, class 1
            rect_hotspot(340, 40, 440, 140, 0, 2),   // no script
            rect_hotspot(460, 40, 560, 140, 5, 2),   // back to the title
            rect_hotspot(40, 200, 140, 300, 6, 0),   // unusable now
        };
        scenes = {{0, zero}};
        write();
    }
    void TearDown() override {
        game_shut_down();
        archive_reset();
    }
    // The scene data is added to a copy of entries, so a second call does not leave two GAME
    // entries in the list. Files written earlier stay on disk unless a test removes them.
    void write() {
        auto all = entries;
        all.push_back(FixtureEntry{"GAME", 0, 0, build_scene_data(scenes, combinations)});
        ASSERT_TRUE(write_loose_layout(folder.path(), all));
    }
    uint16_t at(int x, int y) const { return frame_buffer[y * FRAME_WIDTH + x]; }
    // From the title into the game, skipping the intro with Escape.
    void into_game() {
        // The click leaves the title for the intro and the right button skips that. The last
        // frame, with the pointer over no hotspot, gives the idle record its turn to draw the
        // room.
        game_start_up();
        game_test_frame();
        click_at(320, 240);
        press(INPUT_RIGHT);
        game_test_frame();
        release(INPUT_RIGHT);
        ASSERT_EQ(screens.state, SCREEN_GAME);
        pointer_to(VIEW_PROBE_X, VIEW_PROBE_Y);
        game_test_frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game_test_frame();
    }

    TempFolder folder;
    std::vector<FixtureEntry> entries;
    std::map<int, SceneBlock> scenes;
    std::vector<uint32_t> combinations;
};

TEST_F(ScreensTest, TitleStartsTheIntroOnlyOnALeftClick) {
    game_start_up();
    EXPECT_EQ(screens.state, SCREEN_TITLE);
    // No frame has run yet, so the title picture must come from the start-up itself.
    EXPECT_EQ(at(5, 5), fixture_colour("TITLE"));
    pointer_to(320, 240);
    press(INPUT_RIGHT | INPUT_MIDDLE);
    game_test_frame();
    EXPECT_EQ(screens.state, SCREEN_TITLE);
    // The other buttons are let go first, so the left one is alone in starting the intro.
    release(INPUT_RIGHT | INPUT_MIDDLE);
    press(INPUT_LEFT);
    game_test_frame();
    EXPECT_EQ(screens.state, SCREEN_INTRO);
    // The intro runs as a script whose record lies in the script state and not in a scene. Later
    // tests use this address to tell whether a video is playing.
    EXPECT_EQ(script.running_record, &script.video_instruction);
    EXPECT_EQ(at(5, 5), fixture_colour("FRAME"));
    EXPECT_EQ(input_state.held, 0) << "the click that started the intro goes no further";
    // Two frames ran and two were shown, so the start-up presents nothing by itself.
    EXPECT_EQ(test_host.presents, 2);
}

TEST_F(ScreensTest, TheIntroPlaysIntoANewGame) {
    game_start_up();
    click_at(320, 240);
    ASSERT_EQ(screens.state, SCREEN_INTRO);
    int n = 0;
    // The limit of 100 turns an intro that does not end into a failed check instead of an endless
    // loop.
    while (screens.state == SCREEN_INTRO && n < 100) {
        game_test_frame(4);
        ++n;
    }
    EXPECT_EQ(screens.state, SCREEN_GAME);
    EXPECT_GE(n, 2) << "three video frames, the first drawn in the frame after the click";
    EXPECT_EQ(scene.scene_number, 0);
    EXPECT_EQ(inventory.item_count, 2);
    EXPECT_STREQ(music.name, "MUS1");
    EXPECT_TRUE(channel_active(CHANNEL_MUSIC));
    // The new game begins in the frame that ends the intro, and the room is drawn by the idle
    // record in the frame after it.
    game_test_frame();
    EXPECT_EQ(at(VIEW_PROBE_X, VIEW_PROBE_Y), 0x0F0F) << "the idle record draws the scene";
}

TEST_F(ScreensTest, EscapeSkipsTheIntroButNotItsSoundtrack) {
    game_start_up();
    click_at(320, 240);
    set_channel_volume(CHANNEL_VIDEO, 10);
    ASSERT_TRUE(channel_active(CHANNEL_VIDEO));
    press(INPUT_RIGHT);
    game_test_frame();
    EXPECT_EQ(screens.state, SCREEN_GAME);
    // The video itself is closed, yet its sound channel plays on beside the game's music. Closing
    // the one must not silence the other.
    EXPECT_EQ(script.scene_video, nullptr);
    EXPECT_TRUE(channel_active(CHANNEL_VIDEO));
    EXPECT_TRUE(channel_active(CHANNEL_MUSIC));
}

TEST_F(ScreensTest, AGameLoadedDuringTheIntroPlaysOnInsteadOfANewGame) {
    into_game();
    // One item less and another music name set this save apart from a new game, which has two
    // items and plays MUS1. The checks after the load rely on that difference.
    item_remove(2);
    music_play("INTRO");
    game_save();
    pointer_to(500, 50);  // to_title
    press(INPUT_LEFT);
    game_test_frame();
    release(INPUT_LEFT);
    ASSERT_EQ(screens.state, SCREEN_TITLE);
    click_at(320, 240);
    ASSERT_EQ(screens.state, SCREEN_INTRO);

    ask(COMMAND_LOAD);
    game_test_frame();
    EXPECT_EQ(screens.state, SCREEN_INTRO) << "loading does not change the screen by itself";
    // The command is carried out after the screen's own work, so the intro sees the loaded game
    // one frame later and gives way to it then.
    game_test_frame();
    EXPECT_EQ(screens.state, SCREEN_GAME);
    EXPECT_EQ(script.scene_video, nullptr);
    ASSERT_EQ(inventory.item_count, 1) << "the loaded inventory, not a new game's";
    EXPECT_EQ(inventory.slots[0].item, 1);
    EXPECT_STREQ(save_game.music_name, "INTRO");
    pointer_to(VIEW_PROBE_X - 100, VIEW_PROBE_Y);
    game_test_frame();
    EXPECT_EQ(at(VIEW_PROBE_X, VIEW_PROBE_Y), 0x0F0F) << "the loaded scene is drawn";

    // Without a saved game the load key changes nothing and the intro goes on.
    pointer_to(500, 50);
    press(INPUT_LEFT);
    game_test_frame();
    release(INPUT_LEFT);
    click_at(320, 240);
    ASSERT_EQ(screens.state, SCREEN_INTRO);
    // With the save gone, the same key must leave the intro running. Two frames are needed to show
    // it, because a load that worked would change the screen in the second.
    test_host.user_files.erase("GAME.SAV");
    ask(COMMAND_LOAD);
    game_test_frame();
    game_test_frame();
    EXPECT_EQ(screens.state, SCREEN_INTRO);
    EXPECT_EQ(script.running_record, &script.video_instruction);
}

// F5 and F9 reach the game as commands: the loop acts on them after the
// screen's work, on every screen, and leaves each screen as it is.
TEST_F(ScreensTest, TheSaveAndLoadKeysWorkOnEveryScreenAndKeepIt) {
    into_game();
    ask(COMMAND_SAVE);
    game_test_frame();
    ASSERT_EQ(test_host.user_files.count("GAME.SAV"), 1u);
    EXPECT_EQ(input_state.commands, 0) << "a command is seen by one frame";
    // The file is removed so that a second save, from a command that was not cleared, would bring
    // it back and be noticed.
    test_host.user_files.erase("GAME.SAV");
    game_test_frame();
    EXPECT_EQ(test_host.user_files.count("GAME.SAV"), 0u) << "and done once";

    struct Case {
        const char* what;
        void (*open)();
        ScreenState screen;
    };
    const Case cases[] = {
        {"game", [] {}, SCREEN_GAME},
        {"options", open_options, SCREEN_OPTIONS},
        {"preview", [] { open_preview(1); }, SCREEN_PREVIEW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The save is made with the two starting items and item 2 is then taken away, so a count
        // of two after the load shows that the load took place. The screen is opened between the
        // two commands, so the load is asked for while that screen is up.
        inventory_start_new_game();
        ask(COMMAND_SAVE);
        game_test_frame();
        item_remove(2);
        c.open();
        ask(COMMAND_LOAD);
        game_test_frame();
        EXPECT_EQ(screens.state, c.screen);
        EXPECT_EQ(inventory.item_count, 2) << "the saved inventory is back";
        // The state is set directly, without closing the screen, so that the next case again
        // begins in the game.
        screens.state = SCREEN_GAME;
    }
}

// Click and command arrive in one frame, and the click is handled first. Leaving the title clears
// the input, so the loop must not depend on the command still being there afterwards, or the save
// would be lost.
TEST_F(ScreensTest, ASaveAskedForAsTheScreenChangesIsStillDone) {
    game_start_up();
    pointer_to(320, 240);
    press(INPUT_LEFT);
    ask(COMMAND_SAVE);
    game_test_frame();
    ASSERT_EQ(screens.state, SCREEN_INTRO) << "the click left the title, clearing the input";
    EXPECT_EQ(test_host.user_files.count("GAME.SAV"), 1u);
}


TEST_F(ScreensTest, AGameLoadedOnTheTitleIsWhatItsClickPlaysOn) {
    into_game();
    item_remove(2);
    music_play("INTRO");
    game_save();
    // Clicks the hotspot whose script is record 5, OP_TO_TITLE. The assertion makes sure that each
    // part of the test really starts on the title.
    auto to_title = [&] {
        pointer_to(500, 50);
        press(INPUT_LEFT);
        game_test_frame();
        release(INPUT_LEFT);
        ASSERT_EQ(screens.state, SCREEN_TITLE);
    };
    to_title();
    ask(COMMAND_LOAD);
    game_test_frame();
    EXPECT_EQ(screens.state, SCREEN_TITLE) << "the title stays until it is clicked";
    EXPECT_EQ(at(5, 5), fixture_colour("TITLE")) << "and so does its picture";
    EXPECT_STREQ(notice_shown(), "Игра загружена.") << "under the notice of the load";
    click_at(320, 240);
    EXPECT_EQ(screens.state, SCREEN_GAME) << "past the intro, into the loaded game";
    // No video record is running, so the intro was passed over and not merely cut short.
    EXPECT_EQ(script.running_record, nullptr);
    ASSERT_EQ(inventory.item_count, 1) << "the loaded inventory, not a new game's";
    EXPECT_STREQ(save_game.music_name, "INTRO");
    EXPECT_EQ(at(5, 5), fixture_colour("FRAME"));
    EXPECT_EQ(input_state.held, 0) << "the click that continued goes no further";
    pointer_to(VIEW_PROBE_X - 100, VIEW_PROBE_Y);
    game_test_frame();
    EXPECT_EQ(at(VIEW_PROBE_X, VIEW_PROBE_Y), 0x0F0F) << "the loaded scene is drawn";

    // Back on the title, a click without a new load starts a new game.
    to_title();
    // The loaded game counted for one click. Without a new load the title goes back to starting
    // the intro.
    click_at(320, 240);
    EXPECT_EQ(screens.state, SCREEN_INTRO);

    // So does one after a load that was refused.
    press(INPUT_RIGHT);
    game_test_frame();
    release(INPUT_RIGHT);
    to_title();
    // A file of 100 bytes has the wrong length and is refused, so the title must not take it for a
    // loaded game.
    test_host.user_files["GAME.SAV"].resize(100);
    ask(COMMAND_LOAD);
    game_test_frame();
    click_at(320, 240);
    EXPECT_EQ(screens.state, SCREEN_INTRO);
}

TEST_F(ScreensTest, AMissingIntroVideoStartsTheGameAtOnce) {
    // The video of that name (type 2) is taken out, while the sound INTRO of type 3 stays.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const FixtureEntry& e) { return e.name == "INTRO" && e.type == 2; }),
                  entries.end());
    // The layout from SetUp is already on disk and writing a new one does not take old files away,
    // so the video has to be deleted by hand.
    ASSERT_EQ(std::remove((folder / "FMV/INTRO.AVI").c_str()), 0);
    write();
    game_start_up();
    click_at(320, 240);
    EXPECT_EQ(screens.state, SCREEN_GAME);
}

TEST_F(ScreensTest, AHotspotClickStartsItsScriptInTheSameFrame) {
    into_game();
    pointer_to(60, 60);
    game_test_frame();
    EXPECT_EQ(pointer_kind, POINTER_HOTSPOT_CLASS_0);
    press(INPUT_LEFT);
    game_test_frame();
    // Record 1 ran in the click's frame: the script now waits in record 2.
    EXPECT_EQ(script.running_record, &scene.records[2]);
    // The sound of record 1 was started, which shows that the script passed through that record
    // and did not jump to the wait.
    EXPECT_EQ(script.script_sound_started, 1);
    EXPECT_EQ(pointer_kind, POINTER_BUSY);
    release(INPUT_LEFT);
    pointer_to(620, 470);
    game_test_frame();
    EXPECT_EQ(pointer_kind, POINTER_BUSY) << "busy everywhere while a script runs";
    // Clicks in the view do nothing while the script runs.
    pointer_to(210, 50);
    press(INPUT_LEFT);
    game_test_frame();
    release(INPUT_LEFT);
    EXPECT_EQ(script.running_record, &scene.records[2]);
    int n = 0;
    while (script.running_record && n < 100) {
        // The pixel is blanked before each frame, so a redraw in any of them would show. It is
        // still 0 after the loop, which puts the first idle drawing in the frame after the script
        // has ended.
        frame_buffer[VIEW_PROBE_Y * FRAME_WIDTH + VIEW_PROBE_X] = 0;
        game_test_frame();
        ++n;
    }
    // Two frames had already passed since the click's frame, so the wait of record 2 lasts 2 + 58
    // = 60 frames here.
    EXPECT_EQ(n, 58);
    EXPECT_EQ(at(VIEW_PROBE_X, VIEW_PROBE_Y), 0) << "no idle record in the frame the script ends";
    // The idle picture is drawn again after the script.
    pointer_to(VIEW_PROBE_X - 100, VIEW_PROBE_Y);
    game_test_frame();
    EXPECT_EQ(at(VIEW_PROBE_X, VIEW_PROBE_Y), 0x0F0F);
}

TEST_F(ScreensTest, PointerKindsOverTheView) {
    into_game();
    // A usable hotspot gives its class plus one: class 0 gives 1, class 1 gives 2 and class 2
    // gives 3. A hotspot without a script gives 4, and so does the one whose script needs item 9,
    // which is not held. Outside the hotspots and outside the view the kind is 0. The second point
    // shows that a script asking for a selected item leaves its hotspot usable while nothing is
    // held.
    const struct {
        int32_t x, y, kind;
    } cases[] = {{60, 60, 1}, {210, 50, 2}, {350, 50, 4}, {500, 50, 3}, {60, 250, 4}, {VIEW_PROBE_X, VIEW_PROBE_Y, 0},
                 {10, 10, 0}};
    for (const auto& c : cases) {
        pointer_to(c.x, c.y);
        game_test_frame();
        EXPECT_EQ(pointer_kind, c.kind) << c.x << "," << c.y;
    }
    // A hotspot without a script ignores clicks.
    pointer_to(350, 50);
    press(INPUT_LEFT);
    game_test_frame();
    EXPECT_EQ(script.running_record, nullptr);
}

TEST_F(ScreensTest, AHeldItemOnlyStartsScriptsThatAskForIt) {
    into_game();
    // The first place in the bar holds item 1, and a click there puts it in the hand.
    click_at(BAR_X + 5, BAR_Y + 5);
    ASSERT_EQ(inventory.selected_item, 1);
    pointer_to(VIEW_PROBE_X, VIEW_PROBE_Y);
    game_test_frame();
    EXPECT_EQ(pointer_kind, POINTER_HELD_ITEM);
    EXPECT_EQ(pointer.images[6].frame, 0);
    // This hotspot works with an empty hand, as the test of a hotspot click shows. With an item
    // held the click starts nothing and the item stays held.
    pointer_to(60, 60);
    press(INPUT_LEFT);
    game_test_frame();
    release(INPUT_LEFT);
    EXPECT_EQ(script.running_record, nullptr) << "the plain script does not take the item";
    EXPECT_EQ(inventory.selected_item, 1);
    // The script at record 3 tests for item 1, which is why the icon is highlighted here and not
    // over the plain hotspot.
    pointer_to(210, 50);
    game_test_frame();
    EXPECT_EQ(pointer_kind, POINTER_HELD_ITEM);
    EXPECT_EQ(pointer.images[6].frame, 1) << "the highlighted icon over a hotspot that takes it";
    press(INPUT_LEFT);
    game_test_frame();
    release(INPUT_LEFT);
    // The script needs these frames to get from the test in record 3 to the taking in record 4.
    // Losing the item must also empty the hand.
    frames(2);
    EXPECT_EQ(item_index(1), -1) << "the script took the item";
    EXPECT_EQ(inventory.selected_item, 0);
}

TEST_F(ScreensTest, RightClickDropsTheHeldItemEvenDuringAScript) {
    into_game();
    click_at(BAR_X + 65, BAR_Y + 5);
    ASSERT_EQ(inventory.selected_item, 2);
    // A waiting script makes the view ignore left clicks, yet the right button must still drop the
    // item.
    script_start(&scene.records[2]);
    press(INPUT_RIGHT);
    game_test_frame();
    EXPECT_EQ(inventory.selected_item, 0);
}

TEST_F(ScreensTest, ACombinationInTheBarPlaysItsVideoAsTheRunningScript) {
    entries.push_back(FixtureEntry{"I3", 1, 0, icon_bmp(0x3333)});
    entries.push_back(FixtureEntry{"V3", 2, 0, solid_avi(3)});
    // The two ingredients lie in the low bytes and the result above them: 1, 2 and 3 are packed
    // into 0x030201.
    combinations = {1u | 2u << 8 | 3u << 16};
    write();
    into_game();
    click_at(BAR_X + 5, BAR_Y + 5);
    ASSERT_EQ(inventory.selected_item, 1);
    click_at(BAR_X + 65, BAR_Y + 5);
    // Index 0 means that the new item stands first in the inventory.
    EXPECT_EQ(item_index(3), 0) << "1 and 2 made 3";
    EXPECT_EQ(inventory.selected_item, 0);
    ASSERT_EQ(script.running_record, &script.video_instruction);
    char name[8];
    // The record is made by the game and not read from the scene, so its name is what shows that
    // the video belongs to the new item 3.
    record_name(script.running_record, name);
    EXPECT_STREQ(name, "V3");
    EXPECT_NE(script.scene_video, nullptr) << "its first frame plays in the frame of the click";
    EXPECT_EQ(pointer_kind, POINTER_BUSY);
    // Ten frames are more than enough for a video of three, so a record still running here would
    // mean that it started over.
    frames(10);
    EXPECT_EQ(script.running_record, nullptr) << "the video plays once";
}

TEST_F(ScreensTest, ThePreviewOpensFromTheItemCircleAndTurnsWithThePointer) {
    into_game();
    pointer_to(63, 421);
    press(INPUT_LEFT);
    game_test_frame();
    release(INPUT_LEFT);
    EXPECT_EQ(screens.state, SCREEN_GAME) << "nothing held: the circle does nothing";
    click_at(BAR_X + 5, BAR_Y + 5);
    pointer_to(63, 421);
    game_test_frame();
    // Over the circle the held item shows its highlighted icon, as it does over a hotspot that
    // takes it.
    EXPECT_EQ(pointer.images[6].frame, 1);
    set_channel_volume(CHANNEL_EFFECTS, 10);
    press(INPUT_LEFT);
    game_test_frame();
    release(INPUT_LEFT);
    EXPECT_EQ(screens.state, SCREEN_PREVIEW);
    // Opening the preview puts the item back, so the hand is empty when the game returns.
    EXPECT_EQ(inventory.selected_item, 0);
    EXPECT_EQ(sound_sample_count(CHANNEL_EFFECTS), 500);
    EXPECT_EQ(at(PREVIEW_X + 2, PREVIEW_Y + 2), fixture_colour("PREVIEW"));
    // The expected views agree with (640 - x) / 15, rounded down, modulo 24. For x = 10 that is
    // 630 / 15 = 42, which leaves 18, and for x = 11 it is 629 / 15 = 41, which leaves 17. The
    // pairs sit on both sides of a step, so a shift by one pixel fails.
    const std::pair<int32_t, int> views[] = {{0, 18}, {10, 18}, {11, 17}, {639, 0}, {626, 0}, {625, 1}};
    for (auto [x, view] : views) {
        pointer_to(x, 300);
        game_test_frame();
        // The middle of view n in the test sheet has the colour 100 + n, so one pixel names the
        // view that was drawn.
        EXPECT_EQ(at(256 + 64, 125 + 64), 100 + view) << x;
    }
    EXPECT_EQ(preview_view(-5), 19);
    // The distance from 640 would be larger than a 32-bit integer can hold, so it is expected to
    // stop at INT32_MAX. Far to the right, as in the next check, it would be negative and counts
    // as 0.
    EXPECT_EQ(preview_view(INT32_MIN), (INT32_MAX / 15) % 24) << "no overflow";
    EXPECT_EQ(preview_view(1000001), 0);
    pointer_to(PREVIEW_X + 10, PREVIEW_Y + 10);
    press(INPUT_LEFT);
    game_test_frame();
    release(INPUT_LEFT);
    EXPECT_EQ(screens.state, SCREEN_PREVIEW) << "a click inside keeps the preview";
    // A record is set so that its clearing can be seen. After the preview closes, the idle record
    // has to run again and draw the room over it.
    script.last_record = &scene.records[0];
    press(INPUT_RIGHT);
    game_test_frame();
    EXPECT_EQ(screens.state, SCREEN_GAME);
    EXPECT_EQ(script.last_record, nullptr);
    game_test_frame();
    EXPECT_EQ(at(VIEW_PROBE_X, VIEW_PROBE_Y), 0x0F0F);
}

TEST_F(ScreensTest, ToTitleAndASecondNewGame) {
    into_game();
    // The inventory is touched before leaving, so the later check for exactly items 1 and 2 shows
    // that the second game starts from a fresh one.
    item_add(2);
    pointer_to(500, 50);
    press(INPUT_LEFT);
    game_test_frame();
    release(INPUT_LEFT);
    EXPECT_EQ(screens.state, SCREEN_TITLE);
    EXPECT_EQ(at(5, 5), fixture_colour("TITLE"));
    EXPECT_FALSE(channel_active(CHANNEL_MUSIC));
    // One more frame on the title would reveal an item bar that is still being drawn.
    game_test_frame();
    EXPECT_EQ(at(BAR_X + 5, BAR_Y + 5), fixture_colour("TITLE")) << "nothing of the game is drawn over the title";
    click_at(320, 240);
    press(INPUT_RIGHT);
    game_test_frame();
    EXPECT_EQ(screens.state, SCREEN_GAME);
    EXPECT_EQ(scene.scene_number, 0);
    ASSERT_EQ(inventory.item_count, 2);
    EXPECT_EQ(inventory.slots[0].item, 1);
    EXPECT_EQ(inventory.slots[1].item, 2);
    EXPECT_STREQ(music.name, "MUS1");
}

TEST_F(ScreensTest, AButtonHeldWhenAScriptReturnsToTheTitleIsForgotten) {
    // SetUp made records 0 to 6, so these two become 7 and 8, the numbers the new hotspot relies
    // on.
    scenes[0].records.push_back(number_record(OP_WAIT, 1, 1));        // 7
    scenes[0].records.push_back(named_record(OP_TO_TITLE, "", 0));    // 8
    scenes[0].hotspots.push_back(rect_hotspot(200, 200, 300, 300, 7, 0));
    write();
    into_game();
    click_at(250, 250);
    ASSERT_NE(script.running_record, nullptr);
    pointer_to(598, 399);  // the options button, pressed while the script waits
    press(INPUT_LEFT);
    // The wait takes about 60 frames, so 70 are enough to reach the title, and the bound ends the
    // loop if the script hangs. The button stays down all that time and is let go on the title.
    for (int frame = 0; frame < 70 && screens.state == SCREEN_GAME; ++frame) game_test_frame();
    ASSERT_EQ(screens.state, SCREEN_TITLE);
    release(INPUT_LEFT);
    game_test_frame();
    // The title is clicked at the place of the options button. If the press from the old game were
    // still remembered, the new game could take this for a click on that button.
    click_at(598, 399);
    press(INPUT_RIGHT);
    game_test_frame();
    release(INPUT_RIGHT);
    ASSERT_EQ(screens.state, SCREEN_GAME);
    game_test_frame();
    EXPECT_EQ(screens.state, SCREEN_GAME) << "the new game does not open the options screen";
}

TEST_F(ScreensTest, AClickIsSeenByExactlyOneFrame) {
    game_start_up();
    game_test_frame();
    game_test_frame(5);
    EXPECT_EQ(frame_elapsed_ticks(), 5);
    // The click is set directly, with no button held, so the frame's own clearing is what makes it
    // disappear.
    input_state.clicked = INPUT_RIGHT;
    game_test_frame();
    EXPECT_EQ(input_state.clicked, 0);
}

TEST_F(ScreensTest, TheLoopKeepsTheTickCounterWithoutLosingInterruptTicks) {
    game_start_up();
    game_test_frame();
    // A timer interrupt counts one more tick after the host has read the counter.
    test_host.on_poll = [] { tick_count = tick_count + 1; };
    game_test_frame();
    EXPECT_EQ(tick_count, test_host.tick + 1) << "the interrupt's tick is not written over";
    EXPECT_EQ(frame_elapsed_ticks(), 1) << "the frame counts the ticks the host read";
    // A host that leaves the counter to the core.
    test_host.on_poll = [] { tick_count = 0; };
    game_test_frame(3);
    EXPECT_EQ(tick_count, test_host.tick);
    EXPECT_EQ(frame_elapsed_ticks(), 3);
}

TEST_F(ScreensTest, TheFirstFrameRunsWithoutWaiting) {
    game_start_up();
    game_test_frame(0);
    // No tick has passed, yet the frame counts one, so work measured in ticks moves on from the
    // first frame.
    EXPECT_EQ(frame_elapsed_ticks(), 1);
    EXPECT_EQ(test_host.tick, 0);
    game_test_frame(0);
    EXPECT_EQ(frame_elapsed_ticks(), 1);
    EXPECT_EQ(test_host.tick, 1) << "the next frame waits for the next tick";
}

}  // namespace
