// Hotspot outlines: drawn over the scene only while the key is held, only
// for hotspots with a script, in their shape, inside the view, and never
// seen by the screens.
#include "core/hotspot_outlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/hit_test.h"
#include "core/host.h"
#include "core/image.h"
#include "core/loop.h"
#include "core/screens.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/test_host.h"

namespace {

// Runs the game on a temporary folder and reads its drawing back from frame_buffer. SetUp installs
// a scene with five hotspots, starts the game and copies the finished frame into scene_picture
// before a test presses the key. A test then switches the command with hold_key, runs
// game_test_frame so that the change reaches the picture, and looks at single pixels or compares
// whole areas. The room is one flat colour, so another colour inside the view betrays an outline
// or its halo.
constexpr uint16_t ROOM_COLOUR = 0x0F0F;

class HotspotOutlinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_setup(folder.path());
        auto entries = base_content();
        SceneBlock zero;
        zero.records = {named_record(OP_SHOW_PICTURE, "ROOM", 0), named_record(OP_END, "")};
        // The numbers are left, top, right, bottom and script index, with right and bottom
        // excluded: 300 to 421 by 100 to 181 is the 121 x 81 ellipse that the edge test passes to
        // ellipse_holds.
        zero.hotspots = {
            rect_hotspot(40, 40, 140, 140, 1),       // a script
            ellipse_hotspot(300, 100, 421, 181, 1),  // a script, in an ellipse of odd sides
            rect_hotspot(200, 250, 260, 300, 0),     // no script
            rect_hotspot(450, 250, 500, 300, 9),     // a script index past the scene: none
            rect_hotspot(560, 300, 700, 420, 1),     // partly beside the view
        };
        entries.push_back(FixtureEntry{"GAME", 0, 0, build_scene_data({{0, zero}})});
        entries.push_back(FixtureEntry{"ROOM", 1, 0, solid_bmp(576, 324, ROOM_COLOUR)});
        ASSERT_TRUE(write_loose_layout(folder.path(), entries));
        game_start_up();
        game_test_frame();
        start_game();
        pointer_to(5, 5);  // the pointer beside the view
        game_test_frame();
        // Copied only after the pointer has moved away and another frame has run, since later
        // comparisons with this copy are exact.
        scene_picture.assign(frame_buffer, frame_buffer + FRAME_WIDTH * FRAME_HEIGHT);
    }
    void TearDown() override {
        game_shut_down();
        archive_reset();
    }
    uint16_t at(int32_t x, int32_t y) const { return frame_buffer[y * FRAME_WIDTH + x]; }
    bool as_scene() const { return std::equal(scene_picture.begin(), scene_picture.end(), frame_buffer); }
    // Touches only the hotspot bit, so other held commands stay; nothing is redrawn until the next
    // game_test_frame.
    void hold_key(bool held) {
        if (held) input_state.commands_held |= COMMAND_HOTSPOTS;
        else input_state.commands_held &= ~COMMAND_HOTSPOTS;
    }

    TempFolder folder;
    std::vector<uint16_t> scene_picture;
};

TEST_F(HotspotOutlinesTest, DrawnWhileTheKeyIsHeldAndGoneWhenItIsLetGo) {
    // The second round shows that outlines come back after a release and are removed again.
    for (int round = 0; round < 2; ++round) {
        hold_key(true);
        game_test_frame();
        EXPECT_EQ(at(40, 40), OUTLINE_COLOUR) << "the rectangle's corner";
        EXPECT_EQ(at(139, 90), OUTLINE_COLOUR) << "its last column, right being excluded";
        EXPECT_EQ(at(41, 90), OUTLINE_HALO) << "dark on the inside";
        EXPECT_EQ(at(39, 90), OUTLINE_HALO) << "and on the outside";
        EXPECT_EQ(at(90, 90), ROOM_COLOUR) << "the scene shows through";
        game_test_frame();
        EXPECT_EQ(at(40, 40), OUTLINE_COLOUR) << "on every frame while held";
        hold_key(false);
        game_test_frame();
        EXPECT_TRUE(as_scene()) << "letting go leaves the scene as it was";
    }
}

TEST_F(HotspotOutlinesTest, OnlyHotspotsWithAScriptAndOnlyInsideTheView) {
    hold_key(true);
    game_test_frame();
    // The area reaches 10 pixels beyond both scriptless rectangles, x 200 to 260 and 450 to 500,
    // so a halo around them would be caught too.
    for (int32_t y = 240; y < 310; ++y)
        for (int32_t x = 190; x < 510; ++x) ASSERT_EQ(at(x, y), ROOM_COLOUR) << x << "," << y << ": no script, no outline";
    // A hotspot partly beside the view is cut at the view's border, not dropped: its corner inside
    // is still outlined.
    EXPECT_EQ(at(560, 300), OUTLINE_COLOUR);
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            if (rect_holds(VIEW_X, VIEW_Y, VIEW_WIDTH, VIEW_HEIGHT, x, y)) continue;
            ASSERT_EQ(at(x, y), scene_picture[size_t(y * FRAME_WIDTH + x)]) << x << "," << y;
        }
}

// The ellipse's outline is exactly its edge: the pixels it holds that have a
// neighbour it does not.
TEST_F(HotspotOutlinesTest, AnEllipseIsOutlinedAlongItsEdge) {
    hold_key(true);
    game_test_frame();
    auto holds = [](int32_t x, int32_t y) { return ellipse_holds(300, 100, 121, 81, x, y) != 0; };
    int32_t edge_pixels = 0;
    for (int32_t y = 98; y < 184; ++y)
        for (int32_t x = 298; x < 424; ++x) {
            const bool edge = holds(x, y) && (!holds(x - 1, y) || !holds(x + 1, y) || !holds(x, y - 1) || !holds(x, y + 1));
            edge_pixels += edge;
            ASSERT_EQ(at(x, y) == OUTLINE_COLOUR, edge) << x << "," << y;
        }
    // Guards the loop above, which would also pass if neither the ellipse nor the drawing had an
    // edge.
    EXPECT_GT(edge_pixels, 200) << "an edge all round";
    EXPECT_EQ(at(300, 100), ROOM_COLOUR) << "the corner of its rectangle is not the ellipse's";
}

TEST_F(HotspotOutlinesTest, OnlyOnTheGameScreen) {
    open_options();
    game_test_frame();
    // The comparison needs a copy of the options themselves, taken before the key goes down;
    // scene_picture holds the game screen instead.
    const std::vector<uint16_t> panel(frame_buffer, frame_buffer + FRAME_WIDTH * FRAME_HEIGHT);
    hold_key(true);
    game_test_frame();
    EXPECT_TRUE(std::equal(panel.begin(), panel.end(), frame_buffer)) << "the options cover the scene";
}

}  // namespace
