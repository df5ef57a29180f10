// The whole game through molvo-headless on small archives built here:
// title, intro, game, every script instruction, combinations, the item
// preview, the options screen, quick save and load, and the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/byte_reader.h"
#include "core/notices.h"
#include "core/script.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/fixtures_video.h"
#include "tests/support/programs.h"
#include "tests/support/fixtures_wave.h"

namespace {

// Each test plays the real molvo-headless program: it writes a small archive and a script of input
// events, runs the program for a set number of frames, and checks the exit status, the JSON
// summary, the screen shots and the files left behind. world() supplies the game content,
// GameFlowTest the folders and run(), and Outcome the reading of the summary. A run always starts
// a new process and replays its input from frame 1, so a later moment is reached by running the
// same script for more frames. Only the user folder carries anything from one run to the next,
// which makes the order of runs within a test matter. The two room colours differ, so one pixel
// tells which scene is drawn.
constexpr uint16_t ROOM0 = 0x0F0F, ROOM1 = 0x0E0E;

// Adds this test's sounds, videos, pictures and scenes to base_content() and returns the list
// unpacked, so the same world can go into an archive or be written as loose files. An entry is
// found by its name together with its kind: INTRO exists as a video, a sound and captions.
std::vector<FixtureEntry> world() {
    auto entries = base_content();
    auto sound = [&](const char* name, int32_t samples, int amplitude = 6000) {
        entries.push_back(FixtureEntry{name, 3, 0, make_wave_from_samples(test_signal(samples, 300, amplitude))});
    };
    sound("MUS1", 60000);
    sound("MUS2", 60000);
    sound("INTRO", 4000);
    sound("DING", 800);
    sound("H1", 800);
    sound("0S1", 400);
    sound("0S2", 600);
    entries.push_back(FixtureEntry{"INTRO", 2, 0, solid_avi(3)});
    // The third value is the language: 0 is what a run without --lang shows, 1 is what --lang en
    // shows. The texts hold quotes, a line break and a backslash on purpose, because the summary
    // must escape all three in its JSON.
    auto caption = [&](int language, const std::string& text) {
        entries.push_back(FixtureEntry{"INTRO", RESOURCE_CAPTION, language, std::vector<uint8_t>(text.begin(), text.end())});
    };
    caption(0, "Волны \"шумят\"\nтихо");
    caption(1, "The waves \\ the sea");
    entries.push_back(FixtureEntry{"V3", 2, 0, solid_avi(4)});
    entries.push_back(FixtureEntry{"CLIP", 2, 0, solid_avi(2)});
    entries.push_back(FixtureEntry{"ROOM0", 1, 0, solid_bmp(576, 324, ROOM0)});
    entries.push_back(FixtureEntry{"ROOM1", 1, 0, solid_bmp(576, 324, ROOM1)});
    // Each icon has its own colour, 0x0841 times the item number, so a pixel of the bar names the
    // item: 0x0841 is item 1 and 0x18C3 is item 3.
    for (int item = 1; item <= 4; ++item)
        entries.push_back(FixtureEntry{"I" + std::to_string(item), 1, 0, icon_bmp(uint16_t(0x0841 * item))});
    entries.push_back(FixtureEntry{"P1", 1, 0, preview_sheet_bmp()});

    // The record numbers matter: a hotspot names the record its script starts at, 1 for the
    // rectangle and 11 for the ellipse. Inserting a record means moving those numbers too. Item 4
    // is given in record 2 and taken back in record 9, and the wait in record 6 splits the script
    // into a part seen early and a part seen late.
    SceneBlock zero;
    zero.records = {
        named_record(OP_SHOW_PICTURE, "ROOM0", 0),     // 0 idle
        named_record(OP_PLAY_SOUND, "DING", 1),        // 1 the script of hotspot 0
        items_record(OP_GIVE_ITEMS, {4}, 1),           // 2
        items_record(OP_IF_ITEMS_HELD, {4}, 0, 1),     // 3
        number_record(OP_IF_ITEM_SELECTED, 0, 0, 1),   // 4
        number_record(OP_TOGGLE, 0, 1, 2),             // 5
        number_record(OP_WAIT, 1, 1),                  // 6
        named_record(OP_PLAY_MUSIC, "MUS2", 1),        // 7
        named_record(OP_PLAY_VIDEO, "CLIP", 1),        // 8
        items_record(OP_TAKE_ITEMS, {4}, 1),           // 9
        number_record(OP_LOAD_SCENE, 1, 0),            // 10
        named_record(OP_END, ""),                      // 11 the script of hotspot 1
    };
    zero.hotspots = {rect_hotspot(40, 40, 140, 140, 1, 0), ellipse_hotspot(200, 40, 300, 140, 11, 1)};
    // Scene 1 has its hotspot in the same place as the rectangle of scene 0, so the same click at
    // (90, 90) runs the long script in one scene and goes to the title in the other.
    SceneBlock one;
    one.records = {named_record(OP_SHOW_PICTURE, "ROOM1", 0), named_record(OP_TO_TITLE, "", 0)};
    one.hotspots = {rect_hotspot(40, 40, 140, 140, 1, 2)};
    // Using item 1 on item 2 leaves item 3 in their place, which the combination tests see as the
    // items going from [1, 2] to [3].
    entries.push_back(FixtureEntry{"GAME", 0, 0, build_scene_data({{0, zero}, {1, one}}, {combination(1, 2, 3)})});
    return entries;
}

// Title -> intro -> game in frames 1..5 (the intro skipped with Escape).
const char* const NEW_GAME = "2 move 320 240\n3 down left\n4 up left\n5 key esc\n";

// What is left of one run. The status stays -1 when no program was started for it, as for a
// summary that was read from a --state-at file.
struct Outcome {
    int status = -1;
    std::string state;  // the JSON summary
    std::string error;  // what the program wrote to stderr

