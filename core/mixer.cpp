#include "core/mixer.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "core/byte_reader.h"
#include "core/host.h"

// Under AddressSanitizer the bytes of a channel buffer outside the playing
// data are poisoned, so a decoder read past the data shows at once.
#if defined(__SANITIZE_ADDRESS__)
#define MOLVO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOLVO_ASAN 1
#endif
#endif
#ifdef MOLVO_ASAN
#include <sanitizer/asan_interface.h>
#endif

const int32_t volume_table[VOLUME_LEVELS] = {0, 4, 6, 10, 16, 26, 41, 64, 102, 162, 256};

SoundChannel channels[SOUND_CHANNELS];

namespace {

// The seven standard MS ADPCM predictor coefficient pairs, indexed by a
// block's predictor byte. The list a WAVE's fmt chunk carries is not read.
constexpr int16_t kCoef1[7] = {256, 512, 0, 192, 240, 460, 392};
constexpr int16_t kCoef2[7] = {0, -256, 0, 64, 0, -208, -232};
constexpr int kPredictors = 7;

// Step size adaptation, indexed by the unsigned 4-bit code.
constexpr int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                     768, 614, 512, 409, 307, 230, 230, 230};

// The step size is kept in 32 bits. Within a block it can grow past 32767
// (each code may multiply it by 3); a 16-bit step would wrap to a negative
// value there and turn the rest of the block into noise. It is held below
// the point where 768 x step would overflow, as other MS ADPCM decoders do.
constexpr int32_t kDeltaLimit = INT_MAX / 768;
constexpr int32_t kDeltaMin = 16;

// Sound resources are read in pieces of this size.
constexpr int32_t kReadPiece = 65536;

// The WAVE file images, one static buffer per channel.
uint8_t music_buffer[MUSIC_BUFFER_SIZE];
uint8_t video_sound_buffer[VIDEO_SOUND_BUFFER_SIZE];
uint8_t effects_buffer[EFFECTS_BUFFER_SIZE];

uint8_t* channel_buffer(int channel) {
    switch (channel) {
        case CHANNEL_MUSIC: return music_buffer;
        case CHANNEL_VIDEO: return video_sound_buffer;
        default: return effects_buffer;
    }
}

int32_t mix_accumulator[MIX_MAX_SAMPLES];

// Leaves only [start, start + length) of the channel's buffer readable
// under AddressSanitizer (the whole buffer when length is the capacity).
void guard_buffer(int channel, const uint8_t* start, int32_t length) {
#ifdef MOLVO_ASAN
    uint8_t* buffer = channel_buffer(channel);
    const size_t capacity = size_t(channel_capacity(channel));
    ASAN_UNPOISON_MEMORY_REGION(buffer, capacity);
    if (start == nullptr) start = buffer + capacity;
    ASAN_POISON_MEMORY_REGION(buffer, size_t(start - buffer));
    ASAN_POISON_MEMORY_REGION(start + length, capacity - size_t(start + length - buffer));
#else
    (void)channel;
    (void)start;
    (void)length;
#endif
}

bool valid_channel(int channel) { return channel >= 0 && channel < SOUND_CHANNELS; }

int16_t load_s16(const uint8_t* p) { return int16_t(load_u16le(p)); }

// Holds sound_lock for the life of the object.
struct SoundLock {
    SoundLock() { sound_lock(); }
    ~SoundLock() { sound_unlock(); }
    SoundLock(const SoundLock&) = delete;
    SoundLock& operator=(const SoundLock&) = delete;
};

// Every block of the data must start with a header and a known predictor.
// A final block shorter than block_align plays what it holds; a tail too
// short for a header is never read.
bool blocks_valid(const uint8_t* data, int32_t length, int32_t block_align) {
    for (int32_t start = 0; length - start >= ADPCM_BLOCK_HEADER; start += block_align)
        if (data[start] >= kPredictors) return false;
    return true;
}

