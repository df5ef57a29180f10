// The wave output's delay behind the mixer: what the device was given and
// has not played, unless its position is not to be believed.
#include "win/wave_delay.h"

#include <gtest/gtest.h>

namespace {

TEST(WaveDelay, TheSamplesWrittenAndNotPlayedOrElseTheQueue) {
    constexpr int64_t QUEUE = WAVE_BUFFERS * WAVE_BUFFER_SAMPLES;
    struct Case {
        uint32_t written, played;
        bool known;
        int64_t unheard;
        const char* what;
    } cases[] = {
        {4096, 0, true, 4096, "the first two buffers"},
        {20480, 8000, true, 12480, "a system that keeps more than the two buffers"},
        {1000, 0xFFFFFF00u, true, 1256, "the counts wrapped at 2^32"},
        {44100, 0, true, 44100, "two seconds behind, still believed"},
        {44101, 0, true, QUEUE, "more than two seconds behind"},
        {4096, 6000, true, QUEUE, "played ahead of what it was given"},
        {20480, 8000, false, QUEUE, "no position"},
    };
    for (const Case& c : cases) EXPECT_EQ(wave_samples_unheard(c.written, c.played, c.known), c.unheard) << c.what;
}

}  // namespace
