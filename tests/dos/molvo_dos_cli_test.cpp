// The molvo-dos command line: options, scripted input, screenshots, the
// played sound and the port trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/dos/dos_machine.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/programs.h"

namespace {

// Runs the built molvo-dos program as a child process and checks its exit code, its text and the
// files it leaves behind. The fixture first lays out a small game drive in one temporary folder;
// scripts and captures go to a second one. A test writes its command line as one string, run()
// splits and starts it, and the files are read back once the process has ended.
const std::string program = std::string(MOLVO_BINARY_DIR) + "/molvo-dos";

struct Result {
    int code;
    std::string out;
};

// molvo-dos with these arguments; out is what it wrote, standard output
// first, then standard error.
Result run(const std::string& arguments) {
    // The program's path goes in after the split, so it stays one argument whatever characters it
    // holds.
    std::vector<std::string> argv = words(arguments);
    argv.insert(argv.begin(), program);
    ProgramRun run = run_program(argv);
    return Result{run.status, run.out + run.err};
}

// Little-endian: the bytes 22 56 00 00 give 0x5622, which is 22050. There is no bounds check, so
// callers first assert that the 44 header bytes are there.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class MolvoDosTest : public ::testing::Test {
protected:
    void SetUp() override {
        make_folders(drive / "IMG");
        std::vector<int16_t> music(20000);
        // The samples swing between 1000 and 7000 and never reach zero, so that played music can
        // be told from silence.
        for (size_t i = 0; i < music.size(); ++i) music[i] = int16_t(4000 + 3000 * std::sin(double(i) * 0.03));
        ASSERT_TRUE(write_archive(drive / "GAME1.WAD", {{"TITLE", 1, 0, solid_bmp(640, 480, 0x4A69)},
                                                         {"MUS1", 3, 0, make_wave_from_samples(music)}}));
        write_file(drive / "IMG/DOS.BMP", solid_bmp(640, 480, 0x1234));
        write_file(drive / "IMG/FONT.BMP", font_bmp());
        write_file(drive / "SETUP.EXE", {'M', 'Z', 1, 2, 3});
    }
    // Each call gets a new file name, input1.txt, input2.txt and so on: the table of bad command
    // lines holds two scripts at once, and one must not overwrite the other.
    std::string script(const std::string& text) {
        std::string path = out / ("input" + std::to_string(++scripts) + ".txt");
        write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
        return path;
    }
    int scripts = 0;
    TempFolder drive, out;
};

TEST_F(MolvoDosTest, HeadlessGameRunWritesShotsSoundAndTrace) {
    std::string input = script("# click the title, play, quit\n30 move 100 50\n30 down left\n33 up left\n200 quit\n");
    Result r = run("--headless --frames 1200 --input " + input + " --shot 20:" + (out / "title.bmp") + " --shot 20:" +
                       (out / "title.raw") + " --audio " + (out / "card.wav") + " --trace-ports " +
                       (out / "ports.txt") + " " + drive.path());
    EXPECT_EQ(r.code, 0) << r.out;
    // The whole text is compared, so an extra line on either output fails too. SB_PORT is A220 in
    // decimal: 0x220 is 544.
    EXPECT_EQ(r.out, "BLASTER = A220 I5 D1 H5 T6\nSB_PORT = 544\nSB_IRQ = 5\nSB_DMA = 1\nSB_HDMA = 5\nDSP ver 4.5\n");

    std::vector<uint8_t> bmp = read_file(out / "title.bmp");
    // 54 bytes of headers, then three bytes a pixel. A row is 1920 bytes, a multiple of four, so
    // BMP adds no padding.
    ASSERT_EQ(bmp.size(), 54u + 640 * 480 * 3);
    size_t centre = 54 + ((479 - 240) * 640 + 320) * 3;  // rows bottom up, blue green red
    // The title's 0x4A69 is red 9, green 19, blue 9 in 5-6-5 bits. Repeating the top bits widens 9
    // to 72 + 2 = 0x4A and 19 to 76 + 1 = 0x4D.
    EXPECT_EQ(bmp[centre + 2], 0x4A);
    EXPECT_EQ(bmp[centre + 1], 0x4D);
    EXPECT_EQ(bmp[centre + 0], 0x4A);
    std::vector<uint8_t> raw = read_file(out / "title.raw");
    ASSERT_EQ(raw.size(), 614400u);
    // The raw frame keeps the 16-bit pixels, low byte first: 0x69 of 0x4A69.
    EXPECT_EQ(raw[(240 * 640 + 320) * 2], 0x69);

    std::vector<uint8_t> wave = read_file(out / "card.wav");
    ASSERT_GT(wave.size(), 44u);
    EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
    EXPECT_EQ(u32(wave, 24), 22050u);
    EXPECT_EQ(wave[34], 16);
    // Offset 40 holds the length of the samples: two seconds of two-byte samples at 22050 a second
    // are 88200 bytes.
    EXPECT_GT(u32(wave, 40), 2u * 22050 * 2) << "more than two seconds played";
    bool heard = false;
    for (size_t i = 44; i + 1 < wave.size() && !heard; i += 2) heard = wave[i] || wave[i + 1];
    EXPECT_TRUE(heard);

    std::vector<uint8_t> trace = read_file(out / "ports.txt");
    std::string text(trace.begin(), trace.end());
    EXPECT_NE(text.find(" out 0043 36\n"), std::string::npos);
    EXPECT_NE(text.find(" int 10 ax=4F02 bx=0111"), std::string::npos);
    EXPECT_NE(text.find(" in 03DA "), std::string::npos);
    // The search starts before the final newline, so it finds the one that ends the line before.
    // With a single line it finds nothing, and npos + 1 wraps to 0, the start of the text.
    std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_NE(last.find(" int 10 ax=0003"), std::string::npos) << "text mode last";
}