    // Returns the raw text after the first occurrence of the key, not a decoded value: strings
    // keep their quotes and escapes, so an empty one reads as two quote characters. The added 4
    // skips the two quotes, the colon and the space. A list is taken up to its first closing
    // bracket, since [1, 2] would otherwise end at its comma; any other value ends at a comma or
    // line end, so a string compared here must not contain a comma.
    std::string value(const std::string& key) const {
        size_t at = state.find("\"" + key + "\": ");
        if (at == std::string::npos) return "<missing " + key + ">";
        at += key.size() + 4;
        size_t end = state[at] == '[' ? state.find(']', at) + 1 : state.find_first_of(",\n", at);
        return state.substr(at, end - at);
    }
    // Meant for plain numbers. A missing key also gives 0, because atoi finds no digits in the
    // text value() returns for it; use value() where that difference matters.
    int number(const std::string& key) const { return std::atoi(value(key).c_str()); }
};

// Holds three temporary folders: data for the game's files, user for its settings and saves, work
// for input scripts, summaries and shots. GoogleTest makes a new object for each test, so tests
// share nothing, but all runs inside one test see the same three folders.
class GameFlowTest : public ::testing::Test {
protected:
    // The archive is written anew for each test, which lets a test rename, remove or damage it. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(make_folders(data.path()));
        ASSERT_TRUE(make_folders(user.path()));
        ASSERT_TRUE(write_archive(data / "GAME1.WAD", world()));
    }

    // Runs the program once with the given input script. A negative frame count leaves --frames
    // out, and extra is split into separate arguments, so a path inside it must not contain
    // blanks. The data folder goes last, after all the options.
    Outcome run(const std::string& input, int frames, const std::string& extra = "") {
        write_file(work / "input.txt", std::vector<uint8_t>(input.begin(), input.end()));
        std::vector<std::string> argv = {MOLVO_HEADLESS, "--input", work / "input.txt", "--state",
                                         work / "state.json", "--user-dir", user.path()};
        for (const std::string& word : words(extra)) argv.push_back(word);
        if (frames >= 0) argv.insert(argv.end(), {"--frames", std::to_string(frames)});
        argv.push_back(data.path());
        // Without this, a program that stops before writing its summary would be judged by the
        // summary of the run before.
        std::remove((work / "state.json").c_str());
        ProgramRun run = run_program(argv);
        Outcome result;
        result.status = run.status;
        auto state = read_file(work / "state.json");
        result.state.assign(state.begin(), state.end());
        result.error = run.err;
        return result;
    }

    // Pixel (x, y) of a raw RGB565 shot.
    uint16_t shot_pixel(const std::string& path, int x, int y) {
        // A raw shot has no header and starts with the top row, two bytes a pixel: (5, 5) lies at
        // byte (5 * 640 + 5) * 2 = 6410. A wrong size is reported and gives 0 instead of reading
        // past the end; ASSERT_EQ cannot be used in a function that returns a value.
        auto bytes = read_file(path);
        EXPECT_EQ(bytes.size(), 640u * 480 * 2);
        if (bytes.size() != 640u * 480 * 2) return 0;
        return load_u16le(&bytes[(y * 640 + x) * 2]);
    }

    TempFolder data, user, work;
};

