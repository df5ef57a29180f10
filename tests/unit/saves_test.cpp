// GAME.SAV byte for byte, and what loading a game restores.
#include "core/saves.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/byte_reader.h"
#include "core/host.h"
#include "core/inventory.h"
#include "core/mixer.h"
#include "core/music.h"
#include "core/notices.h"
#include "core/script.h"
#include "posix/posix_host.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/test_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The data has just two scenes, 0 and 5, and a combination of items 1 and 3 into 0x84. The tests
// lean on those gaps: scenes 7 and 9 have no block, and item 4 is given nowhere. SetUp starts no
// game, so a test begins with no scene loaded by it and no items.
class SavesTest : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_setup(folder.path());
        SceneBlock zero, five;
        // The data gives items 3, 0x81 and 0x84 besides the starting items 1 and 2.
        zero.records = {named_record(OP_SHOW_PICTURE, "ROOM0", 0), items_record(OP_GIVE_ITEMS, {3, 0x81}, 0)};
        // Three records let the tests recognise scene 5 by its record count, and records 1 and 2
        // can be started as a script without touching the game.
        five.records = {named_record(OP_SHOW_PICTURE, "ROOM5", 0), named_record(OP_END, ""), named_record(OP_END, "")};
        five.hotspots = {rect_hotspot(40, 40, 80, 80, 1)};
        ASSERT_TRUE(write_loose_layout(
            folder.path(), {FixtureEntry{"GAME", 0, 0, build_scene_data({{0, zero}, {5, five}}, {combination(1, 3, 0x84)})},
                            FixtureEntry{"MUS2", 3, 0, make_wave_from_samples(test_signal(30000, 200, 4000))},
                            FixtureEntry{"I1", 1, 0, icon_bmp(0x1111)}, FixtureEntry{"I3", 1, 0, icon_bmp(0x3333)}}));
    }
    void TearDown() override { archive_reset(); }

    // Builds the 288 bytes a save should have: the scene number in bytes 0 to 3, low byte first,
    // the music name from byte 4, the item count in byte 32 and the items from byte 33. The rest
    // stays zero, which also ends the name. Scene 5 with "MUS2" and items 1, 0x82 and 3 gives 5 in
    // byte 0, the name in bytes 4 to 7, 3 in byte 32 and the items in bytes 33 to 35.
    static Bytes save_file(int32_t scene_number, const char* music, std::initializer_list<uint8_t> items) {
        Bytes bytes(288, 0);
        store_u32le(bytes.data(), uint32_t(scene_number));
        std::memcpy(&bytes[4], music, std::strlen(music));
        bytes[32] = uint8_t(items.size());
        int i = 0;
        for (uint8_t item : items) bytes[33 + i++] = item;
        return bytes;
    }

    TempFolder folder;
};

// The items are written in the order they were added, and 0x82 keeps its top bit. The first save
// shows that one made before any scene, music or item exists is a well-formed record of zeros.
TEST_F(SavesTest, SaveWritesSceneMusicAndItems) {
    game_save();
    EXPECT_EQ(test_host.user_files["GAME.SAV"], save_file(0, "", {})) << "saving before a game has started";
    scene_load(5);
    music_play("MUS2");
    item_add(1);
    item_add(0x82);
    item_add(3);
    game_save();
    EXPECT_EQ(test_host.user_files["GAME.SAV"], save_file(5, "MUS2", {1, 0x82, 3}));
}

// The game's own save is never refused by the same data: a scene that did
// not load (no block of its own) is saved as the last one that did.
TEST_F(SavesTest, ASaveInAFailedSceneKeepsTheLastSceneThatLoaded) {
    scene_load(5);
    scene_load(9);
    // The failed load still moved the current scene number to 9, so the save cannot simply write
    // that number and has to keep the last good one apart.
    ASSERT_EQ(scene.scene_number, 9);
    game_save();
    EXPECT_EQ(test_host.user_files["GAME.SAV"], save_file(5, "", {}));
    game_load();
    EXPECT_STREQ(notice_shown(), "Игра загружена.");
    EXPECT_EQ(scene.scene_number, 5);
}