TEST_F(MolvoDosTest, EightBitCardAndNoBlaster) {
    Result r = run("--headless --dsp 3.02 --frames 120 --audio " + (out / "card.wav") + " " + drive.path());
    EXPECT_EQ(r.code, 0) << r.out;
    // The minor number is a whole number, not a decimal fraction, so 3.02 prints as 3.2.
    EXPECT_NE(r.out.find("DSP ver 3.2\n"), std::string::npos);
    std::vector<uint8_t> wave = read_file(out / "card.wav");
    ASSERT_GT(wave.size(), 44u);
    EXPECT_EQ(u32(wave, 24), 21739u);
    EXPECT_EQ(wave[34], 8);

    r = run("--headless --blaster none --frames 30 " + drive.path());
    EXPECT_EQ(r.code, 0);
    // Without a card the set-up lines are gone as well, and running out of frames still counts as
    // success.
    EXPECT_EQ(r.out, "");
}

TEST_F(MolvoDosTest, GameWithoutAMouseDriverSaysSoAndEnds) {
    Result r = run("--headless --no-mouse --frames 30 " + drive.path());
    // The game's own failure gives 1; a refused command line gives 2.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("No mouse driver found."), std::string::npos) << r.out;
}

TEST_F(MolvoDosTest, InstallerDrivenByRawScanCodes) {
    // A key's release code is its press code with the top bit set: 1C and 9C, 50 and D0.
    std::string input = script(
        "10 scan 1C\n13 scan 9C\n"   // Enter: the default folder
        "20 scan 50\n23 scan D0\n"   // Down: English
        "30 scan 1C\n33 scan 9C\n"
        "40 scan 1C\n43 scan 9C\n"   // CD install
        "50 key esc\n");
    Result r = run("--headless --frames 1200 --as SETUP.EXE --input " + input + " " + drive.path());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(read_file(drive / "GAMES/MOLVO/MOLVO.EXE"), (std::vector<uint8_t>{'M', 'Z', 1, 2, 3}));
    std::vector<uint8_t> inf = read_file(drive / "GAMES/MOLVO/GAME.INF");
    ASSERT_EQ(inf.size(), 68u);
    EXPECT_EQ(inf[0], 1);
    // The length 3 keeps the zero byte in the expected string; without it the string would end
    // after "C:" and never match.
    EXPECT_EQ(std::string(inf.begin() + 4, inf.begin() + 7), std::string("C:\0", 3));
}

TEST_F(MolvoDosTest, ProgramArgumentsFollowTheDoubleDash) {
    Result r = run("--headless --frames 600 " + drive.path() + " -- -setup");
    EXPECT_EQ(r.code, 0);
    // An ordinary run prints the BLASTER lines, so empty output tells the two programs apart.
    EXPECT_EQ(r.out, "") << "the installer runs: no sound set-up";
}

TEST_F(MolvoDosTest, BadCommandLinesAreRefused) {
    // The rows are built inside the test because they need the fixture's drive and script files.
    // The text in says may stand anywhere in the output.
    struct Case {
        std::string arguments;
        int code;
        std::string says;
    } cases[] = {
        {"--help", 0, "usage: molvo-dos"},
        {"", 2, "no DIR given"},
        {"--headless --frames 10 /nonexistent/folder", 2, "is not a folder"},
        {"--headless --dsp four " + drive.path(), 2, "--dsp needs a version"},
        {"--headless --shot 0:x.bmp " + drive.path(), 2, "--shot needs N:FILE"},
        {"--headless --frames -3 " + drive.path(), 2, "--frames needs"},
        {"--headless --bogus " + drive.path(), 2, "unknown option '--bogus'"},
        {"--headless --input /nonexistent/input " + drive.path(), 2, "cannot read input file"},
        {"--headless --frames 10 --input " + script("5 jump\n") + " " + drive.path(), 2, "line 1: unknown event 'jump'"},
        {"--headless --frames 10 --input " + script("5 scan 1FF\n") + " " + drive.path(), 2, "scan needs a byte"},
    };
    for (const Case& c : cases) {
        Result r = run(c.arguments);
        EXPECT_EQ(r.code, c.code) << c.arguments;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.arguments << ": " << r.out;
    }
}

#ifdef MOLVO_HAVE_SDL
TEST_F(MolvoDosTest, WindowedRunOnTheRealClock) {
    Result r = run("--frames 20 --shot 10:" + (out / "shot.raw") + " " + drive.path());
    EXPECT_EQ(r.code, 0) << r.out;
    // Two bytes for each of 640 x 480 pixels, the same size as in a headless run.
    EXPECT_EQ(read_file(out / "shot.raw").size(), 614400u);
}
#endif

}  // namespace