// The screen states used in all these tests: 0 title, 1 intro, 2 options, 3 item preview, 4 game,
// 5 slot page.
TEST_F(GameFlowTest, TitleIntroAndGame) {
    Outcome none = run("", 0);
    EXPECT_EQ(none.status, 0) << none.error;
    EXPECT_EQ(none.number("frames"), 0);

    Outcome title = run("", 3);
    EXPECT_EQ(title.status, 0) << title.error;
    EXPECT_EQ(title.number("screen_state"), 0);
    EXPECT_EQ(title.value("music"), "\"\"");

    // The same click as in NEW_GAME but without Escape, so the intro is still playing at frame 5.
    Outcome intro = run("2 move 320 240\n3 down left\n4 up left\n", 5);
    EXPECT_EQ(intro.number("screen_state"), 1);
    EXPECT_EQ(intro.value("script_running"), "true");
    EXPECT_EQ(intro.value("video_open"), "true") << "the summary tells the last frame, not the shutdown";

    // The intro video ends by itself: 3 frames, one per 4 ticks.
    Outcome played = run("2 move 320 240\n3 down left\n4 up left\n", 30, "--shot 30:" + work / "game.raw");
    EXPECT_EQ(played.number("screen_state"), 4);
    EXPECT_EQ(played.number("scene"), 0);
    EXPECT_EQ(played.value("items"), "[1, 2]");
    EXPECT_EQ(played.value("music"), "\"MUS1\"");
    // Reaching the frame limit counts as quitting, so a run that was merely stopped reports true
    // as well.
    EXPECT_EQ(played.value("quit"), "true");
    EXPECT_EQ(played.value("video_open"), "false");
    EXPECT_EQ(played.number("frames"), 30);
    EXPECT_EQ(shot_pixel(work / "game.raw", 5, 5), fixture_colour("FRAME"));
    EXPECT_EQ(shot_pixel(work / "game.raw", 400, 300), ROOM0);
    EXPECT_EQ(shot_pixel(work / "game.raw", 174, 389), 0x0841) << "item 1 in the bar";
}

// The order of the runs counts: the key t is stored in GAME.CFG, so the runs that expect a caption
// come before the one that hides it, and the last run turns it back on for the runs after it.
TEST_F(GameFlowTest, TheCaptionInTheSummaryAndTheKeyThatHidesIt) {
    const std::string intro = "2 move 320 240\n3 down left\n4 up left\n";
    // A raw string, so the backslashes are really there: this is the escaped form found in the
    // summary, with the line break as a backslash and an n.
    const std::string russian = R"("Волны \"шумят\"\nтихо")";
    EXPECT_EQ(run(intro, 6).value("caption"), russian);
    EXPECT_EQ(run(intro, 6, "--lang en").value("caption"), R"("The waves \\ the sea")");
    EXPECT_EQ(run(intro, 30).value("caption"), "\"\"") << "the soundtrack has ended";

    Outcome hidden = run(intro + "5 key t\n", 6);
    EXPECT_EQ(hidden.value("caption"), "\"\"");
    // The whole 32-byte file is compared, so the key may change byte 20 and nothing else. Byte 0
    // is the music volume, 7 until a slider moves it.
    std::vector<uint8_t> defaults(32, 0);
    defaults[0] = 7, defaults[1] = 10, defaults[2] = 1, defaults[3] = 1;
    std::vector<uint8_t> hiding = defaults;
    hiding[20] = 1;
    EXPECT_EQ(read_file(user / "GAME.CFG"), hiding);
    EXPECT_EQ(run(intro, 6).value("caption"), "\"\"") << "the choice is kept";
    EXPECT_EQ(run(intro + "5 key t\n", 6).value("caption"), russian);
    EXPECT_EQ(read_file(user / "GAME.CFG"), defaults);
}

// Tab held in an input script shows the hotspots' outlines for as long as
// it is down; "key tab" shows them for one frame.
TEST_F(GameFlowTest, TabInTheInputScriptShowsTheHotspots) {
    // The pointer is first moved to (600, 60), outside both hotspots, so the outline can only come
    // from Tab.
    const std::string input = std::string(NEW_GAME) + "6 move 600 60\n8 keydown tab\n10 keyup tab\n12 key tab\n";
    Outcome outcome = run(input, 13,
                          "--shot 7:" + work / "7.raw" + " --shot 9:" + work / "9.raw" + " --shot 11:" + work /
                              "11.raw" + " --shot 12:" + work / "12.raw" + " --shot 13:" + work / "13.raw");
    ASSERT_EQ(outcome.status, 0) << outcome.error;
    const std::pair<const char*, bool> shots[] = {{"7.raw", false}, {"9.raw", true}, {"11.raw", false},
                                                  {"12.raw", true}, {"13.raw", false}};
    for (const auto& [name, shown] : shots) {
        // (40, 90) is on the left edge of the rectangle and (90, 90) is its centre: the edge turns
        // yellow while the inside keeps showing the room.
        EXPECT_EQ(shot_pixel(work / name, 40, 90), shown ? 0xFFE0 : ROOM0) << name;
        EXPECT_EQ(shot_pixel(work / name, 90, 90), ROOM0) << name;
    }
}

