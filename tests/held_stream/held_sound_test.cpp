// Sounds on a host whose plain files' bytes come in the background: while
// a sound's bytes are on their way the game goes on and the channel counts
// as playing, and the sound starts from its beginning once they come;
// a video's soundtrack is read at once; a caption of a late sound lasts
// from when the sound starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/captions.h"
#include "core/frame_clock.h"
#include "core/host.h"
#include "core/mixer.h"
#include "core/settings.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/test_host.h"

// A plain file in memory whose bytes are there once `arrived` is set.
struct HostFile {
    const std::vector<uint8_t>* bytes;
    bool* arrived;
    int32_t position = 0;
};

namespace {

struct HeldFile {
    std::vector<uint8_t> bytes;
    bool arrived = false;
};
std::map<std::string, HeldFile> files;  // by game path
int reads = 0;                          // reads the host was asked for

}  // namespace

HostFile* host_file_open(const char* path) {
    auto found = files.find(path);
    return found == files.end() ? nullptr : new HostFile{&found->second.bytes, &found->second.arrived};
}
int32_t host_file_read(HostFile* file, void* buffer, int32_t count) {
    ++reads;
    count = std::min(count, int32_t(file->bytes->size()) - file->position);
    std::copy_n(file->bytes->begin() + file->position, count, static_cast<uint8_t*>(buffer));
    file->position += count;
    return count;
}
int host_file_seek(HostFile* file, int32_t offset, int whence) {
    file->position = whence == 0 ? offset : whence == 1 ? file->position + offset : int32_t(file->bytes->size()) + offset;
    return 1;
}
int32_t host_file_tell(HostFile* file) { return file->position; }
int host_file_ready(HostFile* file, int32_t) { return *file->arrived ? 1 : 0; }
void host_file_close(HostFile* file) { delete file; }

// No archive: the sounds are loose files.
StreamHandle* stream_open(const char*) { return nullptr; }
void stream_set_range(StreamHandle*, int32_t, int32_t) {}
int stream_seek(StreamHandle*, int32_t, int) { return 0; }
int32_t stream_tell(StreamHandle*) { return 0; }
int32_t stream_read(StreamHandle*, void*, int32_t, int32_t) { return 0; }
void stream_close(StreamHandle*) {}

namespace {

constexpr int SAMPLES = 4000;

class HeldSound : public ::testing::Test {
protected:
    std::vector<int16_t> expected;  // what the mixer plays of "FIRST" at full volume

