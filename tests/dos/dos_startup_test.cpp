// Start-up and shutdown of the DOS program: the machine taken over and
// given back, installer or game, GAME.INF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/host.h"
#include "dos/dos_host.h"
#include "pcsim/pcsim.h"
#include "tests/dos/dos_machine.h"
#include "tests/support/fixtures_archive.h"

namespace {

// Runs the whole DOS program against a simulated PC whose files live in a temporary folder. SetUp
// makes a fresh machine, run remembers the BIOS vectors and starts the program, and the checks
// then compare the machine with those vectors and read the printed output. Tests with a table of
// cases call SetUp again for each case; the folder is a member, so files written by one case are
// still there for the next.
class DosStartTest : public ::testing::Test {
protected:
    void SetUp() override { fresh_machine(test_config(folder.path())); }
    // Returns the program's exit code. The vectors have to be read before the start, because
    // expect_machine_given_back compares against them, and the trace is cleared so that it begins
    // with the program's own first access.
    int run(std::vector<std::string> arguments) {
        bios_timer = pc_get_vector(8);
        bios_keyboard = pc_get_vector(9);
        pcsim_clear_trace();
        return pcsim_run(dos_main, arguments);
    }
    // Valid only after run, which fills in the two saved vectors.
    void expect_machine_given_back() {
        EXPECT_EQ(pcsim_video_mode(), 3) << "text mode 3";
        EXPECT_EQ(pc_get_vector(8).offset, bios_timer.offset);
        EXPECT_EQ(pc_get_vector(8).selector, bios_timer.selector);
        EXPECT_EQ(pc_get_vector(9).offset, bios_keyboard.offset);
        EXPECT_EQ(pcsim_pit_divisor(), 65536u) << "the BIOS rate";
        EXPECT_EQ(pcsim_mouse_shown(), 0) << "the driver's pointer shown again";
    }
    // The disc message stands for a started game: with no archive in the folder, a start that gets
    // past the display and mouse checks ends there. Tests using this must not put an archive in
    // the folder.
    bool game_started() { return pcsim_output().find("Please insert CD 1") != std::string::npos; }
    TempFolder folder;
    PcVector bios_timer{}, bios_keyboard{};
};

TEST_F(DosStartTest, StartUpTakesTimerDisplayKeyboardAndMouseInOrder) {
    run({"C:\\MOLVO.EXE"});
    std::vector<std::string> lines = trace_lines();
    // Stops the test here if the trace is too short, since begin() + 7 below would run past the
    // end.
    ASSERT_GE(lines.size(), 7u);
    // 36h sets timer channel 0 to take a low and then a high byte: AEh and 4Dh make 4DAEh = 19886,
    // about 60 ticks a second from the 1193182 Hz clock. Then come the VESA mode query and switch,
    // and the mouse reset and pointer hide. The query passes its mode number in CX, which the
    // trace lines leave out.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7),
              (std::vector<std::string>{"out 0043 36", "out 0040 AE", "out 0040 4D", "int 10 4F01 0000 0000",
                                        "int 10 4F02 0111 0000", "int 33 0000 0000 0000",
                                        "int 33 0002 0000 0000"}));
}

TEST_F(DosStartTest, MissingArchiveEndsInTextModeWithTheDiscMessage) {
    EXPECT_EQ(run({"C:\\MOLVO.EXE"}), 0);
    EXPECT_EQ(pcsim_output(), "Please insert CD 1 and run the game again.\n");
    expect_machine_given_back();
    std::vector<std::string> lines = trace_lines();
    // The end of the trace shows the way back: pointer shown, timer restored, text mode last. The
    // two zero bytes are divisor 0, which the timer counts as 65536.
    std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"int 33 0001 0000 0000", "out 0043 36", "out 0040 00", "out 0040 00",
                                              "int 10 0003 0000 0000"}));
}