// Walks the chunks of the WAVE image in the channel's buffer and, when it
// is a playable mono MS ADPCM sound, starts the channel on its data.
int start_image(int channel, int32_t size) {
    const uint8_t* image = channel_buffer(channel);
    ByteReader reader(image, size_t(size));
    char riff[4] = {}, wave[4] = {};
    reader.read_fourcc(riff);
    reader.skip(4);  // the RIFF length is not trusted
    reader.read_fourcc(wave);
    if (!reader.ok() || std::string_view(riff, 4) != "RIFF" || std::string_view(wave, 4) != "WAVE") return 0;

    bool have_fmt = false;
    int32_t block_align = 0;
    uint64_t offset = 12;
    while (offset + 8 <= uint64_t(size)) {
        reader.seek(size_t(offset));
        char id[4];
        reader.read_fourcc(id);
        uint32_t chunk_size = reader.read_u32le();
        const uint64_t payload = offset + 8;
        std::string_view name(id, 4);
        if (name == "fmt ") {
            // The format tag, the channel count and the block size (payload offset 12).
            if (chunk_size < 14 || !reader.has(14)) return 0;
            ByteReader fmt = reader.take(14);
            uint16_t format_tag = fmt.read_u16le();
            uint16_t channel_count = fmt.read_u16le();
            fmt.skip(8);
            uint16_t align = fmt.read_u16le();
            if (format_tag != 2 || channel_count != 1) return 0;
            block_align = align;
            have_fmt = true;
        } else if (name == "data") {
            // Data before any fmt, blocks too small for their header, data
            // past the bytes loaded, or a block with an unknown predictor.
            if (!have_fmt || block_align < ADPCM_BLOCK_HEADER) return 0;
            if (chunk_size < uint32_t(ADPCM_BLOCK_HEADER) || chunk_size > uint64_t(size) - payload) return 0;
            const uint8_t* data = image + payload;
            const int32_t length = int32_t(chunk_size);
            if (!blocks_valid(data, length, block_align)) return 0;
            SoundChannel& c = channels[channel];
            c.position = 0;
            c.data_length = length;
            c.coef1 = c.coef2 = c.sample1 = c.sample2 = 0;
            c.delta = 0;
            c.block_align = uint16_t(block_align);
            c.data.store(data, std::memory_order_release);  // last: the channel is complete
            return 1;
        }
        offset = payload + chunk_size;  // odd sizes are not padded
    }
    return 0;
}

// Reads the resource into the channel's buffer and starts it; the caller
// has already stopped the channel.
int load_from(int channel, ResourceHandle* handle, int32_t size, bool close_after) {
    if (size < 0 || size > channel_capacity(channel)) {
        if (close_after) resource_close(handle);
        return 0;
    }
    SoundLock lock;
    uint8_t* buffer = channel_buffer(channel);
    guard_buffer(channel, buffer, channel_capacity(channel));
    bool read_all = true;
    for (int32_t done = 0; done < size && read_all;) {
        int32_t piece = std::min(kReadPiece, size - done);
        read_all = resource_read(handle, buffer + done, piece) == 1;
        done += piece;
    }
    if (close_after) resource_close(handle);
    const int started = read_all && start_image(channel, size);
    if (started)
        guard_buffer(channel, channels[channel].data.load(std::memory_order_relaxed), channels[channel].data_length);
    else
        guard_buffer(channel, nullptr, 0);
    return started;
}

// Decodes count samples (count even) of one active channel into acc, each
// scaled by volume. Unity is the common volume 256, where scaling is exact.
template <bool Unity>
void decode_channel(int index, const uint8_t* data, int32_t volume, int32_t* acc, int count) {
    SoundChannel& c = channels[index];
    int32_t position = c.position;
    const int32_t length = c.data_length;
    const int32_t align = c.block_align;
    int32_t coef1 = c.coef1, coef2 = c.coef2;
    int32_t sample1 = c.sample1, sample2 = c.sample2;
    int32_t delta = c.delta;
    auto scale = [volume](int32_t s) { return Unity ? s : (s * volume) >> 8; };

    int produced = 0;
    while (produced < count) {
        const int32_t in_block = position % align;
        if (in_block == 0 || position >= length) {
            if (length - position < ADPCM_BLOCK_HEADER) {
                // The data is used up: music starts again with the first
                // block, the other channels stop and add nothing more.
                if (index != CHANNEL_MUSIC) {
                    c.data.store(nullptr, std::memory_order_release);
                    return;
                }
                position = 0;
            }
            const uint8_t* header = data + position;
            const int predictor = header[0];  // below 7, checked at load
            coef1 = kCoef1[predictor];
            coef2 = kCoef2[predictor];
            delta = load_s16(header + 1);
            sample1 = load_s16(header + 3);
            sample2 = load_s16(header + 5);
            acc[produced] += scale(sample2);
            acc[produced + 1] += scale(sample1);
            produced += 2;
            position += ADPCM_BLOCK_HEADER;
            continue;
        }
        const int32_t block_end = std::min(position - in_block + align, length);
        const int32_t bytes = std::min(block_end - position, int32_t(count - produced) / 2);
        const uint8_t* p = data + position;
        int32_t* out = acc + produced;
        for (int32_t i = 0; i < bytes; ++i) {
            const uint8_t byte = p[i];
            for (int code : {byte >> 4, byte & 15}) {
                const int32_t predictor = (sample1 * coef1 + sample2 * coef2) / 256;
                const int32_t signed_code = code - ((code & 8) << 1);
                int32_t sample = predictor + signed_code * delta;
                // Clipping is rare: a branch keeps it out of the chain from one sample to the next.
                if (uint32_t(sample + 32768) > 65535u) [[unlikely]]
                    sample = sample < 0 ? -32768 : 32767;
                delta = kAdaptation[code] * delta / 256;
                delta = std::clamp(delta, kDeltaMin, kDeltaLimit);
                sample2 = sample1;
                sample1 = sample;
                *out++ += scale(sample);
            }
        }
        produced += 2 * bytes;
        position += bytes;
    }
    c.position = position;
    c.coef1 = int16_t(coef1);
    c.coef2 = int16_t(coef2);
    c.sample1 = int16_t(sample1);
    c.sample2 = int16_t(sample2);
    c.delta = delta;
}

}  // namespace