// --save-slots: the options' Save and Load open the slot page, which input
// scripts drive by clicks; the summary lists the slots.
TEST_F(GameFlowTest, TheSlotPageIsDrivenByClicksAndListedInTheSummary) {
    // A click takes three frames, move, press and release, so the next one may start three frames
    // later at the earliest: click(6, ...) releases in frame 8.
    auto click = [](int frame, int x, int y) {
        return std::to_string(frame) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" +
               std::to_string(frame + 1) + " down left\n" + std::to_string(frame + 2) + " up left\n";
    };
    const std::string options = click(6, 598, 399);
    const std::string save = std::string(NEW_GAME) + options + click(10, 277, 170);
    Outcome page = run(save, 14, "--save-slots");
    EXPECT_EQ(page.number("screen_state"), 5);
    EXPECT_EQ(page.value("slot_page"), "\"save\"");
    EXPECT_NE(page.state.find(R"({"slot": 1, "file": "SLOT1.SAV", "state": "empty", "scene": -1, "time": "", )"),
              std::string::npos)
        << page.state;
    // A new process that repeats the way to the page and then picks slot 1. The run before only
    // opened the page and saved nothing, so the slot is still empty here.
    Outcome saved = run(save + click(14, 321, 104), 20, "--save-slots");
    EXPECT_EQ(saved.number("screen_state"), 4);
    // The expected time is a constant, so the program must not put the real clock's time into a
    // slot, or this would fail on every run.
    EXPECT_NE(saved.state.find(R"({"slot": 1, "file": "SLOT1.SAV", "state": "used", "scene": 0, )"
                               R"("time": "2000-01-01 00:00", "picture": true})"),
              std::string::npos)
        << saved.state;
    EXPECT_EQ(read_file(user / "SLOT1.SAV").size(), 10680u);

    // Loads the slot file that the previous run left in the user folder, so it depends on that run
    // having saved.
    Outcome loaded = run(std::string(NEW_GAME) + "6 key esc\n" + options + click(10, 277, 207) + click(14, 321, 104),
                         20, "--save-slots --lang en");
    EXPECT_EQ(loaded.number("screen_state"), 4);
    EXPECT_EQ(loaded.value("notice"), "\"Game loaded.\"");
    // SLOT1.SAV is still in the user folder at this point, so the empty list comes from the
    // missing option and not from a lack of files.
    EXPECT_EQ(run(NEW_GAME, 8).value("slots"), "[]") << "without the option, no slots";
}

// One click starts the script, and three runs look at it before, during and after its wait. The
// checks rely on the order of the records in world().
TEST_F(GameFlowTest, AHotspotScriptWithEveryInstruction) {
    std::string input = std::string(NEW_GAME) + "6 move 90 90\n7 down left\n8 up left\n";
    Outcome given = run(input, 9);
    EXPECT_EQ(given.value("items"), "[1, 2, 4]");
    EXPECT_EQ(given.value("script_running"), "true");
    // The music changes only after the wait, so MUS1 still playing at frame 40 shows that the
    // script has not passed record 6.
    Outcome waiting = run(input, 40);
    EXPECT_EQ(waiting.value("script_running"), "true");
    EXPECT_EQ(waiting.value("music"), "\"MUS1\"");
    Outcome done = run(input, 200, "--shot 200:" + work / "end.bmp");
    EXPECT_EQ(done.value("script_running"), "false");
    EXPECT_EQ(done.number("scene"), 1);
    EXPECT_EQ(done.value("music"), "\"MUS2\"");
    EXPECT_EQ(done.value("items"), "[1, 2]");
    // The 24-bit shot shows the new scene's picture.
    auto bmp = read_file(work / "end.bmp");
    // 54 bytes of headers, then three bytes a pixel. A row is 1920 bytes, a multiple of 4, so it
    // needs no padding.
    ASSERT_EQ(bmp.size(), 54u + 640 * 480 * 3);
    // A BMP stores its bottom row first, so row 300 is stored as row 479 - 300 = 179, and the
    // pixel starts at byte 54 + (179 * 640 + 400) * 3 = 344934.
    size_t at = 54 + (size_t(479 - 300) * 640 + 400) * 3;
    // The bytes are in the order blue, green, red. Only the top 5, 6 and 5 bits are compared, so
    // it does not matter how the low bits were filled in: for 0x0E0E that is red 1, green 48 and
    // blue 14.
    EXPECT_EQ(bmp[at + 2] >> 3, ROOM1 >> 11);
    EXPECT_EQ(bmp[at + 1] >> 2, (ROOM1 >> 5) & 63);
    EXPECT_EQ(bmp[at] >> 3, ROOM1 & 31);
}

// Item 1 is selected in the bar and then used on item 2. The items change at once, while the video
// is still running, so both are checked in the same frame.
TEST_F(GameFlowTest, ACombinationPlaysItsVideo) {
    std::string input = std::string(NEW_GAME) + "6 move 180 395\n7 down left\n8 up left\n9 move 240 395\n"
                        "10 down left\n11 up left\n";
    Outcome started = run(input, 12, "--shot 12:" + work / "video.raw");
    EXPECT_EQ(started.value("items"), "[3]");
    EXPECT_EQ(started.number("selected_item"), 0);
    EXPECT_EQ(started.value("script_running"), "true");
    // The shot comes soon after the start, so either of the first two video frames is accepted and
    // the test does not depend on the exact tick.
    uint16_t shown = shot_pixel(work / "video.raw", 400, 300);
    EXPECT_TRUE(shown == solid_colour(0) || shown == solid_colour(1)) << shown;
    Outcome ended = run(input, 40, "--shot 40:" + work / "after.raw");
    EXPECT_EQ(ended.value("script_running"), "false");
    EXPECT_EQ(shot_pixel(work / "after.raw", 400, 300), ROOM0) << "the scene comes back after the video";
    EXPECT_EQ(shot_pixel(work / "after.raw", 174, 389), 0x0841 * 3);
}