// What the VESA BIOS reports decides whether the frame can go out as it is.
TEST_F(DosStartTest, UnusableVesaModeEndsInTextModeWithAMessage) {
    using Vesa = PcsimConfig::Vesa;
    // Each case changes one value of the VESA report. Attributes of 3 are binary 011, with the
    // writable bit 2 clear. A 64 KiB bank is 16 steps of 4 KiB but no whole number of 48 KiB
    // steps. A line of 640 pixels at 2 bytes needs 1280 bytes, so 1024 is refused and 2048
    // accepted.
    struct Case {
        const char* what;
        Vesa vesa;
        const char* message;  // nullptr: the game starts
        bool switched;        // 4F02h was asked for
    } cases[] = {
        {"no mode 0111h", Vesa{.mode_111 = false}, "This game needs a VESA video card with mode 0111h", false},
        {"mode switch refused", Vesa{.switch_fails = true}, "did not switch to VESA mode 0111h", true},
        {"window A not writable", Vesa{.window_a_attributes = 3}, "no writable 64 KiB window A", false},
        {"window A elsewhere", Vesa{.window_a_segment = 0xB000}, "no writable 64 KiB window A", false},
        {"window smaller than a bank", Vesa{.window_kib = 32}, "no writable 64 KiB window A", false},
        {"granularity beside the banks", Vesa{.granularity_kib = 48}, "no writable 64 KiB window A", false},
        {"no granularity", Vesa{.granularity_kib = 0}, "no writable 64 KiB window A", false},
        {"shorter lines", Vesa{.bytes_per_line = 1024}, "fewer than 1280 bytes per line", false},
        {"longer lines", Vesa{.bytes_per_line = 2048}, nullptr, true},
        {"granularity of 4 KiB", Vesa{.granularity_kib = 4}, nullptr, true},
    };
    for (const Case& c : cases) {
        PcsimConfig config = test_config(folder.path());
        config.vesa = c.vesa;
        // Called directly instead of SetUp, because SetUp would put the default configuration
        // back.
        fresh_machine(config);
        int code = run({"C:\\MOLVO.EXE"});
        std::vector<std::string> lines = trace_lines();
        // Searches for the request, not its success: the case with the refused switch must show
        // this line too.
        bool switched = std::find(lines.begin(), lines.end(), "int 10 4F02 0111 0000") != lines.end();
        EXPECT_EQ(switched, c.switched) << c.what;
        expect_machine_given_back();
        EXPECT_EQ(pcsim_dos_memory_in_use(), 0u) << c.what;
        if (!c.message) {
            EXPECT_EQ(code, 0) << c.what;
            EXPECT_TRUE(game_started()) << c.what;
            // The remaining checks are for refused modes, which must exit with 1 and their own
            // message.
            continue;
        }
        EXPECT_EQ(code, 1) << c.what;
        EXPECT_NE(pcsim_output().find(c.message), std::string::npos) << c.what << ": " << pcsim_output();
        EXPECT_FALSE(game_started()) << c.what;
        // Text mode is back before the message, and nothing else was taken over.
        EXPECT_EQ(lines.back(), "int 10 0003 0000 0000") << c.what;
        // The mouse comes after the display in the start-up order, so a display failure must leave
        // INT 33h uncalled.
        EXPECT_TRUE(lines_for(lines, {0x33}).empty()) << c.what;
    }
}

TEST_F(DosStartTest, GameWithoutAMouseDriverEndsWithAMessage) {
    struct Case {
        const char* what;
        bool vector;
        // The exact INT 33h calls expected. With a zero vector there must be none, so the program
        // has to look at the vector before it calls; with a vector but no driver, one reset call
        // finds that out.
        std::vector<std::string> mouse_calls;
    } cases[] = {
        {"zero INT 33h vector", false, {}},
        {"a vector but no driver", true, {"int 33 0000 0000 0000"}},
    };
    for (const Case& c : cases) {
        PcsimConfig config = test_config(folder.path());
        config.mouse_driver = false;
        config.mouse_vector = c.vector;
        fresh_machine(config);
        EXPECT_EQ(run({"C:\\MOLVO.EXE"}), 1) << c.what;
        EXPECT_EQ(pcsim_fault(), "") << c.what;
        EXPECT_EQ(pcsim_output(),
                  "No mouse driver found. Load the mouse driver (for example MOUSE.COM) and run the game again.\n")
            << c.what;
        EXPECT_FALSE(game_started());
        std::vector<std::string> lines = trace_lines();
        EXPECT_EQ(lines_for(lines, {0x33}), c.mouse_calls) << c.what;
        // The missing driver is noticed when the VESA mode is already set, so text mode has to be
        // restored here as well.
        EXPECT_EQ(lines.back(), "int 10 0003 0000 0000") << c.what;
        expect_machine_given_back();
    }
}

TEST_F(DosStartTest, InstallerWithoutItsPictureReturnsAndTheMachineIsGivenBack) {
    // No argument is given: the program's own file name is enough to choose the installer. Empty
    // output shows that the game's disc message was not reached.
    EXPECT_EQ(run({"C:\\SETUP.EXE"}), 0);
    EXPECT_FALSE(game_started());
    EXPECT_EQ(pcsim_output(), "");
    expect_machine_given_back();
}

