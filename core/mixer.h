// The sound mixer: three channels, each playing one mono Microsoft ADPCM
// WAVE image held whole in its own static buffer and decoded only while the
// host pulls mixed output (22050 Hz mono, no resampling).
//
// Channel 0 is music and loops; channel 1 is the video soundtrack and
// channel 2 effects and voices, which stop at the end of their data.
//
// Threads: mix_sound runs in the host's audio context. It, load_sound and
// stop_all_sounds take sound_lock themselves; set_channel_volume and
// channel_active touch one aligned word each and take no lock. load_sound
// clears data first and sets it last, so a mixer running without the lock
// (the DOS timer interrupt) sees a stopped channel or a complete one.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/archive.h"

constexpr int SOUND_CHANNELS = 3;
constexpr int CHANNEL_MUSIC = 0;
constexpr int CHANNEL_VIDEO = 1;
constexpr int CHANNEL_EFFECTS = 2;

// Capacity of each channel's buffer: the largest WAVE resource it accepts.
constexpr int32_t MUSIC_BUFFER_SIZE = 819200;
constexpr int32_t VIDEO_SOUND_BUFFER_SIZE = 0x240000;  // 2359296
constexpr int32_t EFFECTS_BUFFER_SIZE = 0x40000;       // 262144

constexpr int32_t channel_capacity(int channel) {
    return channel == CHANNEL_MUSIC   ? MUSIC_BUFFER_SIZE
           : channel == CHANNEL_VIDEO ? VIDEO_SOUND_BUFFER_SIZE
           : channel == CHANNEL_EFFECTS ? EFFECTS_BUFFER_SIZE
                                        : 0;
}

// Volume factors for the volume indices 0..10 (256 is unity gain).
constexpr int VOLUME_LEVELS = 11;
extern const int32_t volume_table[VOLUME_LEVELS];

// Smallest MS ADPCM block: the 7-byte header alone (two samples).
constexpr int ADPCM_BLOCK_HEADER = 7;

struct SoundChannel {
    int32_t position;      // next byte to decode, from the start of the data payload
    int32_t data_length;   // bytes of the data payload
    int16_t coef1;         // predictor coefficients of the current block
    int16_t coef2;
    int16_t sample1;       // newest decoded sample
    int16_t sample2;       // the one before it
    int32_t delta;         // current step size (never below 16 once adapted)
    uint16_t block_align;  // block size in bytes, from the fmt chunk
    std::atomic<int32_t> volume;            // factor 0..256
    std::atomic<const uint8_t*> data;       // data payload in the channel buffer; null while stopped
};

extern SoundChannel channels[SOUND_CHANNELS];

// Loads the sound resource name (type 3) into the channel and starts it at
// its current volume. 1 on success; 0 when it is missing, larger than the
// channel's buffer or not a playable mono MS ADPCM WAVE (the channel is
// then stopped). Any load ends the channel's previous sound. Where the host
// says the bytes of music or an effect are on their way, the channel waits
// for them (1): it counts as playing meanwhile, and the sound starts from
// its beginning in the frame they come (sounds_start_arrived).
int load_sound(int channel, const char* name);
// Each frame: starts the sounds whose bytes have come.
void sounds_start_arrived();
// 1 while the channel's sound waits for its bytes.
int sound_waiting(int channel);
// The same from an open resource whose first byte is at the handle's
// position; size is its length in bytes. The handle is not closed.
int load_sound_handle(int channel, ResourceHandle* handle, int32_t size);

// The last load_sound of a channel: how many there have been, and the name
// it was given ("" when it could not name a resource). The captions follow
// the sounds through it.
struct SoundLoad {
    int32_t count;
    char name[8];
};
SoundLoad sound_last_load(int channel);

// The volume index is clamped to 0..10; the channel's factor becomes volume_table[index].
void set_channel_volume(int channel, int index);
// 1 while the channel has data (or waits for it) and a non-zero volume.
int channel_active(int channel);
// 1 while the channel holds a sound that has not ended (or waits for one),
// whatever its volume.
int channel_loaded(int channel);
// Stops channels 0, 1 and 2.
void stop_all_sounds();

// Samples the channel's loaded sound yields from its start to its end
// (one pass; 0 when stopped).
int32_t sound_sample_count(int channel);

// mix_sound and the silent playback of the hosts are in host.h.
constexpr int32_t SILENT_PLAYBACK_MAX_TICKS = 60;

// A whole WAVE image held by the caller, decoded as the mixer plays a sound
// alone at full volume, without a channel's buffer: for tools, which take
// sounds of any length (sound_decoding_start, then sound_decoding_next
// until it gives 0).
struct SoundDecoding {
    const uint8_t* data = nullptr;  // the data payload; null when not playable or ended
    int32_t length = 0;
    int32_t block_align = 0;
    int32_t position = 0;
    int16_t coef1 = 0, coef2 = 0, sample1 = 0, sample2 = 0;
    int32_t delta = 0;
};
// 1 when the image (size bytes, kept by the caller) holds a sound that
// load_sound would play, whatever its size; 0 otherwise.
int sound_decoding_start(SoundDecoding* decoding, const uint8_t* image, int32_t size);
// The next samples of the sound into out: count rounded down to even, fewer
// at its end, then 0.
int32_t sound_decoding_next(SoundDecoding* decoding, int16_t* out, int32_t count);

// Test helper: every channel stopped, at volume 0, all fields zero.
void mixer_reset();
