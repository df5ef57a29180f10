// The wave output's delay behind the mixer.
#include "win/wave_delay.h"

#include "core/host.h"

namespace {

constexpr int64_t QUEUED_SAMPLES = int64_t(WAVE_BUFFERS) * WAVE_BUFFER_SAMPLES;
constexpr int64_t LONGEST_BELIEVED = 2 * int64_t(MIX_RATE);

}  // namespace

int64_t wave_samples_unheard(uint32_t written, uint32_t played, bool played_known) {
    if (!played_known) return QUEUED_SAMPLES;
    // Played ahead of written wraps to a huge difference, refused below.
    const int64_t unheard = int64_t(uint32_t(written - played));
    return unheard <= LONGEST_BELIEVED ? unheard : QUEUED_SAMPLES;
}
