// The sound mixer: loading WAVE resources into the three channels, refusing
// damaged ones, decoding MS ADPCM while mixing, volumes, looping and
// stopping, and the 16-bit and 8-bit output.
#include "core/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "tests/support/fixtures_archive.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/game_folder_test.h"
#include "tests/support/test_host.h"

namespace {

class MixerTest : public GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        mixer_reset();
    }
    void TearDown() override {
        mixer_reset();
        GameFolderTest::TearDown();
    }

    // Puts a sound resource into the loose layout (SND/<name>.WAV).
    void install(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(write_loose_layout(folder.path(), {FixtureEntry{name, RESOURCE_SOUND, 0, bytes}}));
    }

    // Loads a WAVE image into a channel at the given volume index.
    int load(int channel, const std::vector<uint8_t>& wave, int volume_index = 10) {
        install("SND", wave);
        set_channel_volume(channel, volume_index);
        return load_sound(channel, "SND");
    }

    static std::vector<int16_t> mix16(int count) {
        std::vector<int16_t> out(size_t(count), int16_t(0x5555));
        mix_sound(out.data(), 16, count);
        return out;
    }
    static std::vector<uint8_t> mix8(int count) {
        std::vector<uint8_t> out(size_t(count), uint8_t(0x55));
        mix_sound(out.data(), 8, count);
        return out;
    }
    // Mixes calls of the given sizes, one after another, into one sequence.
    static std::vector<int16_t> mix_in_calls(const std::vector<int>& sizes) {
        std::vector<int16_t> all;
        for (int size : sizes) {
            std::vector<int16_t> part = mix16(size);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
};

std::vector<int16_t> concat(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<int16_t> zeros(size_t count) { return std::vector<int16_t>(count, 0); }

// A WAVE of header-only blocks (block_align 7): each block plays its
// sample2, then its sample1.
std::vector<uint8_t> header_only_wave(const std::vector<std::pair<int16_t, int16_t>>& blocks) {
    std::vector<uint8_t> data;
    for (auto [first, second] : blocks) {
        std::vector<uint8_t> block = adpcm_block(0, 16, second, first);
        data.insert(data.end(), block.begin(), block.end());
    }
    WaveOptions options;
    options.block_align = 7;
    return make_wave(data, options);
}

// A constant signal of value v, n samples long, as header-only blocks.
std::vector<uint8_t> constant_wave(int16_t v, int n) {
    return header_only_wave(std::vector<std::pair<int16_t, int16_t>>(size_t(n / 2), {v, v}));
}

TEST_F(MixerTest, VolumeIndexIsClampedAndMappedThroughTheTable) {
    const std::pair<int, int32_t> cases[] = {{-3, 0}, {0, 0},  {1, 4},    {4, 16},   {5, 26},
                                             {7, 64}, {9, 162}, {10, 256}, {15, 256}, {INT32_MIN, 0}};
    for (auto [index, factor] : cases) {
        set_channel_volume(CHANNEL_VIDEO, index);
        EXPECT_EQ(channels[CHANNEL_VIDEO].volume, factor) << "index " << index;
    }
    set_channel_volume(3, 10);  // no such channel: nothing happens
    set_channel_volume(-1, 10);
    EXPECT_EQ(channel_active(3), 0);
}

TEST_F(MixerTest, DecodesToTheReferenceSamplesForEveryBlockShape) {
    struct Case {
        int block_align;
        bool whole_blocks;
        int32_t samples;
    };
    // Block sizes of ffmpeg, sox and the smallest; final blocks whole and short.
    const Case cases[] = {{256, true, 3000}, {512, true, 2041},  {1024, false, 5000},
                          {2048, true, 4100}, {7, true, 64},     {8, true, 33},
                          {36, false, 301},  {256, false, 1000}, {300, false, 587}};
    for (const Case& c : cases) {
        SCOPED_TRACE("block_align " + std::to_string(c.block_align) + " samples " + std::to_string(c.samples));
        mixer_reset();
        std::vector<uint8_t> data = adpcm_encode(test_signal(c.samples, 523, 11000, 3000), c.block_align,
                                                 c.whole_blocks);
        std::vector<int16_t> expected = adpcm_decode(data, c.block_align);
        WaveOptions options;
        options.block_align = uint16_t(c.block_align);
        ASSERT_EQ(load(CHANNEL_EFFECTS, make_wave(data, options)), 1);
        EXPECT_EQ(sound_sample_count(CHANNEL_EFFECTS), int32_t(expected.size()));

        // Calls of every size, odd splits of blocks included, then past the end.
        std::vector<int16_t> got = mix_in_calls({2, 4, 254, 4096, 1000, 2, 12, 4096, 4096});
        got.resize(expected.size() + 8);
        EXPECT_EQ(got, concat(expected, zeros(8)));
        EXPECT_EQ(channel_active(CHANNEL_EFFECTS), 0);
    }
}

TEST_F(MixerTest, StepSizeThatOutgrowsSixteenBitsKeepsItsMagnitude) {
    // Predictor 2 predicts 0. Code 7 with step 20000 clips to 32767 and
    // raises the step to 47968, beyond a 16-bit value; code 1 then plays
    // +47968 (clipped), code 15 plays -43097 (clipped).
    std::vector<uint8_t> data = adpcm_block(2, 20000, 0, 0, {0x71, 0xF0});
    WaveOptions options;
    options.block_align = uint16_t(data.size());
    ASSERT_EQ(load(CHANNEL_EFFECTS, make_wave(data, options)), 1);
    EXPECT_EQ(mix16(6), (std::vector<int16_t>{0, 0, 32767, 32767, -32768, 0}));
}

// Steps from below the floor of 16 to well above it, each followed by
// codes that shrink the step (adaptation 230/256) and some that grow it:
// the floor holds wherever the codes can take the step under it, and
// nowhere else. Both a predictor without a multiply and one with.
TEST_F(MixerTest, StepsNearTheFloorDecodeToTheReferenceSamples) {
    const std::vector<uint8_t> codes = {0x00, 0x11, 0xDD, 0xF0, 0x0F, 0x23, 0x32, 0xEE, 0x00, 0x00,
                                        0x80, 0x08, 0x00, 0x9D, 0x1F, 0x00, 0x44, 0x00, 0x0C, 0x00};
    std::vector<uint8_t> data;
    for (int step = 10; step <= 60; ++step)
        for (int predictor : {0, 5}) {
            std::vector<uint8_t> block = adpcm_block(predictor, int16_t(step), 300, -200, codes);
            data.insert(data.end(), block.begin(), block.end());
        }
    const int block_align = int(codes.size()) + 7;
    std::vector<int16_t> expected = adpcm_decode(data, block_align);
    WaveOptions options;
    options.block_align = uint16_t(block_align);
    ASSERT_EQ(load(CHANNEL_EFFECTS, make_wave(data, options)), 1);
    std::vector<int16_t> got = mix_in_calls({4096, 4096});
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
}

TEST_F(MixerTest, VolumeScalesEachSampleWithAnArithmeticShift) {
    // (s x volume) >> 8 rounds toward minus infinity.
    const int16_t values[] = {1000, -1000, 1, -1, 32767, -32768};
    struct Case {
        int index;
        int32_t factor;
    };
    for (Case c : {Case{1, 4}, Case{5, 26}, Case{9, 162}, Case{10, 256}}) {
        mixer_reset();
        std::vector<std::pair<int16_t, int16_t>> blocks;
        for (size_t i = 0; i + 1 < std::size(values); i += 2) blocks.push_back({values[i], values[i + 1]});
        ASSERT_EQ(load(CHANNEL_VIDEO, header_only_wave(blocks), c.index), 1);
        std::vector<int16_t> expected;
        for (int16_t v : values) expected.push_back(int16_t((int32_t(v) * c.factor) >> 8));
        EXPECT_EQ(mix16(int(std::size(values))), expected) << "factor " << c.factor;
    }
}

TEST_F(MixerTest, ChannelAtVolumeZeroIsInactiveAndResumesWhereItWas) {
    std::vector<uint8_t> data = adpcm_encode(test_signal(2000, 300, 9000), 256);
    std::vector<int16_t> expected = adpcm_decode(data, 256);
    ASSERT_EQ(load(CHANNEL_EFFECTS, make_wave(data)), 1);

    std::vector<int16_t> first = mix16(100);
    set_channel_volume(CHANNEL_EFFECTS, 0);
    EXPECT_EQ(channel_active(CHANNEL_EFFECTS), 0);
    EXPECT_EQ(mix16(500), zeros(500));
    EXPECT_NE(channels[CHANNEL_EFFECTS].data, nullptr);
    set_channel_volume(CHANNEL_EFFECTS, 10);
    EXPECT_EQ(channel_active(CHANNEL_EFFECTS), 1);
    std::vector<int16_t> rest = mix16(300);
    EXPECT_EQ(concat(first, rest), std::vector<int16_t>(expected.begin(), expected.begin() + 400));

    // A sound loaded at volume 0 waits at its start; loading keeps the volume.
    ASSERT_EQ(load(CHANNEL_EFFECTS, make_wave(data), 0), 1);
    EXPECT_EQ(channels[CHANNEL_EFFECTS].volume, 0);
    EXPECT_EQ(mix16(200), zeros(200));
    set_channel_volume(CHANNEL_EFFECTS, 10);
    EXPECT_EQ(mix16(100), std::vector<int16_t>(expected.begin(), expected.begin() + 100));
}

TEST_F(MixerTest, MusicStartsAgainWithTheFirstBlockInTheSameCall) {
    std::vector<uint8_t> data = adpcm_encode(test_signal(2000, 200, 8000, 500), 256);
    std::vector<int16_t> once = adpcm_decode(data, 256);  // 4 blocks of 500 samples
    ASSERT_EQ(once.size(), 2000u);
    ASSERT_EQ(load(CHANNEL_MUSIC, make_wave(data)), 1);

    std::vector<int16_t> got = mix_in_calls({1990, 4096});
    std::vector<int16_t> expected = concat(concat(once, once), concat(once, once));
    expected.resize(got.size());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(channel_active(CHANNEL_MUSIC), 1);
}

TEST_F(MixerTest, EffectThatEndsInTheMiddleOfACallAddsNothingMore) {
    for (int channel : {CHANNEL_VIDEO, CHANNEL_EFFECTS}) {
        mixer_reset();
        ASSERT_EQ(load(channel, constant_wave(1234, 10)), 1);
        EXPECT_EQ(mix16(16), concat(std::vector<int16_t>(10, 1234), zeros(6))) << "channel " << channel;
        EXPECT_EQ(channel_active(channel), 0);
        EXPECT_EQ(channels[channel].data, nullptr);
        // A stopped channel stays silent.
        EXPECT_EQ(mix16(8), zeros(8));
    }
}

// A host with no sound output consumes the sound at 22050 samples a second
// by the tick, so an effect of 700 samples ends after two ticks, not before.
TEST_F(MixerTest, SilentPlaybackEndsASoundWhenItWouldHaveEnded) {
    ASSERT_EQ(load(CHANNEL_EFFECTS, constant_wave(1000, 700)), 1);
    SilentPlayback playback{};
    silent_playback_advance(playback, 500);  // the first call only sets the clock
    EXPECT_EQ(channel_active(CHANNEL_EFFECTS), 1);
    silent_playback_advance(playback, 501);  // 367.5 samples due: 366 consumed, the rest carried
    EXPECT_EQ(channel_active(CHANNEL_EFFECTS), 1);
    silent_playback_advance(playback, 501);  // no new tick, nothing consumed
    EXPECT_EQ(channel_active(CHANNEL_EFFECTS), 1);
    silent_playback_advance(playback, 502);  // 735 samples in all
    EXPECT_EQ(channel_active(CHANNEL_EFFECTS), 0);

    // A stall of many seconds consumes one second, not the whole gap.
    ASSERT_EQ(load(CHANNEL_EFFECTS, constant_wave(1000, 30000)), 1);
    silent_playback_advance(playback, 502 + 600);
    EXPECT_EQ(channel_active(CHANNEL_EFFECTS), 1);
    silent_playback_advance(playback, 502 + 600 + 30);
    EXPECT_EQ(channel_active(CHANNEL_EFFECTS), 0);
}

TEST_F(MixerTest, HeaderOnlyBlocksYieldTheirTwoSamplesInOrder) {
    ASSERT_EQ(load(CHANNEL_EFFECTS, header_only_wave({{-5, 7}, {300, -300}})), 1);
    EXPECT_EQ(sound_sample_count(CHANNEL_EFFECTS), 4);
    EXPECT_EQ(mix16(6), (std::vector<int16_t>{-5, 7, 300, -300, 0, 0}));
}

TEST_F(MixerTest, ChannelsAreSummedAndClampedInSixteenBitOutput) {
    ASSERT_EQ(load(CHANNEL_MUSIC, header_only_wave({{20000, -20000}, {100, 0}})), 1);
    ASSERT_EQ(load(CHANNEL_VIDEO, header_only_wave({{20000, -20000}, {-300, 5}})), 1);
    ASSERT_EQ(load(CHANNEL_EFFECTS, header_only_wave({{1, -1}, {10, 20}})), 1);
    EXPECT_EQ(mix16(4), (std::vector<int16_t>{32767, -32768, -190, 25}));
}

// Channels with different block sizes, volumes and ends, mixed in calls of
// many sizes: each output sample is the clamped sum of each channel's own
// decoding, scaled, whichever channels start a block or stop within a call.
TEST_F(MixerTest, ChannelsDecodedSideBySideSumTheirOwnDecodings) {
    struct Source {
        int channel, block_align, samples, volume_index, amplitude;
        bool whole_blocks;
    };
    const Source sources[] = {{CHANNEL_MUSIC, 256, 1700, 7, 20000, true},
                              {CHANNEL_VIDEO, 1024, 5003, 10, 16000, false},
                              {CHANNEL_EFFECTS, 36, 2901, 9, 15000, false}};
    const std::vector<int> calls = {2, 366, 368, 4096, 1000, 6, 250, 4096, 4096};
    size_t total = 0;
    for (int call : calls) total += size_t(call);

    std::vector<int32_t> expected(total, 0);
    for (const Source& s : sources) {
        std::vector<uint8_t> data =
            adpcm_encode(test_signal(s.samples, 311 + s.channel * 97, s.amplitude, 4000, uint32_t(s.channel + 5)),
                         s.block_align, s.whole_blocks);
        std::vector<int16_t> once = adpcm_decode(data, s.block_align);
        const int32_t factor = volume_table[s.volume_index];
        for (size_t i = 0; i < total; ++i) {
            const bool loops = s.channel == CHANNEL_MUSIC;
            if (!loops && i >= once.size()) break;
            expected[i] += (int32_t(once[i % once.size()]) * factor) >> 8;
        }
        WaveOptions options;
        options.block_align = uint16_t(s.block_align);
        ASSERT_EQ(load(s.channel, make_wave(data, options), s.volume_index), 1);
    }
    std::vector<int16_t> clamped;
    for (int32_t v : expected) clamped.push_back(int16_t(std::clamp(v, -32768, 32767)));

    EXPECT_EQ(mix_in_calls(calls), clamped);
    EXPECT_EQ(channel_active(CHANNEL_MUSIC), 1);
    EXPECT_EQ(channel_active(CHANNEL_VIDEO), 0);
    EXPECT_EQ(channel_active(CHANNEL_EFFECTS), 0);
}

TEST_F(MixerTest, EightBitOutputDithersAndTruncatesTowardZero) {
    // Silence is 128 everywhere.
    EXPECT_EQ(mix8(10), std::vector<uint8_t>(10, 128));

    struct Case {
        int16_t value;
        uint8_t even, odd;  // output at even and odd positions of a call
    };
    const Case cases[] = {{200, 128, 129},  {0, 128, 128},     {-200, 128, 128}, {-300, 127, 128},
                          {256, 129, 129},  {-256, 127, 128},  {32767, 255, 255}, {-32768, 0, 1},
                          {32639, 255, 255}, {-32640, 1, 1}};
    for (const Case& c : cases) {
        mixer_reset();
        ASSERT_EQ(load(CHANNEL_EFFECTS, constant_wave(c.value, 8)), 1);
        EXPECT_EQ(mix8(6), (std::vector<uint8_t>{c.even, c.odd, c.even, c.odd, c.even, c.odd})) << c.value;
    }

    // Sums beyond 16 bits clamp after the division.
    mixer_reset();
    ASSERT_EQ(load(CHANNEL_MUSIC, constant_wave(30000, 4)), 1);
    ASSERT_EQ(load(CHANNEL_VIDEO, constant_wave(30000, 4)), 1);
    EXPECT_EQ(mix8(2), (std::vector<uint8_t>{255, 255}));
}

TEST_F(MixerTest, DamagedOrUnplayableSoundsAreRefusedAndLeaveTheChannelStopped) {
    std::vector<uint8_t> good = adpcm_encode(test_signal(1500, 440, 9000), 256);
    // A block whose predictor byte is 7, placed as the second of three.
    std::vector<uint8_t> bad_predictor = good;
    bad_predictor[256] = 7;
    // A short final block whose header has predictor 9.
    std::vector<uint8_t> bad_tail = good;
    bad_tail.insert(bad_tail.end(), {9, 16, 0, 0, 0, 0, 0, 0x11});

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        WaveOptions options;
    };
    auto with = [](auto change) {
        WaveOptions options;
        change(options);
        return options;
    };
    const Case cases[] = {
        {"PCM format", good, with([](WaveOptions& o) { o.format_tag = 1; })},
        {"two channels", good, with([](WaveOptions& o) { o.channel_count = 2; })},
        {"not RIFF", good, with([](WaveOptions& o) { o.riff_id = "RIFX"; })},
        {"not WAVE", good, with([](WaveOptions& o) { o.wave_id = "AVI "; })},
        {"no data chunk", good, with([](WaveOptions& o) { o.no_data = true; })},
        {"no fmt chunk", good, with([](WaveOptions& o) { o.no_fmt = true; })},
        {"data before fmt", good, with([](WaveOptions& o) { o.data_before_fmt = true; })},
        {"block size 0", good, with([](WaveOptions& o) { o.block_align = 0; })},
        {"block size 6", good, with([](WaveOptions& o) { o.block_align = 6; })},
        {"fmt without a block size", good, with([](WaveOptions& o) { o.fmt_size = 12; })},
        {"data past the end by one byte", good, with([](WaveOptions& o) { o.data_size_change = 1; })},
        {"data size near 4 GiB", good, with([](WaveOptions& o) { o.data_size_change = 0xFFFFF000; })},
        {"file cut inside the data", good, with([](WaveOptions& o) { o.truncate = 100; })},
        {"data shorter than a block header", {2, 16, 0, 0, 0, 0}, {}},
        {"predictor 7 in a block", bad_predictor, {}},
        {"predictor 9 in a short final block", bad_tail, {}},
        {"chunk that runs past the end before data", good,
         with([](WaveOptions& o) { o.before_data = {'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0xFF}; })},
        {"empty file", {}, with([](WaveOptions& o) { o.truncate = 1u << 20; })},
    };
    for (const Case& c : cases) {
        for (int channel = 0; channel < SOUND_CHANNELS; ++channel) {
            SCOPED_TRACE(std::string(c.what) + ", channel " + std::to_string(channel));
            ASSERT_EQ(load(channel, make_wave(good)), 1);
            EXPECT_EQ(load(channel, make_wave(c.data, c.options)), 0);
            EXPECT_EQ(channels[channel].data, nullptr);
            EXPECT_EQ(channel_active(channel), 0);
            EXPECT_EQ(test_host.lock_depth, 0);
        }
    }
    EXPECT_EQ(mix16(64), zeros(64));

    // A missing resource stops the channel too.
    ASSERT_EQ(load(CHANNEL_EFFECTS, make_wave(good)), 1);
    EXPECT_EQ(load_sound(CHANNEL_EFFECTS, "NOSUCH"), 0);
    EXPECT_EQ(channel_active(CHANNEL_EFFECTS), 0);
    EXPECT_EQ(load_sound(3, "SND"), 0);
    EXPECT_EQ(load_sound(-1, "SND"), 0);
}

TEST_F(MixerTest, TolerableOddities) {
    std::vector<uint8_t> data = adpcm_encode(test_signal(1000, 440, 9000), 256);
    std::vector<int16_t> expected = adpcm_decode(data, 256);
    // A tail too short for a block header is never played.
    std::vector<uint8_t> with_tail = data;
    with_tail.insert(with_tail.end(), {0xEE, 0xEE, 0xEE});
    const std::vector<uint8_t> odd_chunk = make_chunk("LIST", std::vector<uint8_t>{1, 2, 3});

    struct Case {
        const char* what;
        std::vector<uint8_t> wave;
    };
    auto with = [&](auto change) {
        WaveOptions options;
        change(options);
        return make_wave(data, options);
    };
    const Case cases[] = {
        {"odd-sized chunk before data, not padded", with([&](WaveOptions& o) { o.before_data = odd_chunk; })},
        {"chunks after data", with([&](WaveOptions& o) { o.after_data = odd_chunk; })},
        {"PCM-sized fmt chunk", with([](WaveOptions& o) { o.fmt_size = 16; })},
        {"short tail after the last block", make_wave(with_tail)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mixer_reset();
        ASSERT_EQ(load(CHANNEL_EFFECTS, c.wave), 1);
        std::vector<int16_t> got = mix_in_calls({4096});
        got.resize(expected.size());
        EXPECT_EQ(got, expected);
    }
}

TEST_F(MixerTest, SecondFmtChunkOverridesTheFirst) {
    // The fmt chunk nearest before the data gives the block size.
    std::vector<uint8_t> data = adpcm_encode(test_signal(600, 440, 9000), 64);
    WaveOptions options;
    options.block_align = 64;
    WaveOptions other;
    other.block_align = 200;
    std::vector<uint8_t> other_wave = make_wave({}, other);
    std::vector<uint8_t> wave = make_wave(data, options);
    // Put the other fmt chunk first.
    wave.insert(wave.begin() + 12, other_wave.begin() + 12, other_wave.begin() + 12 + 58);
    ASSERT_EQ(load(CHANNEL_EFFECTS, wave), 1);
    EXPECT_EQ(channels[CHANNEL_EFFECTS].block_align, 64);
    std::vector<int16_t> expected = adpcm_decode(data, 64);
    std::vector<int16_t> got = mix16(int(expected.size()));
    EXPECT_EQ(got, expected);
}

TEST_F(MixerTest, ResourceSizeUpToTheChannelBufferIsAccepted) {
    for (int channel = 0; channel < SOUND_CHANNELS; ++channel) {
        const int32_t capacity = channel_capacity(channel);
        SCOPED_TRACE("channel " + std::to_string(channel));
        std::vector<uint8_t> exact = make_wave_of_size(capacity);
        ASSERT_EQ(int32_t(exact.size()), capacity);
        EXPECT_EQ(load(channel, exact), 1);
        EXPECT_EQ(channel_active(channel), 1);
        std::vector<uint8_t> larger = make_wave_of_size(capacity + 1);
        EXPECT_EQ(load(channel, larger), 0);
        EXPECT_EQ(channels[channel].data, nullptr);
    }
    EXPECT_EQ(channel_capacity(CHANNEL_EFFECTS), 262144);
    EXPECT_EQ(channel_capacity(CHANNEL_VIDEO), 2359296);
    EXPECT_EQ(channel_capacity(CHANNEL_MUSIC), 819200);
}

TEST_F(MixerTest, LoadsFromTheArchiveAndFromAnOpenHandle) {
    std::vector<uint8_t> data = adpcm_encode(test_signal(900, 700, 7000), 256);
    std::vector<int16_t> expected = adpcm_decode(data, 256);
    std::vector<uint8_t> wave = make_wave(data);

    // From the archive: the resource starts on its sector, after another one.
    ASSERT_TRUE(write_archive(folder / "GAME1.WAD", {FixtureEntry{"PAD", RESOURCE_SOUND, 0, std::vector<uint8_t>(5000, 7)},
                                                      FixtureEntry{"VOICE", RESOURCE_SOUND, 1, wave}}));
    ASSERT_EQ(archive_open(1), 1);
    set_channel_volume(CHANNEL_EFFECTS, 10);
    ASSERT_EQ(load_sound(CHANNEL_EFFECTS, "VOICE"), 1);
    EXPECT_EQ(test_host.lock_depth, 0);
    std::vector<int16_t> got = mix16(int(expected.size()));
    EXPECT_EQ(got, expected);
    archive_close();

    // From a handle the caller opened and still owns.
    ASSERT_TRUE(write_file(folder / "loose.wav", wave));
    int32_t size = 0;
    ResourceHandle handle = resource_open_path((folder / "loose.wav").c_str(), &size);
    ASSERT_EQ(handle.kind, ResourceHandle::LOOSE);
    ASSERT_EQ(load_sound_handle(CHANNEL_EFFECTS, &handle, size), 1);
    EXPECT_EQ(handle.kind, ResourceHandle::LOOSE);
    EXPECT_EQ(mix16(int(expected.size())), expected);
    resource_close(&handle);

    // A handle that is not open, or a size beyond what the file holds.
    ResourceHandle none;
    EXPECT_EQ(load_sound_handle(CHANNEL_EFFECTS, &none, 100), 0);
    EXPECT_EQ(load_sound_handle(CHANNEL_EFFECTS, nullptr, 100), 0);
    handle = resource_open_path((folder / "loose.wav").c_str(), &size);
    EXPECT_EQ(load_sound_handle(CHANNEL_EFFECTS, &handle, size + 10), 0);
    EXPECT_EQ(load_sound_handle(CHANNEL_EFFECTS, &handle, -1), 0);
    resource_close(&handle);
    EXPECT_EQ(channel_active(CHANNEL_EFFECTS), 0);
    EXPECT_EQ(test_host.lock_depth, 0);
}

TEST_F(MixerTest, StopAllSoundsStopsEveryChannelAndKeepsVolumes) {
    for (int channel = 0; channel < SOUND_CHANNELS; ++channel)
        ASSERT_EQ(load(channel, constant_wave(100, 100), 7), 1);
    stop_all_sounds();
    EXPECT_EQ(test_host.lock_depth, 0);
    for (int channel = 0; channel < SOUND_CHANNELS; ++channel) {
        EXPECT_EQ(channel_active(channel), 0);
        EXPECT_EQ(channels[channel].volume, 64);
    }
    EXPECT_EQ(mix16(32), zeros(32));
}

TEST_F(MixerTest, CallsOutsideTheRulesStayInsideTheBuffers) {
    ASSERT_EQ(load(CHANNEL_MUSIC, constant_wave(1000, 4096)), 1);
    // An odd count leaves its last sample silent; a count above the
    // accumulator is cut to it; nothing is written past the count.
    std::vector<int16_t> odd(8, 0x55);
    mix_sound(odd.data(), 16, 5);
    EXPECT_EQ(odd, (std::vector<int16_t>{1000, 1000, 1000, 1000, 0, 0x55, 0x55, 0x55}));
    std::vector<int16_t> large(MIX_MAX_SAMPLES + 16, 0x55);
    mix_sound(large.data(), 16, MIX_MAX_SAMPLES + 8);
    EXPECT_EQ(large[MIX_MAX_SAMPLES - 1], 1000);
    EXPECT_EQ(large[MIX_MAX_SAMPLES], 0x55);
    std::vector<int16_t> untouched(4, 0x55);
    mix_sound(untouched.data(), 12, 4);
    mix_sound(untouched.data(), 16, -4);
    EXPECT_EQ(untouched, std::vector<int16_t>(4, 0x55));
    EXPECT_EQ(test_host.lock_depth, 0);
}

}  // namespace