// Selects item 1, opens its preview at (63, 421), then moves the pointer to both edges of the
// screen. Opening the preview also clears the selection.
TEST_F(GameFlowTest, TheItemPreviewTurnsWithThePointer) {
    std::string input = std::string(NEW_GAME) + "6 move 180 395\n7 down left\n8 up left\n9 move 63 421\n"
                        "10 down left\n11 up left\n12 move 0 300\n14 move 639 300\n16 move 320 189\n"
                        "18 down left\n19 up left\n";
    // The / is applied before the +, so the middle literal holds the end of one path and the start
    // of the next option; run() splits them apart again.
    Outcome preview = run(input, 15, "--shot 13:" + work / "left.raw --shot 15:" + work / "right.raw");
    EXPECT_EQ(preview.number("screen_state"), 3);
    EXPECT_EQ(preview.number("selected_item"), 0);
    // The pixel is 100 plus the number of the picture shown. The left edge gives picture 18 and
    // the right edge picture 0, so the numbers fall as the pointer moves right.
    EXPECT_EQ(shot_pixel(work / "left.raw", 320, 150), 100 + 18);
    EXPECT_EQ(shot_pixel(work / "right.raw", 320, 150), 100 + 0);
    Outcome inside = run(input, 20);
    EXPECT_EQ(inside.number("screen_state"), 3) << "a click inside the window keeps the preview";
    Outcome closed = run(input + "21 key esc\n", 22, "--shot 22:" + work / "closed.raw");
    EXPECT_EQ(closed.number("screen_state"), 4);
    EXPECT_EQ(shot_pixel(work / "closed.raw", 400, 300), ROOM0);
}

// One long script, run to frames 16, 30, 46 and on to its end. Each longer run repeats the earlier
// steps, including the save at frame 15, so the load at frame 45 finds the items from before the
// combination.
TEST_F(GameFlowTest, OptionsSaveLoadSlidersAndExit) {
    std::string input = std::string(NEW_GAME) +
                        "6 move 598 399\n7 down left\n8 up left\n"              // options
                        "9 move 395 160\n10 down left\n11 move 395 150\n12 up left\n"  // music to 8
                        "13 move 277 170\n14 down left\n15 up left\n"           // save
                        "16 move 180 395\n17 down left\n18 up left\n19 move 240 395\n20 down left\n21 up left\n"
                        "40 move 598 399\n41 down left\n42 up left\n"           // options again
                        "43 move 277 207\n44 down left\n45 up left\n"           // load
                        "46 move 598 399\n47 down left\n48 up left\n"
                        "49 move 277 244\n50 down left\n51 up left\n";          // exit
    Outcome saved = run(input, 16);
    EXPECT_EQ(saved.number("screen_state"), 4);
    EXPECT_EQ(saved.number("music_volume"), 8);
    auto cfg = read_file(user / "GAME.CFG");
    ASSERT_EQ(cfg.size(), 32u);
    EXPECT_EQ(cfg[0], 8);
    EXPECT_EQ(cfg[1], 10);
    // The save starts with the scene as 32 bits, then from byte 4 the name of the music, ended by
    // a zero byte, at which the string built from it stops. Byte 32 is the number of items and the
    // items follow: 2, then 1 and 2.
    auto sav = read_file(user / "GAME.SAV");
    ASSERT_EQ(sav.size(), 288u);
    EXPECT_EQ(load_u32le(sav.data()), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&sav[4])), "MUS1");
    EXPECT_EQ(sav[32], 2);
    EXPECT_EQ(sav[33], 1);
    EXPECT_EQ(sav[34], 2);

    Outcome combined = run(input, 30);
    EXPECT_EQ(combined.value("items"), "[3]");
    Outcome loaded = run(input, 46);
    EXPECT_EQ(loaded.number("screen_state"), 4);
    EXPECT_EQ(loaded.value("items"), "[1, 2]");
    EXPECT_EQ(loaded.number("music_volume"), 8) << "GAME.CFG is read at start";
    // The limit is far beyond the script, so the 51 frames show that the Exit button ended the
    // run.
    Outcome exited = run(input, 1000);
    EXPECT_EQ(exited.value("quit"), "true");
    EXPECT_EQ(exited.number("frames"), 51) << "the game ends with the frame of the release";
}