// The name after the last backslash decides, by its first five letters in either case:
// SetupNew.EXE counts, SETU.EXE does not, and a folder called SETUP has no effect. The path is cut
// to its folder even when the answer is 0, as C:\MOLVO.EXE becoming C: shows.
TEST_F(DosStartTest, SetupFileNameRule) {
    struct Case {
        const char* path;
        int setup;
        const char* folder;
    } cases[] = {
        {"D:\\SETUP.EXE", 1, "D:"},
        {"C:\\GAMES\\setup.exe", 1, "C:\\GAMES"},
        {"C:\\SetupNew.EXE", 1, "C:"},
        {"SETUP.EXE", 0, "SETUP.EXE"},  // no folder: not an installer path, left alone
        {"C:\\SETU.EXE", 0, "C:"},
        {"C:\\MOLVO.EXE", 0, "C:"},
        {"C:\\SETUP\\MOLVO.EXE", 0, "C:\\SETUP"},
    };
    for (const Case& c : cases) {
        // A writable copy is needed because is_setup_name shortens the path in place.
        char buffer[PROGRAM_PATH_SIZE];
        std::snprintf(buffer, sizeof buffer, "%s", c.path);
        EXPECT_EQ(is_setup_name(buffer), c.setup) << c.path;
        EXPECT_STREQ(buffer, c.folder) << c.path;
    }
}

// The argument counts at any position after the program name, but case, dash and length must match
// exactly.
TEST_F(DosStartTest, OnlyTheExactSetupArgumentStartsTheInstaller) {
    struct Case {
        std::vector<std::string> arguments;
        bool installer;
    } cases[] = {
        {{"C:\\MOLVO.EXE", "-setup"}, true},
        {{"C:\\MOLVO.EXE", "-en", "-setup"}, true},
        {{"C:\\MOLVO.EXE", "-SETUP"}, false},
        {{"C:\\MOLVO.EXE", "/setup"}, false},
        {{"C:\\MOLVO.EXE", "-setupx"}, false},
        {{"C:\\MOLVO.EXE", "-en"}, false},
        {{"C:\\MOLVO.EXE"}, false},
    };
    for (const Case& c : cases) {
        // A new machine for each case, so that output and state of the previous run cannot decide
        // this one.
        SetUp();
        EXPECT_EQ(run(c.arguments), 0);
        EXPECT_EQ(game_started(), !c.installer) << c.arguments.back();
        expect_machine_given_back();
    }
}

// Help wins over the installer, whether that was chosen by file name or by -setup. Near misses
// such as /h and -help are ignored and the program starts as usual.
TEST_F(DosStartTest, HelpIsPrintedInTextModeWithoutTakingTheMachine) {
    struct Case {
        std::vector<std::string> arguments;
        bool help;
    } cases[] = {
        {{"C:\\MOLVO.EXE", "/?"}, true},
        {{"C:\\MOLVO.EXE", "-?"}, true},
        {{"C:\\MOLVO.EXE", "-h"}, true},
        {{"C:\\SETUP.EXE", "/?"}, true},
        {{"C:\\MOLVO.EXE", "-setup", "-h"}, true},
        {{"C:\\MOLVO.EXE", "/h"}, false},
        {{"C:\\MOLVO.EXE", "-help"}, false},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(run(c.arguments), 0);
        const std::string& output = pcsim_output();
        EXPECT_EQ(output.find("MOLVO -setup") != std::string::npos, c.help);
        // Runs without help take over the machine, so the checks on text and trace below do not
        // apply to them.
        if (!c.help) continue;
        EXPECT_NE(output.find("mode 0111h"), std::string::npos) << "what the PC needs";
        EXPECT_NE(output.find("BLASTER"), std::string::npos);
        for (const char* key : {"Escape", "F5 saves", "F9 loads", "F12"}) EXPECT_NE(output.find(key), std::string::npos) << key;
        // One text screen of 80 x 25, with the prompt below it.
        EXPECT_LE(std::count(output.begin(), output.end(), '\n'), 24);
        // Measures each line from start to its newline. The limit is 79 characters, because an
        // 80th would already move the cursor to the next row and the newline would then add an
        // empty one.
        for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LT(end - start, 80u) << output.substr(start, end - start);
        EXPECT_TRUE(trace_lines().empty()) << "no port, no BIOS call: the screen stays in text mode";
    }
}

