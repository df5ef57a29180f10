// Captions: shown at the bottom of the view while their sound plays, gone
// when it ends or another takes its channel, per language, hidden and shown
// by the player's choice in GAME.CFG byte 20; drawn so that no screen sees
// them.
#include "core/captions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/loop.h"
#include "core/mixer.h"
#include "core/screens.h"
#include "core/settings.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/test_host.h"

namespace {

// The text goes in byte for byte with no terminating zero, so a line end in it reaches the caption
// code as stored. Language 0 is also what start() uses unless told otherwise.
FixtureEntry caption(const char* name, const std::string& text, int language = 0) {
    return FixtureEntry{name, RESOURCE_CAPTION, language, std::vector<uint8_t>(text.begin(), text.end())};
}

// The sample count sets how long the sound plays, and the tests reckon play_samples() and tick
// counts against it.
FixtureEntry sound(const char* name, int32_t samples) {
    return FixtureEntry{name, RESOURCE_SOUND, 0, make_wave_from_samples(test_signal(samples, 300, 4000))};
}

// The rows of the view that a caption of one to three lines may take.
constexpr int32_t CAPTION_TOP = VIEW_Y + VIEW_HEIGHT - CAPTION_MARGIN - CAPTION_MAX_HEIGHT;
// One past the last row, so loops over the caption's rows run with y < CAPTION_BOTTOM.
constexpr int32_t CAPTION_BOTTOM = VIEW_Y + VIEW_HEIGHT - CAPTION_MARGIN;

class CaptionsTest : public ::testing::Test {
protected:
    // Only collects the entries; start() writes them to the folder. A test can therefore push
    // entries of its own, as long as it does so before start().
    void SetUp() override {
        game_test_setup(folder.path());
        entries = base_content();
        entries.push_back(sound("MUS1", 40000));
        entries.push_back(sound("CRAB", 3000));
        entries.push_back(sound("DING", 3000));
        entries.push_back(sound("CLIP", 6000));
        entries.push_back(caption("CRAB", "Щёлк-щёлк! Кто идёт?\r\n"));
        entries.push_back(caption("CRAB", "Click-click! Who goes there?", 1));
        // Given in language 0 only, so a game in language 1 has to fall back to it.
        entries.push_back(caption("CLIP", "The lamp is lit."));
        // Music is given a caption on purpose: when none shows, the channel must be the reason and
        // not a missing entry.
        entries.push_back(caption("MUS1", "music has no caption"));
    }
    void TearDown() override {
        game_shut_down();
        archive_reset();
    }
    // Starts the game on its title screen with the pointer away from the view.
    void start(int32_t language = 0) {
        // A failed ASSERT here leaves only start(), not the test that called it.
        ASSERT_TRUE(write_loose_layout(folder.path(), entries));
        current_language = language;
        game_start_up();
        pointer_to(5, 5);
        game_test_frame();
        ASSERT_EQ(screens.state, SCREEN_TITLE);
        // Taken before any test loads a sound, so this is the caption-free picture that
        // frame_as_before() and changed_outside() compare with.
        background.assign(frame_buffer, frame_buffer + FRAME_WIDTH * FRAME_HEIGHT);
    }
    // What the sound output would take from the mixer in that many samples.
    void play_samples(int32_t samples) {
        std::vector<int16_t> out(2048);
        // Mixes in pieces of at most 2048 samples and drops the result: 5000 goes as 2048, 2048
        // and 904. The tick count is not touched here, so tests move the mixer and the clock
        // separately.
        for (; samples > 0; samples -= 2048) mix_sound(out.data(), 16, std::min(samples, int32_t(2048)));
    }
    std::string shown() const { return caption_shown(); }
    bool frame_as_before() const { return std::equal(background.begin(), background.end(), frame_buffer); }
    // The first pixel outside columns [left, right) of rows [top, bottom)
    // that is not as it was on the title ("x,y"), or "" when there is none.
    std::string changed_outside(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
            for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
                // Right and bottom are exclusive, like CAPTION_BOTTOM.
                if (y >= top && y < bottom && x >= left && x < right) continue;
                if (frame_buffer[y * FRAME_WIDTH + x] != background[size_t(y * FRAME_WIDTH + x)])
                    return std::to_string(x) + "," + std::to_string(y);
            }
        return "";
    }
    // Pixels of the caption's colour in the rows the caption takes.
    int32_t caption_pixels() const {
        // Counts every pixel of exactly this colour, whoever drew it. A test that expects 0 relies
        // on the title picture having none in these rows.
        int32_t count = 0;
        for (int32_t y = CAPTION_TOP; y < CAPTION_BOTTOM; ++y)
            for (int32_t x = VIEW_X; x < VIEW_X + VIEW_WIDTH; ++x) count += frame_buffer[y * FRAME_WIDTH + x] == TEXT_WHITE;
        return count;
    }

