// Notices: drawn at the top of the view for about two seconds over
// whatever the screen shows, without stopping the game, and gone with the
// pixels under them put back.
#include "core/notices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/host.h"
#include "core/image.h"
#include "core/loop.h"
#include "core/screens.h"
#include "core/text.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/test_host.h"

namespace {

class NoticesTest : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_setup(folder.path());
        ASSERT_TRUE(write_loose_layout(folder.path(), base_content()));
        current_language = 1;
        game_start_up();
        pointer_to(5, 5);
        game_test_frame();
        ASSERT_EQ(screens.state, SCREEN_TITLE);
        background.assign(frame_buffer, frame_buffer + FRAME_WIDTH * FRAME_HEIGHT);
    }
    void TearDown() override {
        game_shut_down();
        archive_reset();
    }
    bool changed(int32_t x, int32_t y) const {
        return frame_buffer[y * FRAME_WIDTH + x] != background[size_t(y * FRAME_WIDTH + x)];
    }
    // The rows from the top of the frame down that hold a changed pixel, and
    // whether every change lies inside the view.
    int32_t changed_rows(bool* inside_view) const {
        int32_t rows = 0;
        *inside_view = true;
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
            bool row = false;
            for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
                if (!changed(x, y)) continue;
                row = true;
                if (x < VIEW_X || x >= VIEW_X + VIEW_WIDTH || y < VIEW_Y || y >= VIEW_Y + VIEW_HEIGHT) *inside_view = false;
            }
            rows += row;
        }
        return rows;
    }
    bool frame_as_before() const {
        return std::equal(background.begin(), background.end(), frame_buffer);
    }

    TempFolder folder;
    std::vector<uint16_t> background;
};

// F9 without a saved game in the same frame as the click that leaves the
// title: the notice tells, and the click still starts the intro.
TEST_F(NoticesTest, ShowsAtTheTopOfTheViewForAboutTwoSecondsWithoutStoppingTheGame) {
    ask(COMMAND_LOAD);
    game_test_frame();
    EXPECT_STREQ(notice_shown(), "There is no saved game yet.");
    bool inside_view = false;
    EXPECT_EQ(changed_rows(&inside_view), text_box_height(1) + 12) << "one line in its dark box";
    EXPECT_TRUE(inside_view);
    EXPECT_TRUE(changed(VIEW_X + VIEW_WIDTH / 2, VIEW_Y + 8)) << "at the top of the view";

    game_test_frame(NOTICE_TICKS - 2);
    EXPECT_STREQ(notice_shown(), "There is no saved game yet.") << "still there just before two seconds";
    pointer_to(320, 240);
    press(INPUT_LEFT);
    game_test_frame();
    EXPECT_EQ(screens.state, SCREEN_INTRO) << "a click under a notice is the game's";
    EXPECT_STREQ(notice_shown(), "") << "gone after two seconds";
}

TEST_F(NoticesTest, GoesWithThePixelsUnderItPutBack) {
    notice_show(Notice::SAVED);
    game_test_frame();
    ASSERT_FALSE(frame_as_before());
    game_test_frame(NOTICE_TICKS);
    EXPECT_TRUE(frame_as_before());
}

// Notices told close together show one under another, each once; the
// oldest gives way when there are more than fit.
TEST_F(NoticesTest, NoticesToldTogetherStackAndARepeatShowsOnce) {
    bool inside_view = false;
    notice_show(Notice::SAVED);
    notice_show(Notice::SAVED);
    game_test_frame();
    const int32_t one = changed_rows(&inside_view);
    notice_show(Notice::SAVE_FAILED, USER_FILE_DISK_FULL);
    game_test_frame();
    EXPECT_EQ(changed_rows(&inside_view), one + TEXT_LINE_HEIGHT);
    EXPECT_STREQ(notice_shown(), "The game could not be saved: there is no room left to keep it.");
    notice_show(Notice::SAVED);
    game_test_frame();
    EXPECT_EQ(changed_rows(&inside_view), one + TEXT_LINE_HEIGHT) << "told again, it moves to the end";
    EXPECT_STREQ(notice_shown(), "Game saved.");
    notice_show(Notice::LOADED);
    notice_show(Notice::NO_SAVED_GAME);
    game_test_frame();
    EXPECT_EQ(changed_rows(&inside_view), one + (NOTICES_AT_ONCE - 1) * TEXT_LINE_HEIGHT);
    EXPECT_TRUE(inside_view);
}

}  // namespace
