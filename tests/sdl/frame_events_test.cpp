// The SDL host takes events one frame at a time: a frame ends its events at
// a button press or release, so the game sees the pointer where the button
// changed and not where a later motion left it.
#include <gtest/gtest.h>

#include <vector>

#include "sdl/frame_events.h"

namespace {

std::vector<SDL_Event> handled;

void record(const SDL_Event& event) { handled.push_back(event); }

class FrameEvents : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        handled.clear();
    }
    void TearDown() override { SDL_Quit(); }

    static void motion(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    static void button(Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    static std::vector<Uint32> types() {
        std::vector<Uint32> result;
        for (const SDL_Event& event : handled) result.push_back(event.type);
        handled.clear();
        return result;
    }
};

TEST_F(FrameEvents, APressAndItsReleaseEachEndAFrameWhereTheyHappened) {
    // A quick click while the mouse moves: everything lands in one poll.
    motion(10, 20);
    button(SDL_MOUSEBUTTONDOWN, 12, 22);
    motion(300, 200);
    button(SDL_MOUSEBUTTONUP, 310, 210);
    motion(5, 5);

    ButtonEventAt at = take_frame_events(record);
    EXPECT_EQ(types(), (std::vector<Uint32>{SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN}));
    EXPECT_TRUE(at.valid);
    EXPECT_EQ(at.x, 12);
    EXPECT_EQ(at.y, 22);

    at = take_frame_events(record);
    EXPECT_EQ(types(), (std::vector<Uint32>{SDL_MOUSEMOTION, SDL_MOUSEBUTTONUP}));
    EXPECT_TRUE(at.valid);
    EXPECT_EQ(at.x, 310);
    EXPECT_EQ(at.y, 210);

    at = take_frame_events(record);
    EXPECT_EQ(types(), (std::vector<Uint32>{SDL_MOUSEMOTION}));
    EXPECT_FALSE(at.valid) << "a frame without a button event takes the pointer as it is";

    at = take_frame_events(record);
    EXPECT_TRUE(types().empty());
    EXPECT_FALSE(at.valid);
}

TEST_F(FrameEvents, OtherEventsAreAllTakenInOneFrame) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(SDL_PushEvent(&key), 1);
        motion(i, i);
    }
    EXPECT_FALSE(take_frame_events(record).valid);
    EXPECT_EQ(types().size(), 6u);
}

}  // namespace