// Saves in scene 0, lets the long script lead to scene 1 and its hotspot to the title, then loads
// there. The title keeps its screen state while scene, music and items beneath it change to the
// saved ones.
TEST_F(GameFlowTest, QuickSaveAndLoadAnywhereAndASecondNewGame) {
    std::string input = std::string(NEW_GAME) + "6 key f5\n"
                        "7 move 90 90\n8 down left\n9 up left\n"      // the long script into scene 1
                        "200 down left\n201 up left\n"                 // to_title in scene 1
                        "203 key f9\n";
    Outcome title = run(input, 202);
    EXPECT_EQ(title.number("screen_state"), 0);
    EXPECT_EQ(title.number("scene"), 1);
    Outcome loaded = run(input, 204, "--shot 204:" + work / "title.raw");
    EXPECT_EQ(loaded.number("screen_state"), 0) << "loading does not leave the title";
    EXPECT_EQ(loaded.number("scene"), 0);
    EXPECT_EQ(loaded.value("music"), "\"MUS1\"");
    EXPECT_EQ(loaded.value("items"), "[1, 2]");
    EXPECT_EQ(shot_pixel(work / "title.raw", 400, 300), fixture_colour("TITLE"));

    // A quick load in the options screen keeps the options screen.
    std::string options = std::string(NEW_GAME) + "6 key f5\n7 move 180 395\n8 down left\n9 up left\n"
                          "10 move 240 395\n11 down left\n12 up left\n30 move 598 399\n31 down left\n32 up left\n"
                          "34 key f9\n";
    // The two items were combined into item 3 after the save, so [1, 2] shows that the load took
    // effect although the screen stayed the same.
    Outcome in_options = run(options, 35);
    EXPECT_EQ(in_options.number("screen_state"), 2);
    EXPECT_EQ(in_options.value("items"), "[1, 2]");

    // A quick load during the intro goes on with the loaded game, not a new one.
    std::string over_intro = std::string(NEW_GAME) + "7 move 90 90\n8 down left\n9 up left\n199 key f5\n"
                             "200 down left\n201 up left\n205 move 320 240\n206 down left\n207 up left\n"
                             "209 key f9\n";
    // This save is made at frame 199 in scene 1 with MUS2, so its result cannot be mistaken for a
    // new game, which starts in scene 0 with MUS1. The intro's script has to end as well, or it
    // would go on over the loaded game.
    Outcome resumed = run(over_intro, 211);
    EXPECT_EQ(resumed.number("screen_state"), 4);
    EXPECT_EQ(resumed.number("scene"), 1);
    EXPECT_EQ(resumed.value("music"), "\"MUS2\"");
    EXPECT_EQ(resumed.value("script_running"), "false");

    // After to_title a new game starts afresh.
    std::string again = input + "205 move 320 240\n206 down left\n207 up left\n208 key esc\n";
    Outcome fresh = run(again, 210);
    EXPECT_EQ(fresh.number("screen_state"), 4);
    EXPECT_EQ(fresh.number("scene"), 0);
    EXPECT_EQ(fresh.value("items"), "[1, 2]");
    EXPECT_EQ(fresh.value("music"), "\"MUS1\"");
}

// Nothing in this test saves, so F9 finds no saved game in any of the runs.
TEST_F(GameFlowTest, TheNoticeOnScreenIsInTheSummary) {
    Outcome quiet = run(NEW_GAME, 8);
    EXPECT_EQ(quiet.value("notice"), "\"\"");
    Outcome told = run(std::string(NEW_GAME) + "6 key f9\n", 8, "--lang en");
    EXPECT_EQ(told.status, 0) << told.error;
    EXPECT_EQ(told.value("notice"), "\"There is no saved game yet.\"");
    Outcome russian = run(std::string(NEW_GAME) + "6 key f9\n", 8);
    EXPECT_EQ(russian.value("notice"), "\"Сохранённой игры пока нет.\"") << "UTF-8 as it is";
    // NOTICE_TICKS counts ticks but is added to frames here, which works as long as a frame moves
    // the clock by at least one tick.
    Outcome gone = run(std::string(NEW_GAME) + "6 key f9\n", 8 + NOTICE_TICKS, "--lang en");
    EXPECT_EQ(gone.value("notice"), "\"\"") << "about two seconds later";
}

TEST_F(GameFlowTest, SoundIsMixedByTheVirtualClock) {
    Outcome played = run(NEW_GAME, 60, "--ticks-per-frame 2 --audio " + work / "out.wav");
    EXPECT_EQ(played.status, 0) << played.error;
    EXPECT_EQ(played.number("tick"), 120);
    auto wave = read_file(work / "out.wav");
    ASSERT_GE(wave.size(), 44u);
    EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
    EXPECT_EQ(load_u16le(&wave[22]), 1);
    EXPECT_EQ(load_u32le(&wave[24]), 22050u);
    EXPECT_EQ(load_u16le(&wave[34]), 16);
    // 60 frames of 2 ticks are 120 ticks, or two seconds: 120 * 22050 / 60 = 44100 samples of two
    // bytes, 88200 bytes after the 44-byte header.
    EXPECT_EQ(load_u32le(&wave[40]), 120u * 22050 / 60 * 2);
    EXPECT_EQ(wave.size(), 44u + 120 * 22050 / 60 * 2);
    int loud = 0;
    // Two ticks are 735 samples, so counting starts after the first ten frames, when the game and
    // its music have begun. Silence would leave the count at 0.
    for (size_t i = 44 + 10 * 735 * 2; i + 1 < wave.size(); i += 2) loud += int16_t(load_u16le(&wave[i])) != 0;
    EXPECT_GT(loud, 1000) << "the music plays";
}

