// Fuzz target: a sound resource loaded as a loose file SND/X.WAV into each
// of the three channels (music loops, the others stop) and mixed in calls
// of several sizes to 16 and 8 bits at unity and a lower volume. The channel
// buffers are poisoned outside the playing data, so any read past it shows.

#include <cstdint>
#include <string>

#include "core/archive.h"
#include "core/mixer.h"
#include "fuzz/support/fuzz_files.h"

namespace {

// Samples mixed into a channel at most (a few blocks of every kind): a
// long sound plays this far, a short one to its end.
constexpr int32_t MIX_LIMIT = 12000;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(VIDEO_SOUND_BUFFER_SIZE) + 16) return 0;
    fuzz_serve_file("SND\\X.WAV", data, size);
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
        // Calls of several sizes until the sound has ended (music: looped
        // once), and no longer: the decoding is most of a run's time.
        const int calls[] = {2, 4096, 1000, 6, 4093};
        int32_t mixed = 0, last_position = c.position;
        bool looped = false;
        for (int call = 0; channel_active(channel) && !looped && mixed < MIX_LIMIT; ++call) {
            int count = calls[call % 5];
            mix_sound(samples, 16, count);
            mixed += count;
            check(c.position >= 0 && c.position <= c.data_length);
            looped = c.position < last_position;
            last_position = c.position;
        }
        set_channel_volume(channel, 3);
        mix_sound(bytes, 8, 500);
        mix_sound(bytes, 8, 38);
        if (channel == CHANNEL_MUSIC) check(channel_active(channel) == 1);  // music never stops by itself
    }
    stop_all_sounds();
    return 0;
}