// Every way a save or a load ends is told by a notice in the game's
// language; a failed write says the reason the host gives.
TEST_F(SavesTest, EveryOutcomeIsToldByANoticeInThePlayersLanguage) {
    // A lambda without captures turns into the plain function pointer that the table stores.
    void (*load)() = [] { game_load(); };
    // The length is right and the count alone is too high, while the other damaged case below has
    // the wrong length. Both must lead to the same notice.
    Bytes seventeen = save_file(0, "MUS2", {});
    seventeen[32] = 17;
    struct Case {
        const char* what;
        int32_t language;
        bool files_fail;
        int32_t reason;
        Bytes saved;  // GAME.SAV before the action; empty: none
        void (*action)();
        const char* told;
    };
    const Case cases[] = {
        {"saved", 1, false, USER_FILE_FAILED, {}, game_save, "Game saved."},
        {"saved", 0, false, USER_FILE_FAILED, {}, game_save, "Игра сохранена."},
        {"save not written", 1, true, USER_FILE_FAILED, {}, game_save, "The game could not be saved."},
        {"no folder", 1, true, USER_FILE_NO_FOLDER, {}, game_save,
         "The game could not be saved: there is no folder for the game's files."},
        {"disk full", 0, true, USER_FILE_DISK_FULL, {}, game_save, "Не удалось сохранить игру: не осталось места."},
        {"not allowed", 1, true, USER_FILE_NOT_ALLOWED, {}, game_save,
         "The game could not be saved: writing there is not allowed."},
        {"loaded", 1, false, USER_FILE_FAILED, save_file(5, "MUS2", {1}), load, "Game loaded."},
        {"no saved game", 1, false, USER_FILE_FAILED, {}, load, "There is no saved game yet."},
        {"no saved game", 0, false, USER_FILE_FAILED, {}, load, "Сохранённой игры пока нет."},
        {"unreadable save", 1, true, USER_FILE_FAILED, save_file(5, "MUS2", {1}), load,
         "There is no saved game yet."},
        {"damaged", 1, false, USER_FILE_FAILED, seventeen, load,
         "The saved game is damaged and was not loaded."},
        {"damaged", 0, false, USER_FILE_FAILED, Bytes(100, 0), load,
         "Сохранённая игра повреждена и не загружена."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The notices are cleared between cases, so a text left by the case before cannot pass for
        // this one's.
        notices_reset();
        test_host.user_files.clear();
        // An empty vector means that no file is stored, so this table cannot describe a file of
        // zero bytes. The table of refused saves further down has a flag for that.
        if (!c.saved.empty()) test_host.user_files["GAME.SAV"] = c.saved;
        // The switch makes reads fail as well as writes: the unreadable save is there, yet the
        // player is told that there is none.
        test_host.user_files_fail = c.files_fail;
        test_host.write_failure = c.reason;
        current_language = c.language;
        c.action();
        EXPECT_STREQ(notice_shown(), c.told);
    }
}

// A host that writes behind the game (write_user_file gives 2) tells later
// how the write went: the save's notice waits for it, a failure is told at
// the next frame, every time for a save, once until a write reaches the
// disk for the settings.
TEST_F(SavesTest, WritesBehindTheGameAreToldAtTheNextFrame) {
    current_language = 1;
    // An outcome of 1 makes the host report later that the write succeeded, and -1 that it failed
    // for the reason in write_failure. The report reaches the game in the next frame.
    test_host.background_outcome = 1;
    game_save();
    EXPECT_STREQ(notice_shown(), "") << "not on disk yet";
    game_test_frame(1);
    EXPECT_STREQ(notice_shown(), "Game saved.");

    test_host.background_outcome = -1;
    test_host.write_failure = USER_FILE_DISK_FULL;
    // The second round repeats the same failure for the same reason. A save that was asked for
    // must be answered each time, unlike the settings below.
    for (int save = 0; save < 2; ++save) {
        notices_reset();
        game_save();
        game_test_frame(1);
        EXPECT_STREQ(notice_shown(), "The game could not be saved: there is no room left to keep it.") << save;
    }

    notices_reset();
    for (int step = 0; step < 5; ++step) {  // a slider dragged in five frames
        config_save();
        game_test_frame(1);
        if (step == 0) {
            EXPECT_STREQ(notice_shown(), "The settings could not be saved: there is no room left to keep it.");
        }
        notices_reset();
    }
    EXPECT_STREQ(notice_shown(), "") << "told once";
    // A successful write between two failures ends the first run of failures, so the second one is
    // told again.
    test_host.background_outcome = 1;
    config_save();
    game_test_frame(1);
    test_host.background_outcome = -1;
    config_save();
    game_test_frame(1);
    EXPECT_NE(std::string(notice_shown()), "") << "a failure after a write that reached the disk is new";
}

// The save is loaded twice. The second pass finds the music already playing and moved on by the
// mixing at the end of the first, so a position of 0 then proves that loading restarts it.
TEST_F(SavesTest, LoadRestoresSceneMusicAndItems) {
    test_host.user_files["GAME.SAV"] = save_file(5, "MUS2", {1, 0x81, 3});
    set_channel_volume(CHANNEL_MUSIC, 10);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // A record is put here first, so that the check for null after the load shows that the
        // load cleared it.
        script.last_record = &scene.records[0];
        game_load();
        EXPECT_EQ(scene.scene_number, 5);
        EXPECT_EQ(scene.record_count, 3);
        EXPECT_STREQ(save_game.music_name, "MUS2");
        EXPECT_EQ(channels[CHANNEL_MUSIC].position, 0) << "the music starts from its beginning";
        EXPECT_TRUE(channel_active(CHANNEL_MUSIC));
        ASSERT_EQ(inventory.item_count, 3);
        EXPECT_EQ(inventory.slots[1].item, 0x81);
        // Three items are held and two are shown, so the two counts differ and both have to come
        // back from the save.
        EXPECT_EQ(inventory.shown_count, 2);
        EXPECT_EQ(script.last_record, nullptr);
        int16_t out[4096];
        // Mixing is what moves the position. The check after it shows that the restored music
        // really has samples to play, beyond being marked active.
        mix_sound(out, 16, 4096);
        EXPECT_GT(channels[CHANNEL_MUSIC].position, 0);
    }
    // Loading an empty record over a full game shows that items and music are replaced, not added
    // to.
    test_host.user_files["GAME.SAV"] = save_file(0, "", {});
    game_load();
    EXPECT_EQ(inventory.item_count, 0);
    EXPECT_EQ(scene.scene_number, 0);
    EXPECT_FALSE(channel_active(CHANNEL_MUSIC)) << "an empty music name leaves the music silent";
}