// Builds a GAME.INF: the language as 4 bytes, lowest first, then the path in a field of
// path_bytes, padded with zeros. game_inf(1, "D:", 64) gives 68 bytes: 01 00 00 00 44 3A and 62
// zeros. A path as long as the field or longer is cut to it and has no closing zero.
std::vector<uint8_t> game_inf(uint32_t language, const std::string& path, size_t path_bytes) {
    std::vector<uint8_t> bytes = {uint8_t(language), uint8_t(language >> 8), uint8_t(language >> 16),
                                  uint8_t(language >> 24)};
    std::vector<uint8_t> field(path_bytes, 0);
    // With no field the vector is empty and data() may be null, which memcpy must not be given
    // even for 0 bytes.
    if (path_bytes > 0) std::memcpy(field.data(), path.data(), std::min(path.size(), path_bytes));
    bytes.insert(bytes.end(), field.begin(), field.end());
    return bytes;
}

TEST_F(DosStartTest, GameInfGivesLanguageAndSourceFolder) {
    std::string long_path = "D:\\" + std::string(61, 'A');  // 64 characters, no zero in the field
    // The 64-character path fills its field, so 63 characters are kept and the last place goes to
    // the closing zero. The two-byte file yields language 0 although its first byte is 1: a partly
    // read number is not used.
    struct Case {
        std::vector<uint8_t> file;
        int language;
        std::string source;
    } cases[] = {
        {game_inf(1, "D:", 64), 1, "D:"},
        {game_inf(0, "E:\\GAMES", 64), 0, "E:\\GAMES"},
        {game_inf(1, long_path, 64), 1, long_path.substr(0, 63)},
        {game_inf(1, "", 0), 1, ""},        // a short file leaves the path empty
        {game_inf(7, "D:", 64), 0, "D:"},    // not a language: Russian
        {{1, 0}, 0, ""},                    // not even the language
    };
    for (const Case& c : cases) {
        SetUp();
        write_file(folder / "GAME.INF", c.file);
        // True even for the two-byte file: the result tells whether there was a file, not whether
        // it was complete.
        EXPECT_TRUE(read_game_inf());
        EXPECT_EQ(current_language, c.language);
        EXPECT_EQ(std::string(installation_source_path), c.source);
        char source[256];
        install_source_path(source);
        EXPECT_EQ(std::string(source), c.source);
    }
    SetUp();
    // SetUp does not empty the folder, so the file of the last case has to be deleted to test a
    // missing one.
    std::remove((folder / "GAME.INF").c_str());
    EXPECT_FALSE(read_game_inf());
    EXPECT_EQ(current_language, 0);
}

// The message must name the path the program tried: a bare name in the current folder, the full
// path with a source folder from GAME.INF, and a relative EN path for language 1.
TEST_F(DosStartTest, DamagedArchiveEndsWithAMessageNamingItAndExitCode1) {
    struct Case {
        const char* where;    // the folder of GAME1.WAD, "" for the current one
        const char* inf;      // GAME.INF's source folder, nullptr for no GAME.INF
        uint32_t language;
        const char* named;    // the file the message names
    } cases[] = {
        {"", nullptr, 0, "GAME1.WAD"},
        {"CD", "C:\\CD", 0, "C:\\CD\\GAME1.WAD"},
        {"EN", "", 1, "EN\\GAME1.WAD"},  // the English game looks in EN first
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.named);
        // Shorter than the archive's directory: not an archive at all.
        std::remove((folder / "GAME1.WAD").c_str());
        // The temporary folder acts as drive C:, so CD/GAME1.WAD below it is C:\CD\GAME1.WAD to
        // the program. The copy in the folder itself was removed above, which leaves the first
        // case's file out of the later ones.
        std::string archive = *c.where ? folder / (std::string(c.where) + "/GAME1.WAD") : folder / "GAME1.WAD";
        if (*c.where) make_folders(folder / c.where);
        if (c.inf) write_file(folder / "GAME.INF", game_inf(c.language, c.inf, 64));
        write_file(archive, std::vector<uint8_t>(1000, 0x41));
        EXPECT_EQ(run({"C:\\MOLVO.EXE"}), 1);
        EXPECT_EQ(pcsim_output(),
                  std::string(c.named) + " is damaged: its directory does not match the file. Copy it again.\n");
        expect_machine_given_back();
    }
}

TEST_F(DosStartTest, UserFilesLiveInTheCurrentDirectory) {
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(write_user_file("GAME.CFG", data, 5));
    EXPECT_EQ(read_file(folder / "GAME.CFG"), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    uint8_t back[8] = {};
    // The result is the number of bytes read: a buffer of 8 and a file of 5 give 5. A file that
    // does not exist gives -1, which keeps it apart from an empty one.
    EXPECT_EQ(read_user_file("GAME.CFG", back, 8), 5);
    EXPECT_EQ(back[4], 5);
    EXPECT_EQ(read_user_file("GAME.SAV", back, 8), -1);
}

}  // namespace
