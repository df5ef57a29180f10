// molvo-tool decode (pictures, sounds and videos through the game's own
// loaders) and the import commands (checked by decoding what they wrote).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "core/mixer.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/fixtures_video.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/programs.h"
#include "tests/tools/tool_run.h"

namespace {

// Reads little-endian 16-bit values, the form of decode's raw output: the bytes 00 F8 give 0xF800.
// An odd last byte would be dropped, so tests compare the number of values as well.
std::vector<uint16_t> words(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); i++) out[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

// Each byte is widened before the shift; a byte of 0x80 or more shifted by 24 as a plain int would
// run into the sign bit. The caller must make sure that four bytes follow the offset.
uint32_t u32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

TEST(ToolDecode, PictureAsTheGameLoadsIt) {
    // Red, green, blue, magenta, black and white in RGB565. Three pixels take 6 bytes and a BMP
    // row is padded to 8, so the odd width also shows that no padding gets into the output.
    std::vector<uint16_t> pixels = {0xF800, 0x07E0, 0x001F, 0xF81F, 0x0000, 0xFFFF};
    BmpOptions options;
    options.gap = 12;  // colour masks between the header and the pixels
    TempFolder dir;
    ASSERT_TRUE(write_file(dir / "P.BMP", make_bmp16(3, 2, pixels, options)));
    ToolRun r = run_tool({"decode", dir / "P.BMP", dir / "p.raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3x2\n");
    // The values must come back bit for bit and in reading order, the magenta 0xF81F included.
    EXPECT_EQ(words(read_file(dir / "p.raw")), pixels);
}

TEST(ToolDecode, SoundAsTheMixerPlaysItAlone) {
    std::vector<int16_t> samples = test_signal(3000, 440, 12000, 300);
    WaveOptions options;
    options.block_align = 256;
    std::vector<uint8_t> adpcm = adpcm_encode(samples, 256);
    // ADPCM loses detail, so the output cannot be compared with the original samples. The
    // reference is the support decoder's reading of the same bytes, with the same block size of
    // 256 that the header states.
    std::vector<int16_t> expected = adpcm_decode(adpcm, 256);
    TempFolder dir;
    ASSERT_TRUE(write_file(dir / "S.WAV", make_wave(adpcm, options)));
    ToolRun r = run_tool({"decode", dir / "S.WAV", dir / "s.raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(expected.size()) + "\n");
    std::vector<uint16_t> got = words(read_file(dir / "s.raw"));
    ASSERT_EQ(got.size(), expected.size());
    // The raw values were read as unsigned and have to be turned back into signed samples: 0xFFFF
    // stands for -1.
    for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(int16_t(got[i]), expected[i]) << "sample " << i;
}

// Ten minutes of sound, 6.6 MB of ADPCM data: more than any channel's
// buffer holds, and decoded whole all the same, as the mixer decodes it.
TEST(ToolDecode, SoundLongerThanTheChannelBuffersDecodesWhole) {
    const int block_align = 1024;
    // One second is encoded and its bytes are repeated 600 times. How the seams sound does not
    // matter, as the tool and the reference decoder are given the same stream.
    const std::vector<uint8_t> one_second = adpcm_encode(test_signal(22050, 440, 12000, 300), block_align);
    std::vector<uint8_t> adpcm;
    for (int second = 0; second < 600; second++) adpcm.insert(adpcm.end(), one_second.begin(), one_second.end());
    // Guards the point of the test: if the video sound buffer ever grew past this data, the test
    // would fail here and not quietly prove less.
    ASSERT_GT(adpcm.size(), size_t(VIDEO_SOUND_BUFFER_SIZE));
    const std::vector<int16_t> expected = adpcm_decode(adpcm, block_align);
    WaveOptions options;
    options.block_align = uint16_t(block_align);
    TempFolder dir;
    ASSERT_TRUE(write_file(dir / "LONG.WAV", make_wave(adpcm, options)));
    ToolRun r = run_tool({"decode", dir / "LONG.WAV", dir / "long.raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(expected.size()) + "\n");
    const std::vector<uint16_t> got = words(read_file(dir / "long.raw"));
    ASSERT_EQ(got.size(), expected.size());
    // This form of std::equal reads as many values from the reference as there are in the output,
    // so the sizes must have been asserted equal first. One check for the whole also avoids a
    // failure message for every sample.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin(),
                           [](uint16_t ours, int16_t reference) { return int16_t(ours) == reference; }));
}

TEST(ToolDecode, VideoFramesAsThePlayerPaintsThem) {
    TempFolder dir;
    AviOptions options;
    // Junk and audio chunks lie among the frames and must be passed over; the count printed is
    // still 3.
    options.junk_between_frames = true;
    options.audio_chunks = true;
    ASSERT_TRUE(write_file(dir / "V.AVI", solid_avi(3, options, 2)));
    ToolRun r = run_tool({"decode", dir / "V.AVI", dir / "v.raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3\n");
    std::vector<uint16_t> got = words(read_file(dir / "v.raw"));
    ASSERT_EQ(got.size(), size_t(3) * 576 * 324);
    // Every 997th pixel is enough for frames of one colour: 188 of the 186624 in each frame. Since
    // 997 is not a multiple of the width 576, the samples wander over the columns and do not stay
    // in one.
    for (int frame = 0; frame < 3; frame++)
        for (size_t i = 0; i < size_t(576) * 324; i += 997)
            ASSERT_EQ(got[size_t(frame) * 576 * 324 + i], solid_colour(frame)) << "frame " << frame << " pixel " << i;
}

TEST(ToolDecode, RefusesWhatTheGameCannotDecodeWithOneLine) {
    BmpOptions deep;
    deep.bits_per_pixel = 24;
    BmpOptions cut;
    cut.truncate = 5;
    WaveOptions stereo;
    stereo.channel_count = 2;
    // MS ADPCM has seven standard predictors, numbered 0 to 6, so 7 is the first number out of
    // range. The block size below is set to the length of this block, which leaves the predictor
    // as the only fault.
    std::vector<uint8_t> bad_predictor = adpcm_block(7, 16, 0, 0, {0x11, 0x22});
    WaveOptions seven;
    seven.block_align = uint16_t(bad_predictor.size());
    AviOptions truncated;
    truncated.truncate = 2000;
    truncated.index = false;
    std::string text = "hello, not media";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"24-bit picture", make_bmp16(4, 4, std::vector<uint16_t>(16, 1), deep)},
        {"cut picture", make_bmp16(4, 4, std::vector<uint16_t>(16, 1), cut)},
        {"stereo sound", make_wave_from_samples(test_signal(600, 300, 1000), stereo)},
        {"predictor 7", make_wave(bad_predictor, seven)},
        {"cut video", solid_avi(4, truncated)},
    };
    TempFolder dir;
    // The input is called "in" with no extension, so its name gives decode no hint of the type.
    // The cases share one folder, so an output left behind by one would also fail those after it.
    for (const auto& c : cases) {
        ASSERT_TRUE(write_file(dir / "in", c.bytes));
        ToolRun r = run_tool({"decode", dir / "in", dir / "out.raw"});
        EXPECT_EQ(r.status, 1) << c.what;
        // One newline in the error text means one line: a refusal must be neither silent nor
        // followed by further complaints.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(dir / "in"), std::string::npos) << r.err;
        // A refused input must leave no output file, not even one with the part decoded before the
        // fault.
        EXPECT_FALSE(file_exists(dir / "out.raw")) << c.what;
        EXPECT_TRUE(r.out.empty()) << c.what;
    }
}

// All three programs are asked for together, so a test may skip for want of one it does not use
// itself. GTEST_SKIP returns from the test, so the check has to come before any converter is run.
bool converters_present() { return program_available("ffmpeg") && program_available("ffprobe") && program_available("sox"); }

// A PAM picture (ffmpeg reads it) of RGBA pixels.
std::vector<uint8_t> pam(int w, int h, const std::vector<uint8_t>& rgba) {
    // The text header is followed directly by raw bytes, four for each pixel, so the caller must
    // pass w * h * 4 of them: 32 for the 4 by 2 picture below.
    std::string head = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                       "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), rgba.begin(), rgba.end());
    return out;
}

TEST(ToolImport, PictureBecomesAKeyedRgb565Bmp) {
    if (!converters_present()) GTEST_SKIP() << "ffmpeg, ffprobe or sox is not installed";
    TempFolder dir;
    // The alpha values 0, 50, 200 and 255 try both sides of the keying: the pixels with 0 and 50
    // must become the key colour, and those with 200 and 255 must keep their own.
    std::vector<uint8_t> rgba = {
        255, 0, 0, 255,   0, 255, 0, 255,     0, 0, 255, 255,   9, 9, 9, 0,
        255, 255, 255, 255, 0, 0, 0, 255,   128, 128, 128, 200, 255, 255, 255, 50,
    };
    ASSERT_TRUE(write_file(dir / "in.pam", pam(4, 2, rgba)));
    // A name a shell or a converter would misread.
    std::string tricky = dir / "-x; touch PWNED $(touch PWNED2) %d.png";
    // The PNG is made under a plain name and then copied as bytes to the tricky one, so only the
    // tool under test has to cope with that name.
    ASSERT_TRUE(ran({"ffmpeg", "-loglevel", "error", "-i", dir / "in.pam", "-pix_fmt", "rgba",
                                dir / "in.png"}));
    ASSERT_TRUE(write_file(tricky, read_file(dir / "in.png")));
    ToolRun r = run_tool({"import-image", tricky, dir / "OUT.BMP"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A command run by a shell would leave its file in the working directory, so that is searched
    // as well as the test's folder.
    EXPECT_FALSE(file_exists("PWNED") || file_exists("PWNED2") || file_exists(dir / "PWNED"));
    ToolRun d = run_tool({"decode", dir / "OUT.BMP", dir / "out.raw"});
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out, "4x2\n");
    // 0xF81F is the key, in fourth and last place. The grey 128 scales to 16 of 31 for red and
    // blue and 32 of 63 for green, which gives 0x8000 + 0x0400 + 0x0010 = 0x8410; its alpha of 200
    // does not darken it.
    std::vector<uint16_t> expected = {0xF800, 0x07E0, 0x001F, 0xF81F, 0xFFFF, 0x0000, 0x8410, 0xF81F};
    EXPECT_EQ(words(read_file(dir / "out.raw")), expected);
    // The offsets count from the start of the file: the file header takes 14 bytes and the info
    // header 40, so the colour masks begin at byte 54.
    std::vector<uint8_t> bmp = read_file(dir / "OUT.BMP");
    EXPECT_EQ(bmp[28], 16);           // bits per pixel
    EXPECT_EQ(u32(bmp, 30), 3u);      // bit fields
    EXPECT_EQ(u32(bmp, 54), 0xF800u); // red mask

    // The picture is 4 by 2 and the size asked for has other proportions, so the result must have
    // exactly the size given and not the nearest one that keeps the shape.
    ToolRun scaled = run_tool({"import-image", "--size", "8x6", dir / "in.pam", dir / "BIG.BMP"});
    ASSERT_EQ(scaled.status, 0) << scaled.err;
    EXPECT_EQ(run_tool({"decode", dir / "BIG.BMP", dir / "big.raw"}).out, "8x6\n");
    EXPECT_EQ(run_tool({"import-image", "--size", "8by6", dir / "in.pam", dir / "X.BMP"}).status, 2);
}

TEST(ToolImport, SoundBecomesMono22050MsAdpcm) {
    if (!converters_present()) GTEST_SKIP() << "ffmpeg, ffprobe or sox is not installed";
    TempFolder dir;
    // The source is stereo at 44100 Hz, so the import has to change both the channels and the rate
    // to reach what the checks below ask for.
    ASSERT_TRUE(ran({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                                "sine=frequency=500:sample_rate=44100:duration=0.5", "-ac", "2",
                                dir / "in.flac"}));
    ToolRun r = run_tool({"import-sound", dir / "in.flac", dir / "OUT.WAV"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint8_t> wav = read_file(dir / "OUT.WAV");
    ASSERT_GT(wav.size(), 40u);
    EXPECT_EQ(std::string(wav.begin() + 12, wav.begin() + 16), "fmt ");
    EXPECT_EQ(wav[20] | wav[21] << 8, 2);   // MS ADPCM
    EXPECT_EQ(wav[22] | wav[23] << 8, 1);   // mono
    EXPECT_EQ(u32(wav, 24), 22050u);
    ToolRun d = run_tool({"decode", dir / "OUT.WAV", dir / "out.raw"});
    ASSERT_EQ(d.status, 0) << d.err;
    // Half a second at 22050 Hz is 11025 samples. The import may add some to fill the last block
    // but may not lose any.
    long samples = std::stol(d.out);
    EXPECT_GE(samples, 11025);
    EXPECT_LT(samples, 11025 + 2100);  // at most a block of padding
    // The same input gives the same bytes, so content builds repeat exactly.
    ASSERT_EQ(run_tool({"import-sound", dir / "in.flac", dir / "AGAIN.WAV"}).status, 0);
    EXPECT_EQ(read_file(dir / "AGAIN.WAV"), wav);
    // An input that does not exist is a failure of the work, status 1, not of the command line,
    // and it leaves no output.
    EXPECT_EQ(run_tool({"import-sound", dir / "nothing.flac", dir / "X.WAV"}).status, 1);
    EXPECT_FALSE(file_exists(dir / "X.WAV"));
}

TEST(ToolImport, VideoBecomesCinepakWithItsSoundtrackInTheLayout) {
    if (!converters_present()) GTEST_SKIP() << "ffmpeg, ffprobe or sox is not installed";
    TempFolder dir;
    // The source has 15 frames, 0.6 s at 25 a second, and a size that is not the game's, so both
    // the frame rate and the picture have to be converted.
    ASSERT_TRUE(ran({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                                "testsrc=size=320x240:rate=25:duration=0.6", "-f", "lavfi", "-i",
                                "sine=duration=0.6", "-shortest", "-c:v", "mpeg4", "-c:a", "pcm_s16le",
                                dir / "in.avi"}));
    // The sound folder next to FMV is where the import is expected to put the soundtrack:
    // FMV/CLIP.AVI brings SND/CLIP.WAV with it.
    ASSERT_TRUE(make_folders(dir / "game/FMV") && make_folders(dir / "game/SND"));
    ToolRun r = run_tool({"import-video", dir / "in.avi", dir / "game/FMV/CLIP.AVI"});
    ASSERT_EQ(r.status, 0) << r.err;
    ToolRun d = run_tool({"decode", dir / "game/FMV/CLIP.AVI", dir / "v.raw"});
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out, "9\n");  // 0.6 s at 15 frames a second
    std::vector<uint8_t> avi = read_file(dir / "game/FMV/CLIP.AVI");
    // The whole file is searched as text for the codec and stream tags, which saves the test from
    // parsing the AVI structure.
    std::string all(avi.begin(), avi.end());
    EXPECT_NE(all.find("cvid"), std::string::npos);
    EXPECT_EQ(all.find("auds"), std::string::npos);  // no sound stream
    std::vector<uint8_t> wav = read_file(dir / "game/SND/CLIP.WAV");
    ASSERT_GT(wav.size(), 40u);
    EXPECT_EQ(wav[20] | wav[21] << 8, 2);
    EXPECT_EQ(wav[22] | wav[23] << 8, 1);
    EXPECT_EQ(run_tool({"decode", dir / "game/SND/CLIP.WAV", dir / "s.raw"}).status, 0);
}

// A video longer than one piece of 12 frames is encoded in pieces side by
// side; how many run at once must not change a byte, or two content builds
// on different machines would differ.
TEST(ToolImport, VideoInPiecesIsTheSameForAnyNumberOfJobs) {
    if (!converters_present()) GTEST_SKIP() << "ffmpeg, ffprobe or sox is not installed";
    TempFolder dir;
    // 1.8 s at 15 frames a second are 27 frames, enough to need a third piece. With three jobs all
    // the pieces can be in work at the same time.
    ASSERT_TRUE(ran({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                     "color=c=navy:size=192x108:rate=15:duration=1.8", "-c:v", "ffv1", dir / "in.mkv"}));
    ToolRun one = run_tool({"import-video", dir / "in.mkv", dir / "ONE.AVI", "--no-sound", "--jobs", "1"});
    ASSERT_EQ(one.status, 0) << one.err;
    // The number of jobs is joined with an equals sign here and was a separate word above, so both
    // spellings are tried.
    ToolRun three = run_tool({"import-video", dir / "in.mkv", dir / "THREE.AVI", "--no-sound", "--jobs=3"});
    ASSERT_EQ(three.status, 0) << three.err;
    EXPECT_EQ(read_file(dir / "ONE.AVI"), read_file(dir / "THREE.AVI"));
    // Equal files could still be equally bad, so one of them is decoded to show that the joined
    // pieces make a whole video.
    ToolRun d = run_tool({"decode", dir / "THREE.AVI", dir / "v.raw"});
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out, "27\n");  // three pieces: 12, 12 and 3 frames
    // Zero, a letter and an empty value are all wrong command lines, status 2, although the input
    // itself is good.
    for (const char* jobs : {"0", "x", ""})
        EXPECT_EQ(run_tool({"import-video", dir / "in.mkv", dir / "BAD.AVI", "--jobs", jobs}).status, 2) << jobs;
}

// Needs no converter installed and so never skips: it is their absence that is tested.
TEST(ToolImport, MissingConverterIsNamed) {
    TempFolder dir;
    // Three bytes are no real sound, but the import must stop at the missing program before the
    // content matters.
    ASSERT_TRUE(write_file(dir / "in.wav", {1, 2, 3}));
    // The folder holds only the input file, so a search for programs confined to it finds none.
    std::string empty_path = dir.path();
    for (const char* command : {"import-image", "import-sound", "import-video"}) {
        ToolRun r = run_tool({command, dir / "in.wav", dir / "OUT"}, &empty_path);
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("not found"), std::string::npos) << command << ": " << r.err;
        // Both ffmpeg and ffprobe contain "ff", so the test does not fix which of them an import
        // looks for first.
        EXPECT_NE(r.err.find("ff"), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists(dir / "OUT"));
    }
}

}  // namespace
