// The button bar, the options screen and the volume sliders, frame by frame.
#include "core/buttons.h"

#include <gtest/gtest.h>

#include "core/host.h"
#include "core/inventory.h"
#include "core/loop.h"
#include "core/mixer.h"
#include "core/notices.h"
#include "core/pointer.h"
#include "core/saves.h"
#include "core/screens.h"
#include "core/script.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/test_host.h"

namespace {

// Plays the game one frame at a time: a test moves the pointer or presses a button, runs a frame
// and then looks at the game state, at pixels of the frame buffer and at the files written. Input
// takes effect only when a frame runs, so the order of moves, presses and frames is part of each
// test. SetUp starts a game with one scene and loose pictures, parks the pointer and then forgets
// the files written so far, so those found later come from the test itself.
class ButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_setup(folder.path());
        auto entries = base_content();
        SceneBlock zero;
        zero.records = {named_record(OP_SHOW_PICTURE, "ROOM", 0), number_record(OP_WAIT, 100, 0)};
        zero.hotspots = {rect_hotspot(40, 40, 140, 140, 1)};
        entries.push_back(FixtureEntry{"GAME", 0, 0, build_scene_data({{0, zero}})});
        entries.push_back(FixtureEntry{"ROOM", 1, 0, solid_bmp(576, 324, 0x0F0F)});
        for (int item = 1; item <= 8; ++item)
            entries.push_back(FixtureEntry{"I" + std::to_string(item), 1, 0, icon_bmp(uint16_t(0x0841 * item))});
        ASSERT_TRUE(write_loose_layout(folder.path(), entries));
        game_start_up();
        game_test_frame();
        start_game();
        pointer_to(400, 300);
        game_test_frame();
        test_host.user_files.clear();
    }
    void TearDown() override {
        game_shut_down();
        archive_reset();
    }
    // The frame buffer without the pointer (putting it back twice changes nothing).
    uint16_t at(int x, int y) const {
        // The pointer is drawn into the frame buffer itself; without this a pixel beneath it would
        // show the pointer instead of the button or knob being checked.
        pointer_restore();
        return frame_buffer[y * FRAME_WIDTH + x];
    }
    bool highlighted(int b) const {
        const Button& button = button_state.buttons[b];
        // A highlighted button has all its colour bits inverted, so 0x07E0 would become 0xF81F.
        // The fixture's button picture is compared by its one colour, three pixels in from the
        // corner.
        return at(button.screen_x + 3, button.screen_y + 3) == uint16_t(fixture_colour("BTNS") ^ 0xFFFF);
    }
    void centre_of(int b) {
        const Button& button = button_state.buttons[b];
        pointer_to(button.screen_x + button.width / 2, button.screen_y + button.height / 2);
    }
    void click_button(int b) {
        centre_of(b);
        click_at(input_state.pointer_x, input_state.pointer_y);
    }
    void open() {
        click_button(2);
        ASSERT_EQ(screens.state, SCREEN_OPTIONS);
    }

    TempFolder folder;
};

TEST_F(ButtonsTest, AButtonActsOnlyWhenReleasedOverItself) {
    open();
    centre_of(5);
    // Pressing over Save only marks the button; the action waits for the release. As the pointer
    // has left it by then, no file is written and the options stay open, while the full click at
    // the end of the test saves and returns to the game.
    press(INPUT_LEFT);
    game_test_frame();
    EXPECT_TRUE(highlighted(5));
    pointer_to(10, 10);
    game_test_frame();
    EXPECT_TRUE(highlighted(5)) << "the highlight stays while the button is held";
    release(INPUT_LEFT);
    game_test_frame();
    EXPECT_EQ(test_host.user_files.count("GAME.SAV"), 0u);
    EXPECT_EQ(screens.state, SCREEN_OPTIONS);
    game_test_frame();
    EXPECT_FALSE(highlighted(5));
    EXPECT_EQ(at(button_state.buttons[BUTTON_SAVE].screen_x + 3, button_state.buttons[BUTTON_SAVE].screen_y + 3), fixture_colour("BTNS"));

    click_button(5);
    EXPECT_EQ(test_host.user_files["GAME.SAV"].size(), 288u);
    EXPECT_EQ(screens.state, SCREEN_GAME);
}

TEST_F(ButtonsTest, ScrollButtonsAndTheIdleButton) {
    click_button(0);
    EXPECT_EQ(inventory.first_shown, 0);
    // The game starts with two items, so this makes eight. Adding scrolls the bar to its end: with
    // first_shown at 2 the last six are in view. That is also the limit, which the second click on
    // button 1 below must not pass.
    for (int item = 3; item <= 8; ++item) item_add(item);
    EXPECT_EQ(inventory.first_shown, 2);
    click_button(0);
    EXPECT_EQ(inventory.first_shown, 1);
    click_button(1);
    click_button(1);
    EXPECT_EQ(inventory.first_shown, 2);

    centre_of(3);
    press(INPUT_LEFT);
    game_test_frame();
    EXPECT_TRUE(highlighted(3));
    release(INPUT_LEFT);
    game_test_frame();
    EXPECT_FALSE(highlighted(3));
    EXPECT_EQ(screens.state, SCREEN_GAME);
}

