// The virtual clock: ticks from waits and frames, and the sound it mixes up
// to its tick.
#include "hostkit/virtual_clock.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/mixer.h"
#include "tests/support/test_host.h"

namespace {

std::vector<int> pieces;  // the sample counts handed to the sink, in order

void collect(const int16_t*, int count) { pieces.push_back(count); }

int64_t total(const std::vector<int>& counts) {
    int64_t sum = 0;
    for (int count : counts) sum += count;
    return sum;
}

class VirtualClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_host_reset();
        mixer_reset();
        pieces.clear();
    }
};

TEST_F(VirtualClockTest, MixesWhatTheTicksHavePlayedInEvenPiecesTheMixerTakes) {
    struct Case {
        int32_t ticks_per_frame, waits_per_frame, frames;
    } cases[] = {
        {1, 1, 600},   // molvo-headless's usual run: ten seconds
        {4, 0, 250},   // the browser's tests: frames only
        {0, 1, 7},     // waits only, 367.5 samples a tick: the half carries
        {1, 0, 1},     // one tick: 367 samples due, 366 of them in an even count
        {3600, 0, 3},  // a minute a frame: far more than one mixer call
    };
    for (const Case& c : cases) {
        SetUp();
        VirtualClock clock{.ticks_per_frame = c.ticks_per_frame, .sound_open = true, .sink = collect};
        for (int32_t frame = 0; frame < c.frames; ++frame) {
            for (int32_t wait = 0; wait < c.waits_per_frame; ++wait) {
                int32_t before = clock.tick;
                EXPECT_EQ(virtual_clock_wait(clock), before + 1);
            }
            virtual_clock_next_frame(clock);
        }
        int32_t ticks = c.frames * (c.ticks_per_frame + c.waits_per_frame);
        EXPECT_EQ(clock.tick, ticks) << c.ticks_per_frame;
        int64_t due = (int64_t(ticks) * 22050 / 60) & ~int64_t(1);
        EXPECT_EQ(total(pieces), due) << c.ticks_per_frame;
        EXPECT_EQ(clock.samples_mixed, due);
        for (int count : pieces) {
            EXPECT_EQ(count % 2, 0);
            EXPECT_GT(count, 0);
            EXPECT_LE(count, MIX_MAX_SAMPLES);
        }
    }
}

TEST_F(VirtualClockTest, NothingIsMixedWhileTheSoundIsClosedAndTheRestFollowsWhenItOpens) {
    VirtualClock clock{.ticks_per_frame = 2, .sound_open = false, .sink = collect};
    for (int frame = 0; frame < 30; ++frame) virtual_clock_next_frame(clock);
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(clock.samples_mixed, 0);

    clock.sound_open = true;
    virtual_clock_mix(clock);
    EXPECT_EQ(total(pieces), 60 * 22050 / 60);
}

}  // namespace
