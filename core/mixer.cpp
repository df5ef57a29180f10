#include "core/mixer.h"

#include <algorithm>
#include <climits>
#include <string_view>
#include <type_traits>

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

SoundLoad last_loads[SOUND_CHANNELS];
// The channel's last load waits for its bytes, which the host fetches.
bool waiting[SOUND_CHANNELS];

void note_load(int channel, const char* name) {
    SoundLoad& load = last_loads[channel];
    ++load.count;
    size_t length = name ? std::string_view(name).size() : sizeof load.name;
    load.name[0] = 0;
    if (length < sizeof load.name) std::copy(name, name + length + 1, load.name);
}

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
// From this step on, two codes in a row cannot take the step below
// kDeltaMin: (230 x 21) >> 8 = 18, and (230 x 18) >> 8 = 16.
constexpr int32_t kStepFree = 21;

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

// Where a playable sound's data is: its payload, length and block size.
struct SoundData {
    const uint8_t* data;
    int32_t length;
    int32_t block_align;
};

// Walks the chunks of a WAVE image; true when it is a playable mono MS
// ADPCM sound.
bool find_sound_data(const uint8_t* image, int32_t size, SoundData* found) {
    ByteReader reader(image, size_t(size));
    char riff[4] = {}, wave[4] = {};
    reader.read_fourcc(riff);
    reader.skip(4);  // the RIFF length is not trusted
    reader.read_fourcc(wave);
    if (!reader.ok() || std::string_view(riff, 4) != "RIFF" || std::string_view(wave, 4) != "WAVE") return false;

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
            if (chunk_size < 14 || !reader.has(14)) return false;
            ByteReader fmt = reader.take(14);
            uint16_t format_tag = fmt.read_u16le();
            uint16_t channel_count = fmt.read_u16le();
            fmt.skip(8);
            uint16_t align = fmt.read_u16le();
            if (format_tag != 2 || channel_count != 1) return false;
            block_align = align;
            have_fmt = true;
        } else if (name == "data") {
            // Data before any fmt, blocks too small for their header, data
            // past the bytes loaded, or a block with an unknown predictor.
            if (!have_fmt || block_align < ADPCM_BLOCK_HEADER) return false;
            if (chunk_size < uint32_t(ADPCM_BLOCK_HEADER) || chunk_size > uint64_t(size) - payload) return false;
            *found = SoundData{image + payload, int32_t(chunk_size), block_align};
            return blocks_valid(found->data, found->length, block_align);
        }
        offset = payload + chunk_size;  // odd sizes are not padded
    }
    return false;
}