TEST_F(ButtonsTest, NoButtonWorksWhileAnItemIsHeld) {
    click_at(BAR_X + 5, BAR_Y + 5);
    ASSERT_EQ(inventory.selected_item, 1);
    click_button(2);
    EXPECT_EQ(screens.state, SCREEN_GAME);
    EXPECT_FALSE(highlighted(2));
}

TEST_F(ButtonsTest, ButtonsWorkWhileAScriptRuns) {
    // The point lies inside the scene's hotspot, and the script it starts has to be still running
    // when the options open. Its record and countdown are then compared after ten frames, as a
    // script that went on would change the countdown.
    click_at(60, 60);
    ASSERT_NE(script.running_record, nullptr);
    open();
    ScriptRecord* paused = script.running_record;
    int32_t countdown = script.wait_countdown;
    for (int i = 0; i < 10; ++i) game_test_frame();
    EXPECT_EQ(script.running_record, paused) << "the options screen runs no scripts";
    EXPECT_EQ(script.wait_countdown, countdown);
    click_button(4);
    EXPECT_EQ(screens.state, SCREEN_GAME);
    EXPECT_EQ(script.last_record, nullptr) << "leaving the options screen redraws the scene";
}

TEST_F(ButtonsTest, OptionsLeaveThroughTheirButtonsOnly) {
    open();
    EXPECT_EQ(at(180, 109), fixture_colour("OPT"));
    click_button(0);  // a game button is not there on the options screen
    EXPECT_EQ(screens.state, SCREEN_OPTIONS);
    click_button(7);
    // Leaving the program is only requested here; the flag is set and the test goes on.
    EXPECT_EQ(quit_requested, 1);
}

// Escape reaches the game as the right button's bit: either closes the
// panel as Continue does, also while one of its buttons is held down, which
// then does nothing when it is let go.
TEST_F(ButtonsTest, EscapeAndTheRightButtonCloseTheOptionsAsContinueDoes) {
    for (bool button_held : {false, true}) {
        SCOPED_TRACE(button_held ? "with Save held down" : "nothing held");
        // Each round ends back in the game, so the panel has to be opened again for the second
        // one.
        open();
        game_test_frame();
        script_run_idle();  // the scene's picture is drawn: closing must draw it again
        if (button_held) {
            centre_of(5);
            press(INPUT_LEFT);
            game_test_frame();
            ASSERT_EQ(button_state.pressed_button, 5);
        }
        press(INPUT_RIGHT);
        game_test_frame();
        EXPECT_EQ(screens.state, SCREEN_GAME);
        EXPECT_EQ(script.last_record, nullptr) << "the scene is drawn again over the panel";
        EXPECT_EQ(input_state.held, 0) << "the input is cleared as the buttons clear it";
        // In the second round this lets go of Save after the panel has closed. The press was
        // forgotten with the rest of the input, so the release finds no button to act for.
        release(INPUT_LEFT);
        game_test_frame();
        EXPECT_EQ(test_host.user_files.count("GAME.SAV"), 0u) << "the button let go does nothing";
        EXPECT_EQ(screens.state, SCREEN_GAME);
    }
}

TEST_F(ButtonsTest, LoadButtonRestoresTheSavedGame) {
    open();
    click_button(5);
    EXPECT_STREQ(notice_shown(), "Игра сохранена.");
    item_add(3);
    // Saving has closed the panel, so it must be opened again to load. The item added in between
    // makes three; a count of two afterwards shows that the saved state came back.
    open();
    click_button(6);
    EXPECT_EQ(screens.state, SCREEN_GAME);
    EXPECT_EQ(inventory.item_count, 2);
    EXPECT_STREQ(notice_shown(), "Игра загружена.");
}

TEST_F(ButtonsTest, KnobPositions) {
    // The track runs from 244 at level 0 up to 122 at level 10, 12.2 pixels a level, rounded down
    // to a whole pixel: level 1 is 231.8 and gives 231, level 7 is 158.6 and gives 158. Levels
    // outside 0 to 10 count as the nearest end.
    const int32_t expected[] = {244, 231, 219, 207, 195, 183, 170, 158, 146, 134, 122};
    for (int level = 0; level <= 10; ++level) EXPECT_EQ(knob_y(level), expected[level]) << level;
    EXPECT_EQ(knob_y(200), 122);
    EXPECT_EQ(knob_y(-3), 244);
}

