// MS ADPCM WAVE files made by other programs (ffmpeg's encoder at several
// block sizes, sox's at the block sizes it picks for several rates) played
// through the mixer alone on channel 2 at unity volume must give exactly
// the samples ffmpeg's decoder gives for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mixer.h"
#include "posix/posix_host.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/programs.h"
#include "tests/support/test_host.h"

namespace {

// ffmpeg's decoding of a WAVE file: signed 16-bit samples at the file's own rate.
std::vector<int16_t> ffmpeg_decode(const std::string& wave, const std::string& raw) {
    if (!ran({"ffmpeg", "-v", "error", "-y", "-i", wave, "-f", "s16le", "-acodec", "pcm_s16le", raw})) return {};
    std::vector<uint8_t> bytes = read_file(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

// What the mixer plays for the file alone on channel 2 at volume 10, in
// calls of 2048 samples, up to and including the call in which it stops.
// Returns false when it does not load or does not stop.
bool mixer_play(const std::string& wave, std::vector<int16_t>* out) {
    mixer_reset();
    set_channel_volume(CHANNEL_EFFECTS, 10);
    int32_t size = 0;
    ResourceHandle handle = resource_open_path(wave.c_str(), &size);
    if (handle.kind == ResourceHandle::NONE) return false;
    int loaded = load_sound_handle(CHANNEL_EFFECTS, &handle, size);
    resource_close(&handle);
    if (!loaded) return false;
    out->clear();
    for (int call = 0; call < 10000; ++call) {
        std::vector<int16_t> part(2048);
        mix_sound(part.data(), 16, 2048);
        out->insert(out->end(), part.begin(), part.end());
        if (!channel_active(CHANNEL_EFFECTS)) return true;
    }
    return false;
}

class MixerOracleTest : public ::testing::Test {
protected:
    TempFolder folder;
    void SetUp() override {
        test_host_reset();
        mixer_reset();
        posix_set_game_folder(folder.path().c_str());
        if (!program_available("ffmpeg") || !program_available("sox")) GTEST_SKIP() << "ffmpeg and sox are needed";
    }
    void TearDown() override {
        mixer_reset();
        posix_set_game_folder("");
    }

    // Plays the file through the mixer and compares with ffmpeg's decoder.
    void expect_same_as_ffmpeg(const std::string& wave) {
        SCOPED_TRACE(wave);
        std::vector<int16_t> theirs = ffmpeg_decode(wave, wave + ".raw");
        ASSERT_FALSE(theirs.empty());
        std::vector<int16_t> ours;
        ASSERT_TRUE(mixer_play(wave, &ours));
        ASSERT_GE(ours.size(), theirs.size());
        std::vector<int16_t> played(ours.begin(), ours.begin() + long(theirs.size()));
        std::vector<int16_t> after(ours.begin() + long(theirs.size()), ours.end());
        EXPECT_EQ(played, theirs);
        EXPECT_EQ(after, std::vector<int16_t>(after.size(), 0));
        EXPECT_LT(after.size(), 2048u);  // it stopped in the call that ran out of data
    }
};

// Sources rendered by ffmpeg: a tone, full-scale white noise (large steps),
// a clipped square wave (sudden jumps) and a quiet sweep (small steps).
const std::pair<const char*, const char*> kSources[] = {
    {"tone", "sine=frequency=440:sample_rate=22050:duration=1.3"},
    {"noise", "anoisesrc=colour=white:amplitude=1:sample_rate=22050:duration=0.9"},
    {"square", "aevalsrc='if(lt(mod(t*97\\,1)\\,0.5)\\,1\\,-1)':s=22050:d=0.7"},
    {"sweep", "aevalsrc='0.02*sin(2*PI*(100+2000*t)*t)':s=22050:d=1.1"},
};

TEST_F(MixerOracleTest, FilesEncodedByFfmpegDecodeLikeFfmpeg) {
    for (auto [name, source] : kSources) {
        std::string pcm = folder / (std::string(name) + ".wav");
        ASSERT_TRUE(ran({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-ac", "1", "-c:a", "pcm_s16le", pcm}));
        for (int block_size : {32, 256, 1024, 4096}) {
            std::string wave = folder / (std::string(name) + "-ffmpeg-" + std::to_string(block_size) + ".wav");
            ASSERT_TRUE(ran({"ffmpeg", "-v", "error", "-y", "-i", pcm, "-c:a", "adpcm_ms", "-block_size",
                             std::to_string(block_size), wave}));
            expect_same_as_ffmpeg(wave);
        }
    }
}

TEST_F(MixerOracleTest, FilesEncodedBySoxDecodeLikeFfmpeg) {
    // sox picks the block size from the rate: 256 bytes at 11025 Hz, 512 at
    // 22050, 1024 at 44100 (the mixer does not read the rate).
    for (auto [name, source] : kSources) {
        std::string pcm = folder / (std::string(name) + ".wav");
        ASSERT_TRUE(ran({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-ac", "1", "-c:a", "pcm_s16le", pcm}));
        for (int rate : {11025, 22050, 44100}) {
            std::string wave = folder / (std::string(name) + "-sox-" + std::to_string(rate) + ".wav");
            ASSERT_TRUE(ran({"sox", "-V1", pcm, "-r", std::to_string(rate), "-e", "ms-adpcm", wave}));
            expect_same_as_ffmpeg(wave);
        }
    }
}

TEST_F(MixerOracleTest, HandMadeBlocksDecodeLikeFfmpeg) {
    // Blocks no encoder makes: a step that grows past 16 bits inside the
    // block, a negative step in the header, every predictor, extreme samples.
    std::vector<uint8_t> data;
    auto add = [&data](std::vector<uint8_t> block) {
        block.resize(64, 0x77);
        data.insert(data.end(), block.begin(), block.end());
    };
    add(adpcm_block(2, 20000, 0, 0, {0x71, 0xF0, 0x78, 0x87}));
    add(adpcm_block(0, 32767, 32767, -32768, {0x77, 0x77, 0x88, 0x88}));
    add(adpcm_block(1, -300, 1000, -1000, {0x12, 0x34, 0x9A}));
    for (int predictor = 0; predictor < 7; ++predictor)
        add(adpcm_block(predictor, 500, int16_t(-20000 + 5000 * predictor), 12345, {0x1F, 0xE2, 0x3D, 0xC4}));
    WaveOptions options;
    options.block_align = 64;
    std::string wave = folder / "hand-made.wav";
    ASSERT_TRUE(write_file(wave, make_wave(data, options)));
    expect_same_as_ffmpeg(wave);
}

}  // namespace