// Starts the channel on the WAVE image in its buffer when it is playable.
int start_image(int channel, int32_t size) {
    SoundData sound;
    if (!find_sound_data(channel_buffer(channel), size, &sound)) return 0;
    SoundChannel& c = channels[channel];
    c.position = 0;
    c.data_length = sound.length;
    c.coef1 = c.coef2 = c.sample1 = c.sample2 = 0;
    c.delta = 0;
    c.block_align = uint16_t(sound.block_align);
    c.data.store(sound.data, std::memory_order_release);  // last: the channel is complete
    return 1;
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

// The working copy of one channel during a mixing call, kept in locals so
// that stores into the output cannot alias it. predictor is the index of
// the coefficient pair (kPredictors for a pair not in the table).
struct Decoder {
    const uint8_t* data;
    int32_t position, length, align;
    int32_t coef1, coef2, sample1, sample2, delta;
    int32_t volume;
    int index;  // the channel, or -1 for a sound decoded whole (sound_decoding_next)
    int predictor;
    bool ended;
};

int predictor_of(int32_t coef1, int32_t coef2) {
    for (int p = 0; p < kPredictors; ++p)
        if (kCoef1[p] == coef1 && kCoef2[p] == coef2) return p;
    return kPredictors;
}

Decoder decoder_for(int index, const uint8_t* data, int32_t volume) {
    const SoundChannel& c = channels[index];
    return Decoder{data,      c.position, c.data_length, c.block_align, c.coef1, c.coef2, c.sample1,
                   c.sample2, c.delta,    volume,        index,         predictor_of(c.coef1, c.coef2), false};
}

// A decoder's state kept between calls, in a channel or a whole-file decoding.
template <typename State>
void keep_state(const Decoder& d, State& s) {
    s.position = d.position;
    s.coef1 = int16_t(d.coef1);
    s.coef2 = int16_t(d.coef2);
    s.sample1 = int16_t(d.sample1);
    s.sample2 = int16_t(d.sample2);
    s.delta = d.delta;
}

void write_back(const Decoder& d) { keep_state(d, channels[d.index]); }

// Where one channel's samples go: added to the accumulator scaled by the
// volume ((s x volume) >> 8), added at full level, or stored as the 16-bit
// output when the channel is the only one and plays at full level.
struct AddScaled {
    int32_t* out;
    int32_t volume;
    void put(int32_t i, int32_t sample) const { out[i] += (sample * volume) >> 8; }
    AddScaled at(int32_t i) const { return {out + i, volume}; }
};
struct Add {
    int32_t* out;
    void put(int32_t i, int32_t sample) const { out[i] += sample; }
    Add at(int32_t i) const { return {out + i}; }
};
struct Store {
    int16_t* out;
    void put(int32_t i, int32_t sample) const { out[i] = int16_t(sample); }
    Store at(int32_t i) const { return {out + i}; }
};

// bytes bytes of codes inside the current block, high nibble first. The
// predictor is a template argument: with the block's coefficients known
// the compiler shortens the chain from one sample to the next (predictor
// 0, the one ffmpeg's encoder writes, needs no multiply at all).
template <int Predictor, typename Sink>
void decode_bytes(Decoder& d, Sink sink, int32_t bytes) {
    constexpr bool known = Predictor < kPredictors;
    const int32_t coef1 = known ? kCoef1[known ? Predictor : 0] : d.coef1;
    const int32_t coef2 = known ? kCoef2[known ? Predictor : 0] : d.coef2;
    int32_t sample1 = d.sample1, sample2 = d.sample2, delta = d.delta;
    const uint8_t* in = d.data + d.position;
    // One code, as its signed and its unsigned value. Floored, capped:
    // whether the step must be held at kDeltaMin or more, below kDeltaLimit.
    auto decode = [&](int32_t signed_code, uint32_t code, auto floored, auto capped) {
        int32_t sample = (sample1 * coef1 + sample2 * coef2) / 256 + signed_code * delta;
        // Clipping is rare: a branch keeps it out of the chain from one sample to the next.
        if (uint32_t(sample + 32768) > 65535u) [[unlikely]]
            sample = sample < 0 ? -32768 : 32767;
        // The step is at least 16 once adapted, and a header's step below
        // 16 ends below 16 either way: the shift divides as / 256 would.
        delta = (kAdaptation[code] * delta) >> 8;
        if constexpr (decltype(floored)::value) delta = delta < kDeltaMin ? kDeltaMin : delta;
        if constexpr (decltype(capped)::value) delta = delta > kDeltaLimit ? kDeltaLimit : delta;
        sample2 = sample1;
        sample1 = sample;
        return sample;
    };
    for (int32_t i = 0; i < bytes; ++i) {
        const uint8_t byte = in[i];
        const int32_t high = int8_t(byte) >> 4, low = int8_t(byte << 4) >> 4;
        // A code multiplies the step by 3 at most and by 230/256 at least:
        // from kStepFree to a ninth of the limit, the two codes of a byte
        // reach neither the floor nor the limit, and the step's chain from
        // one sample to the next is a multiply and a shift. Below a ninth
        // of the limit the limit is out of reach.
        const std::false_type no;
        const std::true_type yes;
        if (uint32_t(delta - kStepFree) <= uint32_t(kDeltaLimit / 9 - kStepFree)) [[likely]] {
            sink.put(2 * i, decode(high, byte >> 4u, no, no));
            sink.put(2 * i + 1, decode(low, byte & 15u, no, no));
        } else if (delta <= kDeltaLimit / 9) {
            sink.put(2 * i, decode(high, byte >> 4u, yes, no));
            sink.put(2 * i + 1, decode(low, byte & 15u, yes, no));
        } else {
            sink.put(2 * i, decode(high, byte >> 4u, yes, yes));
            sink.put(2 * i + 1, decode(low, byte & 15u, yes, yes));
        }
    }
    d.sample1 = sample1;
    d.sample2 = sample2;
    d.delta = delta;
    d.position += bytes;
}

template <typename Sink>
void decode_bytes(Decoder& d, Sink sink, int32_t bytes) {
    switch (d.predictor) {
        case 0: decode_bytes<0>(d, sink, bytes); break;
        case 1: decode_bytes<1>(d, sink, bytes); break;
        case 2: decode_bytes<2>(d, sink, bytes); break;
        case 3: decode_bytes<3>(d, sink, bytes); break;
        case 4: decode_bytes<4>(d, sink, bytes); break;
        case 5: decode_bytes<5>(d, sink, bytes); break;
        case 6: decode_bytes<6>(d, sink, bytes); break;
        default: decode_bytes<kPredictors>(d, sink, bytes); break;
    }
}

bool at_block_start(const Decoder& d) { return d.position % d.align == 0 || d.position >= d.length; }

// Starts the block at the channel's position: its predictor, step and two
// samples, which it yields sample2 first. False when the data is used up
// and the sound ends (its channel stops); music starts again with the
// first block.
bool start_block(Decoder& d, int32_t& first, int32_t& second) {
    if (d.length - d.position < ADPCM_BLOCK_HEADER) {
        if (d.index != CHANNEL_MUSIC) {
            if (d.index >= 0) channels[d.index].data.store(nullptr, std::memory_order_release);
            d.ended = true;
            return false;
        }
        d.position = 0;
    }
    const uint8_t* header = d.data + d.position;
    d.predictor = header[0];  // below 7, checked at load
    d.coef1 = kCoef1[d.predictor];
    d.coef2 = kCoef2[d.predictor];
    d.delta = load_s16(header + 1);
    d.sample1 = load_s16(header + 3);
    d.sample2 = load_s16(header + 5);
    first = d.sample2;
    second = d.sample1;
    d.position += ADPCM_BLOCK_HEADER;
    return true;
}

// Decodes samples samples (even) of one active channel into the sink, a
// block's header or a run of code bytes up to the block's end at a time.
// Returns the samples produced; a channel that stops produces no more,
// and its fields are not written back.
template <typename Sink>
int32_t decode_channel(Decoder& d, Sink sink, int32_t samples) {
    int32_t produced = 0;
    while (produced < samples) {
        if (at_block_start(d)) {
            int32_t first, second;
            if (!start_block(d, first, second)) return produced;
            sink.put(produced, first);
            sink.put(produced + 1, second);
            produced += 2;
            continue;
        }
        const int32_t block_end = std::min(d.position - d.position % d.align + d.align, d.length);
        const int32_t run = std::min(block_end - d.position, (samples - produced) / 2);
        decode_bytes(d, sink.at(produced), run);
        produced += 2 * run;
    }
    if (d.index >= 0) write_back(d);
    return produced;
}

// Music and effects may start late, when the host says their bytes are on
// their way; a video's soundtrack starts with its first frame.
bool bytes_on_their_way(int channel, ResourceHandle* handle, int32_t size) {
    return channel != CHANNEL_VIDEO && size >= 0 && size <= channel_capacity(channel) &&
           !resource_ready(handle, size);
}

// Starts the sound name in the channel, or leaves the channel waiting (1)
// while its bytes are on their way.
int start_or_wait(int channel, const char* name) {
    waiting[channel] = false;
    int32_t size = 0;
    ResourceHandle handle = resource_open(name, RESOURCE_SOUND, &size);
    if (handle.kind == ResourceHandle::NONE) return 0;
    if (bytes_on_their_way(channel, &handle, size)) {
        resource_close(&handle);
        waiting[channel] = true;
        return 1;
    }
    return load_from(channel, &handle, size, true);
}

}  // namespace

