#include "core/mixer.h"

#include <cstring>

const int32_t volume_table[VOLUME_LEVELS] = {0, 4, 6, 10, 16, 26, 41, 64, 102, 162, 256};

SoundChannel channels[SOUND_CHANNELS];

int load_sound(int, const char*) { return 0; }
int load_sound_handle(int, ResourceHandle*, int32_t) { return 0; }
void set_channel_volume(int, int) {}
int channel_active(int) { return 0; }
void stop_all_sounds() {}
void mix_sound(void* out, int bits, int count) {
    if (count < 0) count = 0;
    if (count > MIX_MAX_SAMPLES) count = MIX_MAX_SAMPLES;
    if (bits == 8)
        std::memset(out, 128, size_t(count));
    else
        std::memset(out, 0, size_t(count) * 2);
}
int32_t sound_sample_count(int) { return 0; }
void mixer_reset() {}