    TempFolder folder;
    std::vector<FixtureEntry> entries;
    std::vector<uint16_t> background;
};

TEST_F(CaptionsTest, ShowsWhileItsSoundPlaysAndGoesWhenItEnds) {
    start();
    load_sound(CHANNEL_EFFECTS, "CRAB");
    game_test_frame();
    EXPECT_EQ(shown(), "Щёлк-щёлк! Кто идёт?");
    EXPECT_GT(caption_pixels(), 100);
    EXPECT_EQ(changed_outside(0, CAPTION_TOP, FRAME_WIDTH, CAPTION_BOTTOM), "") << "outside the caption's rows";

    play_samples(1000);
    game_test_frame();
    EXPECT_EQ(shown(), "Щёлк-щёлк! Кто идёт?") << "still playing";
    // With the 1000 before, 5000 samples are asked of a sound of 3000, so it has surely ended.
    play_samples(4000);
    game_test_frame();
    EXPECT_EQ(shown(), "");
    EXPECT_TRUE(frame_as_before()) << "the pixels under the caption are back";
}

// An output that plays 12 ticks behind the mixer: the caption stays for
// those ticks after the mixer ended its sound, and no longer; a sound that
// takes the channel meanwhile takes its place at once.
TEST_F(CaptionsTest, StaysUntilAnOutputThatRunsBehindHasPlayedItsSound) {
    sound_output_latency = 12;
    start();
    load_sound(CHANNEL_EFFECTS, "CRAB");
    game_test_frame();
    play_samples(5000);
    ASSERT_FALSE(channel_loaded(CHANNEL_EFFECTS)) << "the mixer is done with it";
    // The 12 ticks count from this frame, in which the game first sees the channel empty, not from
    // the mixing above.
    game_test_frame();
    EXPECT_EQ(shown(), "Щёлк-щёлк! Кто идёт?") << "the frame the mixer's end is seen";
    game_test_frame(11);
    EXPECT_EQ(shown(), "Щёлк-щёлк! Кто идёт?") << "11 ticks on";
    game_test_frame(1);
    EXPECT_EQ(shown(), "") << "12 ticks on";
    EXPECT_EQ(caption_pixels(), 0);

    load_sound(CHANNEL_EFFECTS, "CRAB");
    game_test_frame();
    play_samples(5000);
    // Only 3 of the 12 ticks have passed, so CRAB's caption would still be due when CLIP replaces
    // it.
    game_test_frame(3);
    load_sound(CHANNEL_EFFECTS, "CLIP");
    game_test_frame();
    EXPECT_EQ(shown(), "The lamp is lit.");
}

TEST_F(CaptionsTest, GoesWhenAnotherSoundTakesItsChannel) {
    start();
    load_sound(CHANNEL_EFFECTS, "CRAB");
    game_test_frame();
    ASSERT_NE(shown(), "");
    load_sound(CHANNEL_EFFECTS, "DING");  // has no caption
    game_test_frame();
    EXPECT_EQ(shown(), "");
    EXPECT_TRUE(frame_as_before());

    load_sound(CHANNEL_EFFECTS, "CRAB");
    game_test_frame();
    load_sound(CHANNEL_EFFECTS, "NOSUCH");  // missing: the channel stops
    game_test_frame();
    EXPECT_EQ(shown(), "");
}

TEST_F(CaptionsTest, OnlyLinesEffectsAndSoundtracksHaveThem) {
    start();
    load_sound(CHANNEL_MUSIC, "MUS1");
    game_test_frame();
    EXPECT_EQ(shown(), "") << "music";
    load_sound(CHANNEL_VIDEO, "CLIP");
    game_test_frame();
    EXPECT_EQ(shown(), "The lamp is lit.");
}

TEST_F(CaptionsTest, TheNewerOfTwoShowsAndTheOlderComesBackWhenItEnds) {
    start();
    load_sound(CHANNEL_VIDEO, "CLIP");
    game_test_frame();
    load_sound(CHANNEL_EFFECTS, "CRAB");
    game_test_frame();
    EXPECT_EQ(shown(), "Щёлк-щёлк! Кто идёт?");
    // Both channels advance together: CRAB's 3000 samples run out while CLIP has 2500 of its 6000
    // left.
    play_samples(3500);  // CRAB ends, CLIP plays on
    game_test_frame();
    EXPECT_EQ(shown(), "The lamp is lit.");
}

TEST_F(CaptionsTest, InTheGamesLanguageWithTheOtherAsFallback) {
    start(1);
    load_sound(CHANNEL_EFFECTS, "CRAB");
    game_test_frame();
    EXPECT_EQ(shown(), "Click-click! Who goes there?");
    load_sound(CHANNEL_VIDEO, "CLIP");  // no English caption
    game_test_frame();
    EXPECT_EQ(shown(), "The lamp is lit.");
}