int load_sound(int channel, const char* name) {
    if (!valid_channel(channel)) return 0;
    channels[channel].data.store(nullptr, std::memory_order_release);
    note_load(channel, name);
    return start_or_wait(channel, name);
}

void sounds_start_arrived() {
    for (int channel = 0; channel < SOUND_CHANNELS; ++channel)
        if (waiting[channel]) start_or_wait(channel, last_loads[channel].name);
}

int sound_waiting(int channel) { return valid_channel(channel) && waiting[channel]; }

int load_sound_handle(int channel, ResourceHandle* handle, int32_t size) {
    if (!valid_channel(channel)) return 0;
    channels[channel].data.store(nullptr, std::memory_order_release);
    waiting[channel] = false;
    if (handle == nullptr || handle->kind == ResourceHandle::NONE) return 0;
    return load_from(channel, handle, size, false);
}

SoundLoad sound_last_load(int channel) { return valid_channel(channel) ? last_loads[channel] : SoundLoad{}; }

void set_channel_volume(int channel, int index) {
    if (!valid_channel(channel)) return;
    channels[channel].volume.store(volume_table[std::clamp(index, 0, VOLUME_LEVELS - 1)],
                                   std::memory_order_relaxed);
}

int channel_active(int channel) {
    if (!channel_loaded(channel)) return 0;
    return channels[channel].volume.load(std::memory_order_relaxed) != 0;
}