TEST_F(GameFlowTest, AnArchiveInTheEnglishFolderServesOnlyEnglish) {
    ASSERT_TRUE(make_folders(data / "EN"));
    // Moved, not copied: with an archive still in the main folder, the Russian run would find that
    // one.
    ASSERT_EQ(std::rename((data / "GAME1.WAD").c_str(), (data / "EN/GAME1.WAD").c_str()), 0);
    Outcome english = run(NEW_GAME, 8, "--lang en");
    EXPECT_EQ(english.status, 0) << english.error;
    EXPECT_EQ(english.number("screen_state"), 4);
    Outcome russian = run(NEW_GAME, 8, "--lang ru");
    EXPECT_EQ(russian.status, 1) << "Russian never looks into EN/";
    EXPECT_NE(russian.error.find("cannot be opened"), std::string::npos) << russian.error;
    EXPECT_EQ(russian.number("frames"), 0);
}

TEST_F(GameFlowTest, TheLooseFileLayoutPlaysToo) {
    // The archive has to go first, or the run could play from it and prove nothing about the loose
    // files.
    std::remove((data / "GAME1.WAD").c_str());
    ASSERT_TRUE(write_loose_layout(data.path(), world()));
    Outcome played = run(NEW_GAME, 8);
    EXPECT_EQ(played.status, 0) << played.error;
    EXPECT_EQ(played.number("screen_state"), 4);
    EXPECT_EQ(played.value("items"), "[1, 2]");
}

// A summary taken during the run tells what a run stopped at that frame tells
// (but for the quit flag), so one run can check many moments.
TEST_F(GameFlowTest, StateAtAFrameIsTheSummaryOfARunStoppedThere) {
    const std::string input = "2 move 320 240\n3 down left\n4 up left\n";
    Outcome stopped = run(input, 5);
    ASSERT_EQ(stopped.status, 0) << stopped.error;
    Outcome longer = run(input, 9, "--state-at 5:" + work / "at5.json");
    ASSERT_EQ(longer.status, 0) << longer.error;
    // Only the state is filled in, from the file written in the middle of the longer run, so that
    // value() can read both summaries.
    Outcome during;
    auto bytes = read_file(work / "at5.json");
    during.state.assign(bytes.begin(), bytes.end());
    for (const char* key : {"frames", "tick", "screen_state", "scene", "items", "music", "script_running", "video_open"})
        EXPECT_EQ(during.value(key), stopped.value(key)) << key;
    // The one field that differs: the stopped run has quit at its limit, while the longer one was
    // still going at frame 5.
    EXPECT_EQ(during.value("quit"), "false");
    EXPECT_EQ(longer.number("frames"), 9);
}

TEST_F(GameFlowTest, BadArgumentsExitWithStatusTwo) {
    // These are only names; the files in work are made below, before the loop uses them. Status 2
    // also covers a folder without game data, as work.path() shows, while a damaged archive ends
    // with 1.
    const std::vector<std::string> cases = {
        "",
        "/no/such/folder",
        "--frames -3 " + data.path(),
        "--frames ten " + data.path(),
        "--ticks-per-frame 0 " + data.path(),
        "--lang de " + data.path(),
        "--shot 5 " + data.path(),
        "--shot x:y.bmp " + data.path(),
        "--state-at 0:s.json " + data.path(),
        "--input /no/such/input.txt " + data.path(),
        "--bogus " + data.path(),
        data.path() + " " + data.path(),
        "--input " + work / "bad.txt " + data.path(),
        work.path(),
        // Read as every other file: no waiting on a FIFO, no growing without end.
        "--input /dev/zero " + data.path(),
        "--input " + work / "fifo " + data.path(),
        "--input " + work / "large.txt " + data.path(),
        "--input " + work.path() + " " + data.path(),
    };
    write_file(work / "bad.txt", {'3', ' ', 'j', 'u', 'm', 'p', '\n'});
    ASSERT_EQ(::mkfifo((work / "fifo").c_str(), 0600), 0);
    write_file(work / "large.txt", {'#'});
    // Stretches the file to 16 MiB and one byte without writing that much to the disk.
    ASSERT_EQ(::truncate((work / "large.txt").c_str(), (16 << 20) + 1), 0);
    for (const std::string& arguments : cases) {
        std::vector<std::string> argv = words(arguments);
        argv.insert(argv.begin(), MOLVO_HEADLESS);
        ProgramRun run = run_program(argv);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
    }
    EXPECT_TRUE(ran({MOLVO_HEADLESS, "--help"}));
}