TEST_F(CaptionsTest, EnteringTheTitleStopsTheSoundAndItsCaption) {
    start();
    load_sound(CHANNEL_EFFECTS, "CRAB");
    game_test_frame();
    // None of CRAB's samples have been mixed, so its caption can go only because the title was
    // entered.
    show_title();
    game_test_frame();
    EXPECT_EQ(shown(), "");
}

TEST_F(CaptionsTest, AMutedSoundShowsItsCaptionForItsLength) {
    start();
    set_channel_volume(CHANNEL_EFFECTS, 0);
    load_sound(CHANNEL_EFFECTS, "CRAB");  // 3000 samples: 9 ticks
    game_test_frame();
    EXPECT_EQ(shown(), "Щёлк-щёлк! Кто идёт?");
    // Nothing is mixed in this test, so ticks alone must end the caption: 7 are still within the
    // sound's 9, and the 2 after them reach its end.
    game_test_frame(7);
    EXPECT_NE(shown(), "");
    game_test_frame(2);
    EXPECT_EQ(shown(), "");
}

TEST_F(CaptionsTest, ALongCaptionTakesAtMostThreeLinesInsideTheView) {
    std::string text;
    // Sixty words of 20 letters, far more than three lines can hold.
    for (int i = 0; i < 60; ++i) text += "словословословослово ";
    // DING has no caption in the shared entries, and this one must be in place before start()
    // writes them.
    entries.push_back(caption("DING", text));
    start();
    load_sound(CHANNEL_EFFECTS, "DING");
    game_test_frame();
    // Without this, a caption that was never drawn would pass the check below.
    ASSERT_GT(caption_pixels(), 0);
    EXPECT_EQ(changed_outside(VIEW_X + CAPTION_MARGIN, CAPTION_TOP, VIEW_X + VIEW_WIDTH - CAPTION_MARGIN,
                              CAPTION_BOTTOM),
              "");
}

TEST_F(CaptionsTest, HiddenByTheToggleWhichGameCfgByte20Keeps) {
    start();
    load_sound(CHANNEL_EFFECTS, "CRAB");
    game_test_frame();
    const uint8_t* config = reinterpret_cast<const uint8_t*>(&game_config);
    // A copy, because the toggle changes game_config itself. Comparing it with the file works
    // because the struct's bytes are laid out as GAME.CFG stores them.
    std::vector<uint8_t> before(config, config + sizeof game_config);
    captions_toggle();
    game_test_frame();
    EXPECT_EQ(shown(), "");
    EXPECT_TRUE(frame_as_before());
    const std::vector<uint8_t>& stored = test_host.user_files["GAME.CFG"];
    // Must stop the test on failure, since the loop below reads 32 bytes.
    ASSERT_EQ(stored.size(), 32u);
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(stored[i], i == 20 ? 1 : before[i]) << "byte " << i;

    captions_toggle();
    game_test_frame();
    EXPECT_EQ(shown(), "Щёлк-щёлк! Кто идёт?") << "the caption of the sound still playing";
    EXPECT_EQ(test_host.user_files["GAME.CFG"][20], 0);
}

TEST_F(CaptionsTest, AGameCfgWithByte20SetStartsWithThemHidden) {
    // The 21 values end with byte 20, the hidden flag; resize() fills the rest with zeros. Bytes
    // 12 and 13 are 0 and 2, low byte first, which gives the window width 0x0200 = 512.
    std::vector<uint8_t> config = {3, 4, 0, 1, 10, 0, 0, 0, 20, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 1};
    config.resize(32, 0);
    test_host.user_files["GAME.CFG"] = config;
    config_load();
    EXPECT_EQ(game_config.captions_hidden, 1);
    EXPECT_EQ(game_config.music_volume, 3);
    EXPECT_EQ(game_config.window_width, 512);
    start();
    load_sound(CHANNEL_EFFECTS, "CRAB");
    game_test_frame();
    EXPECT_EQ(shown(), "");
}

TEST(CaptionText, FromTheResourcesBytes) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain", "plain"},
        {"two\r\nlines\r\n\r\n", "two\nlines"},
        {std::string("cut\0here", 8), "cut"},
        {"\n\n", ""},
    };
    // Carriage returns and trailing line ends are dropped, inner line ends stay, and a zero byte
    // ends the text. "two\r\nlines\r\n\r\n" thus becomes 9 characters, and the returned length
    // leaves out the terminating zero.
    for (const Case& c : cases) {
        char out[CAPTION_TEXT_BYTES];
        int32_t length = caption_text_from_bytes(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                                 int32_t(c.bytes.size()), out, sizeof out);
        EXPECT_EQ(std::string(out), c.text);
        EXPECT_EQ(length, int32_t(c.text.size()));
    }
    // Room for three characters and the terminating zero, so "abcdef" is cut to "abc".
    char small[4];
    caption_text_from_bytes(reinterpret_cast<const uint8_t*>("abcdef"), 6, small, sizeof small);
    EXPECT_EQ(std::string(small), "abc");
}

}  // namespace