TEST_F(ButtonsTest, EnteringOptionsDrawsBothKnobsAndStoresTheLevels) {
    open();
    EXPECT_EQ(at(390 + 5, 158 + 5), 0x07E0) << "music level 7";
    EXPECT_EQ(at(433 + 5, 122 + 5), 0x07E0) << "effects level 10";
    EXPECT_EQ(at(390, 158), fixture_colour("OPT")) << "the knob's keyed corner";
    // The settings file is written on entering, before any knob is moved: its first byte is the
    // music level and its second the effects level.
    EXPECT_EQ(test_host.user_files["GAME.CFG"][0], 7);
    EXPECT_EQ(test_host.user_files["GAME.CFG"][1], 10);
    EXPECT_EQ(channels[CHANNEL_MUSIC].volume.load(), volume_table[7]);
}

TEST_F(ButtonsTest, DraggingTheMusicKnob) {
    open();
    test_host.user_files.clear();
    // The knob for music level 7 is drawn at y 158, so this point is on it. A drag begins only on
    // a knob, and after that the pointer may leave the slider sideways.
    pointer_to(395, 160);
    press(INPUT_LEFT);
    game_test_frame();
    EXPECT_EQ(button_state.grabbed_slider, SLIDER_MUSIC);
    pointer_to(0, 150);  // only y counts while dragging
    game_test_frame();
    EXPECT_EQ(game_config.music_volume, 8);
    EXPECT_EQ(channels[CHANNEL_MUSIC].volume.load(), volume_table[8]);
    EXPECT_EQ(test_host.user_files["GAME.CFG"][0], 8);
    EXPECT_EQ(at(395, 146 + 5), 0x07E0);
    // Row 169 was covered by the knob at 158 and lies below the one at 146, so the panel's own
    // colour must be back there.
    EXPECT_EQ(at(395, 158 + 11), fixture_colour("OPT")) << "the old knob place is put back";
    test_host.user_files.clear();
    // 150 and 155 both give level 8. The settings are written when the level changes, not for
    // every movement of the pointer.
    pointer_to(0, 155);
    game_test_frame();
    EXPECT_TRUE(test_host.user_files.empty()) << "the same band writes nothing more";
    // Past the ends of the track.
    pointer_to(0, 5000);
    game_test_frame();
    EXPECT_EQ(game_config.music_volume, 0);
    pointer_to(0, -5000);
    game_test_frame();
    EXPECT_EQ(game_config.music_volume, 10);
    release(INPUT_LEFT);
    game_test_frame();
    EXPECT_EQ(button_state.grabbed_slider, NO_SLIDER);
    EXPECT_EQ(at(395, 122 + 5), 0x07E0) << "the knob stays where it was drawn";

    // The effects knob can be grabbed at once; the track beside it cannot.
    pointer_to(438, 200);
    press(INPUT_LEFT);
    game_test_frame();
    EXPECT_EQ(button_state.grabbed_slider, NO_SLIDER);
    release(INPUT_LEFT);
    game_test_frame();
    pointer_to(438, 125);
    press(INPUT_LEFT);
    game_test_frame();
    pointer_to(438, 240);
    game_test_frame();
    EXPECT_EQ(game_config.effects_volume, 1);
    // The effects slider governs two channels, video and effects, and leaves the music level as it
    // was.
    EXPECT_EQ(channels[CHANNEL_VIDEO].volume.load(), volume_table[1]);
    EXPECT_EQ(channels[CHANNEL_EFFECTS].volume.load(), volume_table[1]);
    EXPECT_EQ(game_config.music_volume, 10);
}

TEST_F(ButtonsTest, DraggingMapsBandsToLevels) {
    // The pairs fit (244 - y) * 10 / 122 rounded up: 135 gives 8.93 and so level 9, 134 gives 9.02
    // and already level 10. Only 244 and below is level 0. The values lie on both sides of the
    // borders, where a different rounding would show.
    const std::pair<int32_t, int> bands[] = {{134, 10}, {135, 9}, {146, 9}, {147, 8}, {170, 7}, {171, 6},
                                             {182, 6}, {183, 5}, {195, 5}, {196, 4}, {243, 1}, {244, 0}};
    open();
    pointer_to(395, 160);
    press(INPUT_LEFT);
    game_test_frame();
    for (auto [y, level] : bands) {
        pointer_to(395, y);
        game_test_frame();
        EXPECT_EQ(game_config.music_volume, level) << y;
    }
}

TEST_F(ButtonsTest, ALevelAboveTenShowsAsTen) {
    // A level out of range can stand in the settings; opening the options corrects the stored
    // value too, not just the place where the knob is drawn.
    game_config.music_volume = 77;
    open();
    EXPECT_EQ(at(395, 122 + 5), 0x07E0);
    EXPECT_EQ(game_config.music_volume, 10);
}

}  // namespace
