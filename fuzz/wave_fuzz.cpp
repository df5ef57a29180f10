// Fuzz target: a sound resource loaded as a loose file SND/X.WAV into each
// of the three channels (music loops, the others stop) and mixed in calls
// of several sizes to 16 and 8 bits at unity and a lower volume. The channel
// buffers are poisoned outside the playing data, so any read past it shows.

#include <cstdint>
#include <string>

#include "core/archive.h"
#include "core/mixer.h"
#include "fuzz/support/fuzz_files.h"
#include "posix/posix_host.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(VIDEO_SOUND_BUFFER_SIZE) + 16) return 0;
    if (fuzz_stage_file("SND/X.WAV", data, size).empty()) return 0;
    current_language = 0;

    mixer_reset();
    static int16_t samples[MIX_MAX_SAMPLES];
    static uint8_t bytes[MIX_MAX_SAMPLES];
    for (int channel = 0; channel < SOUND_CHANNELS; ++channel) {
        set_channel_volume(channel, 10);
        const int loaded = load_sound(channel, "X");
        check(loaded == channel_active(channel));
        if (!loaded) continue;
        const SoundChannel& c = channels[channel];
        check(c.block_align >= ADPCM_BLOCK_HEADER && c.data_length >= ADPCM_BLOCK_HEADER);
        // Enough calls to reach the end of a small sound, and for music to loop.
        const int calls[] = {2, 4096, 1000, 4096, 6, 4096, 4096};
        for (int count : calls) {
            mix_sound(samples, 16, count);
            check(c.position >= 0 && c.position <= c.data_length);
        }
        set_channel_volume(channel, 3);
        mix_sound(bytes, 8, 4096);
        mix_sound(bytes, 8, 38);
        if (channel == CHANNEL_MUSIC) check(channel_active(channel) == 1);  // music never stops by itself
    }
    stop_all_sounds();
    return 0;
}