int load_sound(int channel, const char* name) {
    if (!valid_channel(channel)) return 0;
    channels[channel].data.store(nullptr, std::memory_order_release);
    int32_t size = 0;
    ResourceHandle handle = resource_open(name, RESOURCE_SOUND, &size);
    if (handle.kind == ResourceHandle::NONE) return 0;
    return load_from(channel, &handle, size, true);
}

int load_sound_handle(int channel, ResourceHandle* handle, int32_t size) {
    if (!valid_channel(channel)) return 0;
    channels[channel].data.store(nullptr, std::memory_order_release);
    if (handle == nullptr || handle->kind == ResourceHandle::NONE) return 0;
    return load_from(channel, handle, size, false);
}

void set_channel_volume(int channel, int index) {
    if (!valid_channel(channel)) return;
    channels[channel].volume.store(volume_table[std::clamp(index, 0, VOLUME_LEVELS - 1)],
                                   std::memory_order_relaxed);
}

int channel_active(int channel) {
    if (!valid_channel(channel)) return 0;
    const SoundChannel& c = channels[channel];
    return c.data.load(std::memory_order_acquire) != nullptr && c.volume.load(std::memory_order_relaxed) != 0;
}

void stop_all_sounds() {
    SoundLock lock;
    for (SoundChannel& c : channels) c.data.store(nullptr, std::memory_order_release);
}

void mix_sound(void* out, int bits, int count) {
    if (out == nullptr || (bits != 8 && bits != 16)) return;
    count = std::clamp(count, 0, MIX_MAX_SAMPLES);
    const int steps_samples = count & ~1;  // two samples per decoder step

    SoundLock lock;
    std::fill_n(mix_accumulator, count, 0);
    for (int index = 0; index < SOUND_CHANNELS; ++index) {
        const uint8_t* data = channels[index].data.load(std::memory_order_acquire);
        const int32_t volume = channels[index].volume.load(std::memory_order_relaxed);
        if (data == nullptr || volume == 0) continue;
        if (volume == 256)
            decode_channel<true>(index, data, volume, mix_accumulator, steps_samples);
        else
            decode_channel<false>(index, data, volume, mix_accumulator, steps_samples);
    }

    if (bits == 16) {
        int16_t* samples = static_cast<int16_t*>(out);
        for (int i = 0; i < count; ++i) samples[i] = int16_t(std::clamp(mix_accumulator[i], -32768, 32767));
    } else {
        // The dither term alternates 0, 128, 0, ... from the first sample of each call.
        uint8_t* bytes = static_cast<uint8_t*>(out);
        for (int i = 0; i < count; ++i) {
            const int32_t v = (mix_accumulator[i] + (i & 1) * 128) / 256;
            bytes[i] = uint8_t(std::clamp(v, -128, 127) + 128);
        }
    }
}

void silent_playback_advance(SilentPlayback& playback, int32_t tick) {
    if (!playback.started) {
        playback = SilentPlayback{tick, 0, 1};
        return;
    }
    int64_t ticks = int64_t(tick) - playback.last_tick;
    playback.last_tick = tick;
    if (ticks <= 0) return;
    ticks = std::min<int64_t>(ticks, SILENT_PLAYBACK_MAX_TICKS);
    const int64_t sixtieths = ticks * MIX_RATE + playback.remainder;
    int32_t samples = int32_t(sixtieths / 60);
    playback.remainder = int32_t(sixtieths % 60);
    // mix_sound decodes two samples a step: carry an odd sample to the next call.
    if (samples & 1) {
        --samples;
        playback.remainder += 60;
    }
    static int16_t discarded[MIX_MAX_SAMPLES];
    while (samples > 0) {
        const int count = std::min<int32_t>(samples, MIX_MAX_SAMPLES);
        mix_sound(discarded, 16, count);
        samples -= count;
    }
}

int32_t sound_sample_count(int channel) {
    if (!valid_channel(channel)) return 0;
    SoundLock lock;
    const SoundChannel& c = channels[channel];
    if (c.data.load(std::memory_order_acquire) == nullptr || c.block_align < ADPCM_BLOCK_HEADER) return 0;
    const int32_t per_block = 2 + 2 * (c.block_align - ADPCM_BLOCK_HEADER);
    const int32_t tail = c.data_length % c.block_align;
    int64_t total = int64_t(c.data_length / c.block_align) * per_block;
    if (tail >= ADPCM_BLOCK_HEADER) total += 2 + 2 * (tail - ADPCM_BLOCK_HEADER);
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

void mixer_reset() {
    SoundLock lock;
    for (SoundChannel& c : channels) {
        c.data.store(nullptr, std::memory_order_release);
        c.volume.store(0, std::memory_order_relaxed);
        c.position = 0;
        c.data_length = 0;
        c.coef1 = c.coef2 = c.sample1 = c.sample2 = 0;
        c.delta = 0;
        c.block_align = 0;
    }
    std::fill_n(mix_accumulator, MIX_MAX_SAMPLES, 0);
}