// An archive cut short, all zero or with its head overwritten is told once,
// naming the file, and the game ends with a failure.
TEST_F(GameFlowTest, ADamagedArchiveIsToldOnceAndEndsWithAFailure) {
    std::vector<uint8_t> good = read_file(data / "GAME1.WAD");
    std::vector<uint8_t> scribbled = good;
    for (size_t i = 0; i < 5000; ++i) scribbled[i] = uint8_t('A' + i % 26);
    // The archive cut in half, zeros only, the first 5000 bytes replaced by letters, and a file of
    // just 100 bytes.
    const std::vector<std::vector<uint8_t>> damaged = {
        std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
        std::vector<uint8_t>(16384, 0),
        scribbled,
        std::vector<uint8_t>(100, 1),
    };
    for (const auto& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        ASSERT_TRUE(write_file(data / "GAME1.WAD", bytes));
        Outcome outcome = run("", 30, "--lang en");
        EXPECT_EQ(outcome.status, 1);
        // Compares all of stderr, so a second message or a repeated one fails the test too.
        EXPECT_EQ(outcome.error,
                  "molvo-headless: The game's data is damaged or incomplete and cannot be played: " + data / "GAME1.WAD\n");
        EXPECT_EQ(outcome.number("frames"), 0) << "nothing is played";
    }
}

// Three games on one user folder save in every frame: none removes the
// temporary file another is writing, so every save reaches the disk (a
// save that did not would be told on stderr) and nothing is left over.
TEST_F(GameFlowTest, GamesSharingAUserFolderNeverLoseEachOthersSaves) {
    std::string input;
    for (int frame = 1; frame <= 250; ++frame) input += std::to_string(frame) + " key f5\n";
    // All three games read this one script. run() would not do here, since it writes the same
    // input and state files on every call.
    write_file(work / "saves.txt", std::vector<uint8_t>(input.begin(), input.end()));
    std::vector<std::future<ProgramRun>> games;
    // std::launch::async gives each game its own thread, so the programs really run at the same
    // time; without it they could run one after another inside get() and never meet.
    for (int game = 0; game < 3; ++game)
        games.push_back(std::async(std::launch::async, [&] {
            return run_program({MOLVO_HEADLESS, "--input", work / "saves.txt", "--frames", "250", "--lang", "en",
                                "--user-dir", user.path(), data.path()});
        }));
    for (auto& game : games) {
        ProgramRun run = game.get();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 0) << "saves lost, the first told: "
                                                                         << run.err.substr(0, run.err.find('\n'));
    }
    EXPECT_EQ(read_file(user / "GAME.SAV").size(), 288u);
    // Checked only after every get() has returned, since a game still running may rightly have a
    // temporary file.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(user.path()))
        if (entry.path().filename().string().find(".tmp") != std::string::npos) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<std::string>{});
}

// A save that cannot reach the disk (GAME.SAV is a folder) is told at the
// next frame, each time; one that reaches it says so.
TEST_F(GameFlowTest, ASaveThatFailsBehindTheGameIsTold) {
    ASSERT_TRUE(make_folders(user / "GAME.SAV"));
    // A notice shows for four frames of 30 ticks.
    const std::string input = std::string(NEW_GAME) + "6 key f5\n20 key f5\n";
    // The key is pressed in frame 6 and the failure told in frame 7. At 30 ticks a frame it is
    // gone well before frame 19, so the notice in frame 21 must come from the second key press.
    Outcome first = run(input, 7, "--lang en --ticks-per-frame 30");
    EXPECT_EQ(first.value("notice"), "\"The game could not be saved.\"");
    Outcome between = run(input, 19, "--lang en --ticks-per-frame 30");
    EXPECT_EQ(between.value("notice"), "\"\"");
    Outcome second = run(input, 21, "--lang en --ticks-per-frame 30");
    EXPECT_EQ(second.value("notice"), "\"The game could not be saved.\"");
    // Removes only an empty folder, so this also shows that the failed saves left nothing inside
    // it.
    ASSERT_TRUE(std::filesystem::remove(user / "GAME.SAV"));
    Outcome saved = run(input, 7, "--lang en");
    EXPECT_EQ(saved.value("notice"), "\"Game saved.\"");
}

TEST_F(GameFlowTest, NamesInMessagesArePrintedEscaped) {
    // Escape sequences that would set a terminal's title and clear its screen. A hex escape takes
    // in every hex digit after it, so text changed here must not put one right behind \x1B or
    // \x07.
    const std::string title = "\x1B]2;owned\x07\x1B[2J";
    ProgramRun run = run_program({MOLVO_HEADLESS, "--input", work / title, data.path()});
    EXPECT_EQ(run.status, 2);
    // The message must show the control bytes as readable text, with a real backslash and an x,
    // and the next check makes sure that no raw ones are left beside it.
    EXPECT_NE(run.err.find("\\x1B]2;owned\\x07\\x1B[2J"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find_first_of("\x1B\x07"), std::string::npos) << run.err;
}

}  // namespace