TEST_F(SavesTest, LoadEndsTheRunningScriptAndDropsAMissingHeldItem) {
    inventory_start_new_game();
    item_add(3);
    scene_load(5);
    // The running record belongs to scene 5, and the load brings in scene 0 with records of its
    // own. A script left running would point into records that are no longer the scene's.
    script_start(&scene.records[1]);
    item_select(3);
    test_host.user_files["GAME.SAV"] = save_file(0, "MUS2", {1, 3});
    game_load();
    EXPECT_EQ(script.running_record, nullptr);
    EXPECT_EQ(inventory.selected_item, 3) << "a held item that is still there stays held";
    test_host.user_files["GAME.SAV"] = save_file(0, "MUS2", {1});
    // Nothing selects item 3 again between the loads, so this one acts on the selection that the
    // first left standing. Its save lacks item 3, and the hand becomes empty.
    game_load();
    EXPECT_EQ(inventory.selected_item, 0);
}

TEST_F(SavesTest, RefusedOrMissingSavesChangeNothing) {
    inventory_start_new_game();
    scene_load(5);
    music_play("MUS2");
    script_start(&scene.records[1]);
    SaveGame before = save_game;
    // This record is valid in itself: scene 0 has a block, items 1 and 3 are given by the data and
    // 0x84 comes from the combination. Each damaged case is a copy with one thing changed, so a
    // refusal can be traced to that change.
    const Bytes whole = save_file(0, "MUS1", {1, 0x84, 3});
    auto damaged = [&](auto change) {
        Bytes bytes = whole;
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes file;  // empty vector with present false: no file at all
        bool present;
    };
    // The cases cover the length, the item count, the scene number and the items. Item 4 stands in
    // the place of 0x84, which the data does give, so the check has to compare the whole byte and
    // not ignore the top bit.
    const Case cases[] = {
        {"no file", {}, false},
        {"an empty file", {}, true},
        {"one byte short", Bytes(whole.begin(), whole.end() - 1), true},
        {"only the scene number", Bytes(whole.begin(), whole.begin() + 4), true},
        {"17 items", damaged([](Bytes& b) { b[32] = 17; for (int i = 0; i < 17; ++i) b[33 + i] = 1; }), true},
        {"a scene without a block", damaged([](Bytes& b) { store_u32le(&b[0], 7); }), true},
        {"a negative scene", damaged([](Bytes& b) { store_u32le(&b[0], uint32_t(-1)); }), true},
        {"a scene past the table", damaged([](Bytes& b) { store_u32le(&b[0], 1024); }), true},
        {"item 0", damaged([](Bytes& b) { b[34] = 0; }), true},
        {"an item the data never gives", damaged([](Bytes& b) { b[34] = 4; }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Erasing first separates a missing file from an empty one: when present is set, even an
        // empty vector is stored as a file of zero bytes.
        test_host.user_files.erase("GAME.SAV");
        if (c.present) test_host.user_files["GAME.SAV"] = c.file;
        notices_reset();
        game_load();
        // The game is not set up anew between cases, so a refused load that changed something
        // would fail this case and the ones after it. The script must go on at the same record
        // too, which means that a load has to check the file before it ends anything.
        EXPECT_EQ(scene.scene_number, 5);
        EXPECT_EQ(scene.record_count, 3);
        EXPECT_EQ(inventory.item_count, 2);
        EXPECT_EQ(script.running_record, &scene.records[1]);
        EXPECT_EQ(std::memcmp(&save_game, &before, sizeof before), 0);
        EXPECT_STRNE(notice_shown(), "") << "the player is told";
    }
    test_host.user_files["GAME.SAV"] = whole;
    game_load();
    EXPECT_EQ(scene.scene_number, 0) << "the same record whole is loaded";
    EXPECT_EQ(inventory.item_count, 3);
}

TEST_F(SavesTest, AMusicNameLongerThanSevenCharactersIsKeptButPlaysNothing) {
    set_channel_volume(CHANNEL_MUSIC, 10);
    Bytes file = save_file(0, "MUS2XYZAB", {});
    test_host.user_files["GAME.SAV"] = file;
    game_load();
    EXPECT_STREQ(save_game.music_name, "MUS2XYZAB");
    EXPECT_FALSE(channel_active(CHANNEL_MUSIC)) << "no resource has a name that long";
    game_save();
    // The save must return the file byte for byte, so the long name may not be shortened on
    // loading even though nothing can be played under it.
    EXPECT_EQ(test_host.user_files["GAME.SAV"], file) << "the name is saved back as it was";

    // This fills bytes 4 to 31, the whole field of the name, so reading has to stop at the field's
    // size. The count in byte 32 is 0 and would otherwise be the first zero met.
    std::memset(&file[4], 'M', 28);  // no terminator at all
    test_host.user_files["GAME.SAV"] = file;
    game_load();
    EXPECT_FALSE(channel_active(CHANNEL_MUSIC));

    // A known name is played first, so the silence after the long name shows that music_play
    // stopped what was running.
    music_play("MUS2");
    EXPECT_TRUE(channel_active(CHANNEL_MUSIC));
    EXPECT_STREQ(music.name, "MUS2");
    music_play("MUS2XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
    // The name is cut to 27 characters, here "MUS2" and 23 times X. Those first four letters must
    // not start the real MUS2.
    EXPECT_EQ(std::string(music.name), std::string(27, 'X').replace(0, 4, "MUS2"));
    EXPECT_FALSE(channel_active(CHANNEL_MUSIC));
}

TEST_F(SavesTest, ASavedMusicNameThatIsAPathPlaysNothing) {
    // From game/SND, "../../x" would be the sound beside the game folder.
    std::string game = folder / "deep/game";
    // The second game folder has its own scene 0, so the save is accepted and the music name is
    // the one thing left to be refused.
    ASSERT_TRUE(write_loose_layout(game, {FixtureEntry{"GAME", 0, 0, build_scene_data({{0, SceneBlock{}}})}}));
    // The folder has to exist, since the system can only go up from game/SND if it is there.
    ASSERT_TRUE(make_folders(game + "/SND"));
    auto sound = make_wave_from_samples(test_signal(30000, 200, 4000));
    ASSERT_TRUE(write_file(folder / "deep/x.WAV", sound));
    posix_set_game_folder(game.c_str());
    // Opening the same path directly succeeds, which rules out a missing file as the reason for
    // the silence checked below.
    ResourceHandle reachable = resource_open_path((game + "/SND/../../x.WAV").c_str(), nullptr);
    ASSERT_NE(reachable.kind, ResourceHandle::NONE) << "the file is there to be reached";
    resource_close(&reachable);
    test_host.user_files["GAME.SAV"] = save_file(0, "../../x", {});
    game_load();
    EXPECT_STREQ(save_game.music_name, "../../x");
    EXPECT_FALSE(channel_active(CHANNEL_MUSIC));
}

}  // namespace
