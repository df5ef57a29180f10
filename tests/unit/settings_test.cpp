// GAME.CFG byte for byte, and the player told when it cannot be written.
#include "core/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/byte_reader.h"
#include "core/host.h"
#include "core/loop.h"
#include "core/notices.h"
#include "core/mixer.h"
#include "tests/support/test_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_host_reset();
        core_reset();
        current_language = 0;
        // Comes after the host reset, so no GAME.CFG is found and the defaults replace whatever
        // the previous test left in game_config.
        config_load();
    }
};

TEST_F(SettingsTest, FirstStartUsesDefaults) {
    config_load();
    const Bytes expected = {7, 10, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Compares the raw 32 bytes of the struct, so a field that moves or changes size fails here
    // even if its value is right.
    EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(&game_config), reinterpret_cast<uint8_t*>(&game_config) + 32), expected);
    EXPECT_TRUE(test_host.user_files.empty()) << "nothing is written until a setting changes";
    config_save();
    EXPECT_EQ(test_host.user_files["GAME.CFG"], expected);
}

TEST_F(SettingsTest, FieldsAreLittleEndianAtTheirOffsets) {
    Bytes file(32, 0);
    file[0] = 3;
    file[1] = 4;
    file[2] = 0;
    file[3] = 9;
    // -20 is stored as EC FF FF FF and has to come back signed.
    store_u32le(&file[4], uint32_t(-20));
    store_u32le(&file[8], 30);
    store_u32le(&file[12], 800);
    // Four different bytes, stored as 04 03 02 01, so a wrong byte order would read 0x04030201.
    store_u32le(&file[16], 0x01020304);
    // No field checked below covers this byte; only the comparison after config_save shows that it
    // is kept.
    file[31] = 0x55;
    test_host.user_files["GAME.CFG"] = file;
    config_load();
    EXPECT_EQ(game_config.music_volume, 3);
    EXPECT_EQ(game_config.effects_volume, 4);
    EXPECT_EQ(game_config.fullscreen, 0);
    EXPECT_EQ(game_config.window_left, -20);
    EXPECT_EQ(game_config.window_top, 30);
    EXPECT_EQ(game_config.window_width, 800);
    EXPECT_EQ(game_config.window_height, 0x01020304);
    config_save();
    EXPECT_EQ(test_host.user_files["GAME.CFG"], file) << "every byte goes back as it came";
}

// A short or empty GAME.CFG gives its bytes over the defaults, whatever
// was loaded before (an empty one once gave music 0 and effects 0).
TEST_F(SettingsTest, AShortFileReplacesOnlyItsBytesOverTheDefaults) {
    struct Case {
        Bytes file;
        Bytes first_four;
    } cases[] = {
        {{}, {7, 10, 1, 1}},
        {{2}, {2, 10, 1, 1}},
        {{2, 3}, {2, 3, 1, 1}},
        {{2, 3, 0, 0, 9}, {2, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        // A full file of zeros is loaded first, so a byte left over from it would show as 0 where
        // the default 7, 10 or 1 belongs.
        test_host.user_files["GAME.CFG"] = Bytes(32, 0);
        config_load();
        test_host.user_files["GAME.CFG"] = c.file;
        config_load();
        const auto* bytes = reinterpret_cast<const uint8_t*>(&game_config);
        EXPECT_EQ(Bytes(bytes, bytes + 4), c.first_four) << c.file.size() << " bytes";
        // The five-byte file reaches only the lowest byte of window_left, at offset 4; the other
        // three keep their default 0, which makes 9.
        EXPECT_EQ(game_config.window_left, c.file.size() > 4 ? 9 : 0);
    }
}

TEST_F(SettingsTest, AFailedWriteIsToldInThePlayersLanguageOnceUntilAWriteWorks) {
    current_language = 1;
    test_host.user_files_fail = true;
    test_host.write_failure = USER_FILE_READ_ONLY;
    config_save();
    EXPECT_STREQ(notice_shown(), "The settings could not be saved: the disk is read-only.");
    // With the first notice cleared, an empty text after the loop means that no further one was
    // given.
    notices_reset();
    // A slider dragged over five more levels, each step in a frame of its own.
    for (int step = 0; step < 5; ++step) config_save();
    EXPECT_STREQ(notice_shown(), "") << "told once";
    test_host.user_files_fail = false;
    config_save();
    EXPECT_STREQ(notice_shown(), "") << "what works is not told";
    test_host.user_files_fail = true;
    current_language = 0;
    config_save();
    EXPECT_STREQ(notice_shown(), "Не удалось сохранить настройки: диск защищён от записи.")
        << "a failure after a write that worked is new";
}

// The music level is the music's; the effects level is shared by the
// videos' soundtracks and the effects and voices.
TEST_F(SettingsTest, TheStoredLevelsReachTheirChannelsAsTheGameStarts) {
    Bytes config(32, 0);
    // Two levels that differ from each other and from the defaults 7 and 10, so swapped channels
    // or an unread file would show.
    config[0] = 3;
    config[1] = 5;
    test_host.user_files["GAME.CFG"] = config;
    config_load();
    game_start_up();
    EXPECT_EQ(channels[CHANNEL_MUSIC].volume.load(), volume_table[3]);
    EXPECT_EQ(channels[CHANNEL_VIDEO].volume.load(), volume_table[5]);
    EXPECT_EQ(channels[CHANNEL_EFFECTS].volume.load(), volume_table[5]);
    game_shut_down();
}


}  // namespace