    void SetUp() override {
        test_host_reset();
        archive_reset();
        mixer_reset();
        current_language = 0;
        files.clear();
        reads = 0;
        const std::vector<int16_t> signal = test_signal(SAMPLES, 440, 8000);
        add("FIRST", make_wave_from_samples(signal), false);
        add("SECOND", make_wave_from_samples(test_signal(SAMPLES, 1000, 3000)), true);
        expected = adpcm_decode(adpcm_encode(signal, 256), 256);
        for (int channel = 0; channel < SOUND_CHANNELS; ++channel) set_channel_volume(channel, 10);
    }
    void TearDown() override {
        mixer_reset();
        files.clear();
    }
    static void add(const std::string& name, const std::vector<uint8_t>& wave, bool arrived) {
        files["SND\\" + name + ".WAV"] = HeldFile{wave, arrived};
    }
    static void arrive(const std::string& name) { files["SND\\" + name + ".WAV"].arrived = true; }
    static std::vector<int16_t> mix(int count) {
        std::vector<int16_t> out(size_t(count), int16_t(0x5555));
        mix_sound(out.data(), 16, count);
        return out;
    }
    std::vector<int16_t> expected_start(int count) const { return {expected.begin(), expected.begin() + count}; }
};

TEST_F(HeldSound, MusicAndEffectsWaitForTheirBytesAndThenStartFromTheBeginning) {
    for (int channel : {CHANNEL_MUSIC, CHANNEL_EFFECTS}) {
        SCOPED_TRACE(channel == CHANNEL_MUSIC ? "music" : "effects");
        SetUp();
        EXPECT_EQ(load_sound(channel, "FIRST"), 1);
        EXPECT_EQ(reads, 0) << "the game did not wait for the bytes";
        // It counts as playing, so that a script waiting for its end waits on.
        EXPECT_EQ(sound_waiting(channel), 1);
        EXPECT_EQ(channel_loaded(channel), 1);
        EXPECT_EQ(channel_active(channel), 1);
        EXPECT_EQ(mix(256), std::vector<int16_t>(256, 0));
        sounds_start_arrived();
        EXPECT_EQ(sound_waiting(channel), 1) << "the bytes are not there yet";

        arrive("FIRST");
        sounds_start_arrived();
        EXPECT_EQ(sound_waiting(channel), 0);
        EXPECT_GT(reads, 0);
        EXPECT_EQ(mix(512), expected_start(512)) << "the sound starts from its first sample";
    }
}

TEST_F(HeldSound, AVideosSoundtrackIsReadAtOnce) {
    EXPECT_EQ(load_sound(CHANNEL_VIDEO, "FIRST"), 1);
    EXPECT_EQ(sound_waiting(CHANNEL_VIDEO), 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(mix(512), expected_start(512));
}

TEST_F(HeldSound, ALaterLoadOrAStopEndsTheWait) {
    struct Case {
        const char* what;
        void (*after)();
        int loaded;  // channel_loaded once the first sound's bytes have come: the second sound plays on
    };
    // 100 samples are played before the first sound's bytes come: the
    // second sound goes on from there, it does not start again.
    constexpr int PLAYED = 100, NEXT = 64;
    const std::vector<int16_t> second = adpcm_decode(adpcm_encode(test_signal(SAMPLES, 1000, 3000), 256), 256);
    const std::vector<int16_t> second_next(second.begin() + PLAYED, second.begin() + PLAYED + NEXT);
    const Case cases[] = {
        {"all sounds stopped", [] { stop_all_sounds(); }, 0},
        {"another sound loaded", [] { load_sound(CHANNEL_EFFECTS, "SECOND"); }, 1},
        {"the mixer reset", [] { mixer_reset(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        load_sound(CHANNEL_EFFECTS, "FIRST");
        c.after();
        set_channel_volume(CHANNEL_EFFECTS, 10);
        mix(PLAYED);
        arrive("FIRST");
        sounds_start_arrived();
        EXPECT_EQ(sound_waiting(CHANNEL_EFFECTS), 0);
        EXPECT_EQ(channel_loaded(CHANNEL_EFFECTS), c.loaded);
        EXPECT_EQ(mix(NEXT), c.loaded ? second_next : std::vector<int16_t>(NEXT, 0));
    }
}

// At volume 0 a sound never ends in the mixer, so its caption shows for the
// sound's length: for a sound that came late, counted from its start.
TEST_F(HeldSound, AMutedLateSoundsCaptionLastsTheSoundsLengthFromItsStart) {
    const std::string text = "The gulls cry.";
    files["CAP\\FIRST.TXT"] = HeldFile{{text.begin(), text.end()}, true};
    captions_reset();
    game_config.captions_hidden = 0;
    frame_clock_set_elapsed(1);
    set_channel_volume(CHANNEL_EFFECTS, 0);
    load_sound(CHANNEL_EFFECTS, "FIRST");
    for (int tick = 0; tick < 60; ++tick) captions_update();
    EXPECT_EQ(caption_shown(), text) << "the sound still waits for its bytes";

    arrive("FIRST");
    sounds_start_arrived();
    const int32_t length = ticks_of_samples(sound_sample_count(CHANNEL_EFFECTS));
    ASSERT_GT(length, 5);
    for (int32_t tick = 1; tick < length; ++tick) {
        captions_update();
        ASSERT_EQ(caption_shown(), text) << tick << " ticks after the sound started";
    }
    captions_update();
    EXPECT_STREQ(caption_shown(), "") << "the sound's length after its start";
    captions_reset();
}

TEST_F(HeldSound, ASoundThatIsGoneWhenItsBytesComeStopsTheChannel) {
    load_sound(CHANNEL_EFFECTS, "FIRST");
    files.erase("SND\\FIRST.WAV");
    sounds_start_arrived();
    EXPECT_EQ(sound_waiting(CHANNEL_EFFECTS), 0);
    EXPECT_EQ(channel_loaded(CHANNEL_EFFECTS), 0);
}

}  // namespace