int channel_loaded(int channel) {
    return valid_channel(channel) && (waiting[channel] || channels[channel].data.load(std::memory_order_acquire) != nullptr);
}

void stop_all_sounds() {
    SoundLock lock;
    for (SoundChannel& c : channels) c.data.store(nullptr, std::memory_order_release);
    std::fill_n(waiting, SOUND_CHANNELS, false);
}

void mix_sound(void* out, int bits, int count) {
    if (out == nullptr || (bits != 8 && bits != 16)) return;
    count = std::clamp(count, 0, MIX_MAX_SAMPLES);
    const int steps_samples = count & ~1;  // two samples per decoder step

    SoundLock lock;
    Decoder active[SOUND_CHANNELS];
    int playing = 0;
    for (int index = 0; index < SOUND_CHANNELS; ++index) {
        const uint8_t* data = channels[index].data.load(std::memory_order_acquire);
        const int32_t volume = channels[index].volume.load(std::memory_order_relaxed);
        if (data != nullptr && volume != 0) active[playing++] = decoder_for(index, data, volume);
    }

    // One channel at full level is its own 16-bit output.
    if (bits == 16 && playing == 1 && active[0].volume == 256) {
        int16_t* samples = static_cast<int16_t*>(out);
        const int32_t produced = decode_channel(active[0], Store{samples}, steps_samples);
        std::fill(samples + produced, samples + count, int16_t(0));
        return;
    }

    std::fill_n(mix_accumulator, count, 0);
    for (int k = 0; k < playing; ++k) {
        if (active[k].volume == 256)
            decode_channel(active[k], Add{mix_accumulator}, steps_samples);
        else
            decode_channel(active[k], AddScaled{mix_accumulator, active[k].volume}, steps_samples);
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

int sound_decoding_start(SoundDecoding* decoding, const uint8_t* image, int32_t size) {
    *decoding = SoundDecoding{};
    SoundData sound;
    if (image == nullptr || size < 0 || !find_sound_data(image, size, &sound)) return 0;
    decoding->data = sound.data;
    decoding->length = sound.length;
    decoding->block_align = sound.block_align;
    return 1;
}

int32_t sound_decoding_next(SoundDecoding* decoding, int16_t* out, int32_t count) {
    if (decoding->data == nullptr || out == nullptr || count < 2) return 0;
    SoundDecoding& s = *decoding;
    Decoder d{s.data,  s.position, s.length, s.block_align, s.coef1, s.coef2, s.sample1, s.sample2,
              s.delta, 256,        -1,       predictor_of(s.coef1, s.coef2), false};
    const int32_t produced = decode_channel(d, Store{out}, count & ~1);
    if (d.ended)
        s.data = nullptr;
    else
        keep_state(d, s);
    return produced;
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
    std::fill_n(last_loads, SOUND_CHANNELS, SoundLoad{});
    std::fill_n(waiting, SOUND_CHANNELS, false);
}
