// The DOS installer form, driven by key presses on the simulated PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <map>

#include "core/host.h"
#include "dos/dos_host.h"
#include "pcsim/pcsim.h"
#include "tests/dos/dos_machine.h"
#include "tests/support/fixtures_archive.h"

namespace {

// The colour of the whole DOS.BMP made in SetUp. A test that reads it back at a pixel knows that
// no letter or panel drawing covers the background there.
constexpr uint16_t BACKGROUND = 0x1234;
// The tests expect a character's pixels to have the colour 0x0800 plus its code, so one pixel
// tells which character stands at a place. 219 is the full block in the PC character set, here
// 0x08DB.
constexpr uint16_t BLOCK_GLYPH = 0x0800 + 219;

// The cast matters for codes above 127: where char is signed they are negative and would come out
// below 0x0800. 'C' is 67 and gives 0x0843.
uint16_t glyph(char c) { return uint16_t(0x0800 + static_cast<unsigned char>(c)); }

// Key names to set-1 scan codes (Shift added where needed).
const std::map<char, std::vector<uint8_t>> typed = {
    {'a', {0x1E}}, {'c', {0x2E}}, {'d', {0x20}}, {'e', {0x12}}, {'g', {0x22}}, {'i', {0x17}}, {'m', {0x32}},
    {'n', {0x31}}, {'s', {0x1F}}, {'t', {0x14}}, {'x', {0x2D}}, {'y', {0x15}}, {' ', {0x39}},
    {'\\', {0x2B}}, {':', {0x2A, 0x27, 0xA7, 0xAA}}};

// Runs the whole installer from a queue of keys. A test fills keys through press, erase_folder and
// type, then calls run, which sends them by frame number, notes the states and screens seen at the
// refreshes, and returns the exit code. The simulated drive C: is the temporary folder, so the
// results are checked as ordinary files. The queue and the records stay after a run: a test that
// runs twice must clear them itself.
class DosInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        make_folders(folder / "IMG");
        write_file(folder / "IMG/DOS.BMP", solid_bmp(640, 480, BACKGROUND));
        write_file(folder / "IMG/FONT.BMP", font_bmp());
        // Neither size is a whole number of KiB (10257 and 102405 bytes), so a copy that drops the
        // last short piece fails the comparison. The two byte patterns differ, so a mix-up of the
        // files shows too.
        program.assign(10 * 1024 + 17, 0);
        for (size_t i = 0; i < program.size(); ++i) program[i] = uint8_t(i * 13);
        archive.assign(100 * 1024 + 5, 0);
        for (size_t i = 0; i < archive.size(); ++i) archive[i] = uint8_t(i * 7 + 1);
        write_file(folder / "SETUP.EXE", program);
        write_file(folder / "GAME1.WAD", archive);
    }

    // A key held from frame to frame + 3.
    void press(int frame, uint8_t scan) {
        keys.push_back({frame, scan});
        // Bit 7 marks a release: Enter goes down as 0x1C and up as 0x9C.
        keys.push_back({frame + 3, uint8_t(scan | 0x80)});
    }
    // Backspace, quickly, over the 14 characters of the folder the form
    // offers (C:\Games\Molvo), from frame on; returns the frame after.
    int erase_folder(int frame) {
        // Down and up go into the same frame, and the stable sort in run keeps them in that order.
        // The steps of two frames make 28 in all: erase_folder(10) returns 38.
        for (int i = 0; i < 14; ++i) {
            keys.push_back({frame, 0x0E});
            keys.push_back({frame, 0x8E});
            frame += 2;
        }
        return frame;
    }
    // Text typed with quick presses, from frame on.
    int type(int frame, const std::string& text) {
        for (char c : text) {
            // A character missing from the table makes at() throw, so new test texts may need new
            // entries.
            for (uint8_t scan : typed.at(c)) keys.push_back({frame, scan});
            // A single code is a plain press that still needs its release. The colon's entry
            // already holds the full sequence: Shift down, key down, key up, Shift up.
            if (typed.at(c).size() == 1) keys.push_back({frame, uint8_t(typed.at(c)[0] | 0x80)});
            frame += 2;
        }
        return frame;
    }

    // Plays the queued keys against dos_main and checks that the machine is handed back. The
    // program path decides which source folder the installer writes into GAME.INF.
    int run(const std::string& program_path = "C:\\SETUP.EXE") {
        PcsimConfig config = test_config(folder.path());
        config.disk_free = disk_free;
        config.mouse_driver = config.mouse_vector = mouse_driver;
        config.trace = false;
        // The sink is called while the program works, also in the middle of the copy, where the
        // frame hooks do not help: the state lists in the tests have no INSTALL_COPYING, so the
        // copy falls between two refreshes. INT 10h with AX = 4F05h is the VESA call that moves
        // the window, and it serves as the clock here.
        config.trace_sink = [this](const PcsimTraceEntry& e) {
            // The progress row lies across two window positions: every
            // present of it moves the window. Count the blocks on screen.
            if (e.kind == 'n' && e.port == 0x10 && (e.registers.eax & 0xFFFF) == 0x4F05 &&
                installer_state >= INSTALL_COPYING) {
                const std::vector<uint8_t> vram = pcsim_vram();
                // Blocks are 8 pixels wide from x = 208, and one pixel inside each is looked at.
                // The bound of 28 is one more than the 27 of a full bar, so a bar that runs too
                // far is noticed.
                int blocks = 0;
                while (blocks < 28 && pixel(vram, 208 + 8 * blocks + 3, 243) == BLOCK_GLYPH) ++blocks;
                most_blocks = std::max(most_blocks, blocks);
                // The counter goes up only while the state is INSTALL_COPYING, as && stops before
                // it otherwise. It is at least 1 when compared, so the default of -1 for
                // key_at_copy_move never sends a key.
                if (installer_state == INSTALL_COPYING && ++copy_window_moves == key_at_copy_move)
                    pcsim_key(key_during_copy);
            }
        };
        fresh_machine(config);
        // Read before the program starts, while the vectors are still the BIOS's own; compared
        // after it ends.
        PcVector bios_timer = pc_get_vector(8), bios_keyboard = pc_get_vector(9);
        // press queues a release three frames ahead, so the queue need not be in order of time.
        // The sort must be stable: in one frame a key's press has to stay before its release, and
        // Shift before the key it changes.
        std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
        size_t next = 0;
        pcsim_set_hooks(
            [&](int64_t frame) {
                // Sends all that is due by this frame, in order; next makes sure that no entry
                // goes out twice.
                for (; next < keys.size() && keys[next].first <= frame; ++next) pcsim_key(keys[next].second);
            },
            [&](int64_t frame) {
                // Notes a state when it differs from the last one noted, so a return to an earlier
                // page appears again in the list. A state that begins and ends between two
                // refreshes is missing.
                if (states.empty() || states.back() != installer_state) states.push_back(installer_state);
                screen_of_state[installer_state] = pcsim_vram();
                if (frame == 5) first_screen = pcsim_vram();
                // Bounds the run: a form left waiting for a key that is not in the queue would
                // otherwise go on.
                if (frame > 3000) throw PcsimStop{};
            });
        int code = pcsim_run(dos_main, {program_path});
        // The hooks hold references to next and to this fixture, so they must be gone before run
        // returns.
        pcsim_set_hooks(nullptr, nullptr);
        // Taken after the return to text mode; the tests still find the form's last page in it.
        last_screen = pcsim_vram();
        // Every end gives the machine back.
        EXPECT_EQ(pcsim_video_mode(), 3);
        EXPECT_EQ(pcsim_pit_divisor(), 65536u);
        EXPECT_EQ(pc_get_vector(8).offset, bios_timer.offset);
        EXPECT_EQ(pc_get_vector(9).offset, bios_keyboard.offset);
        return code;
    }

    // Pixels are 16 bits, low byte first, in rows of 640: (264, 242) is at byte (242 * 640 + 264)
    // * 2 = 310288. vram must hold a full screen; screen_of_state gives an empty vector for a
    // state that no refresh saw.
    uint16_t pixel(const std::vector<uint8_t>& vram, int x, int y) {
        return uint16_t(vram[(y * 640 + x) * 2] | vram[(y * 640 + x) * 2 + 1] << 8);
    }

    TempFolder folder;
    std::vector<uint8_t> program, archive;
    // Pairs of a frame number and the scan code sent at that frame.
    std::vector<std::pair<int, uint8_t>> keys;
    std::vector<int32_t> states;
    std::vector<uint8_t> first_screen, last_screen;
    std::map<int32_t, std::vector<uint8_t>> screen_of_state;  // the last screen seen in each state
    int most_blocks = 0;
    int64_t disk_free = -1;
    bool mouse_driver = true;
    // Must go back to 0 before another run that sends a key during the copy, since the count is
    // compared for equality.
    int copy_window_moves = 0;
    // A key that goes down when the copy has moved the window this often.
    int key_at_copy_move = -1;
    // Sent as a press alone, with no release after it.
    uint8_t key_during_copy = 0;
};

// Every file and folder under root, as relative paths, in order.
std::vector<std::string> tree(const std::filesystem::path& root) {
    std::vector<std::string> names;
    // The directory iterator throws on a missing root. An empty list therefore stands for a folder
    // that is absent as well as for one with nothing in it.
    if (!std::filesystem::exists(root)) return names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        names.push_back(std::filesystem::relative(entry.path(), root).string());
    // The iterator promises no order. Sorting is by character code, so GAME.INF comes before
    // GAME1.WAD, as '.' is below '1'.
    std::sort(names.begin(), names.end());
    return names;
}

// Text in code page 866, as the installer prints Russian, in UTF-8.
std::string from_cp866(const std::string& text) {
    std::string out;
    // Taken as unsigned, since the Russian letters lie above 7Fh and would be negative in a signed
    // char. Anything outside the two letter ranges becomes '?', which makes a comparison fail
    // visibly.
    for (unsigned char c : text) {
        // А..п are 80h..AFh, р..я E0h..EFh.
        char32_t code = c < 0x80 ? c : c <= 0xAF ? 0x410 + (c - 0x80) : c >= 0xE0 && c <= 0xEF ? 0x440 + (c - 0xE0) : U'?';
        if (code < 0x80) {
            out += char(code);
        } else {
            // Two bytes are enough, as the highest letter is U+044F, below U+0800. For E0h: U+0440
            // shifted by 6 is 11h, giving D1h, and the low six bits are 0, giving 80h.
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// The 68 bytes hold the language at 0 and the source folder from 4 on, which leaves 64 bytes for
// the folder with its closing zero. The folder given here must not be longer than that.
std::vector<uint8_t> expected_inf(uint8_t language, const std::string& folder) {
    std::vector<uint8_t> inf(68, 0);
    inf[0] = language;
    std::copy(folder.begin(), folder.end(), inf.begin() + 4);
    return inf;
}

TEST_F(DosInstallerTest, FullInstallInEnglishGoesThroughEveryPage) {
    press(10, 0x1C);  // Enter: the default folder
    press(20, 0x50);  // Down: English
    press(30, 0x1C);
    // CD install is chosen when the page opens, so Up from the first of two entries wraps round to
    // the second. Other tests reach Full install with Down.
    press(40, 0x48);  // Up: Full install
    press(50, 0x1C);  // copy
    press(60, 0x1C);  // Finish
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(states, (std::vector<int32_t>{INSTALL_FOLDER, INSTALL_LANGUAGE, INSTALL_TYPE, INSTALL_COMPLETE}));
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/MOLVO.EXE"), program);
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/GAME1.WAD"), archive);
    // The folder in GAME.INF is the one SETUP.EXE was started from, not the destination. For
    // C:\SETUP.EXE it is "C:" without a backslash.
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/GAME.INF"), expected_inf(1, "C:"));
    EXPECT_FALSE(file_exists(folder / "GAME.INF")) << "written into the destination only";
    EXPECT_EQ(most_blocks, 27);
    EXPECT_EQ(pcsim_video_mode(), 3);
    EXPECT_EQ(pcsim_pit_divisor(), 65536u);
    EXPECT_EQ(pcsim_output(), "The game is installed in C:\\Games\\Molvo.\n"
                              "To play, type:  C:  then  CD \\Games\\Molvo  then  MOLVO\n")
        << "in text mode, once the form is gone";

    // The first page: title, the folder centred on row 242 and the cursor after it.
    EXPECT_EQ(pixel(first_screen, (240 - 8 * 22) / 2 + 200, 211), glyph('I'));
    // The panel is 240 pixels wide from x = 200 and a character takes 8: 14 characters need 112,
    // so the text begins at (240 - 112) / 2 + 200 = 264. The cursor is not counted in the
    // centring.
    EXPECT_EQ(pixel(first_screen, 264, 242), glyph('C'));
    EXPECT_EQ(pixel(first_screen, 264 + 8 * 14, 242), glyph('_'));
    EXPECT_EQ(pixel(first_screen, 264, 250), BACKGROUND) << "the colour key shows the background";
    EXPECT_EQ(pixel(first_screen, 10, 10), BACKGROUND);

    const std::vector<uint8_t>& language = screen_of_state[INSTALL_LANGUAGE];
    // The two entries stand 20 rows apart, with the mark two characters to their left. It is on
    // row 252, the second entry, because of the one Down.
    EXPECT_EQ(pixel(language, 276, 252), glyph('>')) << "English chosen";
    EXPECT_EQ(pixel(language, 292, 232), glyph('R'));
    EXPECT_EQ(pixel(language, 292, 252), glyph('E'));
    const std::vector<uint8_t>& type = screen_of_state[INSTALL_TYPE];
    EXPECT_EQ(pixel(type, 264, 252), glyph('>')) << "Full install chosen";
    EXPECT_EQ(pixel(type, 280, 232), glyph('C'));
    EXPECT_EQ(pixel(type, 280, 252), glyph('F'));
    const std::vector<uint8_t>& done = screen_of_state[INSTALL_COMPLETE];
    EXPECT_EQ(pixel(done, (240 - 8 * 14) / 2 + 200, 211), glyph('S'));
    EXPECT_EQ(pixel(done, (240 - 8 * 6) / 2 + 200, 242), glyph('F'));
    EXPECT_EQ(pixel(done, 208 + 3, 243), BACKGROUND) << "the panel put back over the progress bar";
}

TEST_F(DosInstallerTest, WithoutAMouseDriverTheKeyboardStillInstalls) {
    mouse_driver = false;  // and a zero INT 33h vector
    press(10, 0x1C);
    press(20, 0x1C);
    press(30, 0x48);  // Full install
    press(40, 0x1C);
    press(50, 0x1C);
    EXPECT_EQ(run(), 0);
    // With a zero vector an INT 33h would jump to address 0, so the program has to look at the
    // vector before it calls the mouse driver.
    EXPECT_EQ(pcsim_fault(), "");
    EXPECT_EQ(from_cp866(pcsim_output()), "Игра установлена в C:\\Games\\Molvo.\n"
                                          "Чтобы играть, наберите:  C:  затем  CD \\Games\\Molvo  затем  MOLVO\n");
    EXPECT_EQ(states, (std::vector<int32_t>{INSTALL_FOLDER, INSTALL_LANGUAGE, INSTALL_TYPE, INSTALL_COMPLETE}));
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/GAME1.WAD"), archive);
}

TEST_F(DosInstallerTest, CdInstallEditsTheFolderAndCopiesOnlyTheProgram) {
    // The queue by frames: the folder is empty at 38, "c" goes in at 38, Enter at 42 is refused,
    // the rest is typed from 50 to 62, and Enter at 66 leads to the language page. The x follows
    // at 74 and Backspace at 78.
    int frame = erase_folder(10);
    frame = type(frame, "c");
    press(frame + 2, 0x1C);  // one character: Enter does nothing
    frame = type(frame + 10, ":\\inst\\");
    press(frame + 2, 0x1C);  // ends in a backslash: no second one
    frame = type(frame + 10, "x");  // typed on the language page: goes into the folder text
    press(frame + 2, 0x0E);  // Backspace: back to the folder page, and the x is gone
    press(frame + 10, 0x1C);
    press(frame + 20, 0x1C);  // Russian
    press(frame + 30, 0x1C);  // CD install
    press(frame + 40, 0x01);  // Escape on the last page ends it too
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(states, (std::vector<int32_t>{INSTALL_FOLDER, INSTALL_LANGUAGE, INSTALL_FOLDER, INSTALL_LANGUAGE,
                                            INSTALL_TYPE, INSTALL_COMPLETE}));
    // The typed text keeps its one closing backslash, while the message below leaves it out. The
    // cast drops volatile, which does no harm once the program has ended.
    EXPECT_EQ(std::string(const_cast<const char*>(text_line)), "c:\\inst\\");
    EXPECT_EQ(read_file(folder / "INST/MOLVO.EXE"), program);
    EXPECT_FALSE(file_exists(folder / "INST/GAME1.WAD"));
    EXPECT_EQ(read_file(folder / "INST/GAME.INF"), expected_inf(0, "C:"));
    // The full bar of 27 blocks stands for 102405 bytes, also when the archive is not copied. The
    // program's 10257 bytes come to 10257 * 27 / 102405 = 2.7, so two whole blocks.
    EXPECT_EQ(most_blocks, 2) << "the bar stands for the archive";
    EXPECT_EQ(from_cp866(pcsim_output()), "Игра установлена в c:\\inst.\n"
                                          "Чтобы играть, наберите:  c:  затем  CD \\inst  затем  MOLVO\n")
        << "the folder as typed";
}

TEST_F(DosInstallerTest, IntoTheRootOfADriveItSaysCdBackslash) {
    int frame = erase_folder(10);
    // Two characters are enough for Enter, where the single "c" in the test above is not. The
    // message then adds the backslash that was not typed.
    frame = type(frame, "c:");
    press(frame + 2, 0x1C);
    press(frame + 10, 0x50);  // English
    press(frame + 20, 0x1C);
    press(frame + 30, 0x1C);  // CD install
    press(frame + 40, 0x1C);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(read_file(folder / "MOLVO.EXE"), program);
    EXPECT_EQ(pcsim_output(), "The game is installed in c:\\.\nTo play, type:  c:  then  CD \\  then  MOLVO\n");
}

TEST_F(DosInstallerTest, MissingArchiveGivesTheCopyErrorAndCopiesNothing) {
    // The keys leave the choice at CD install, which does not copy the archive; a missing archive
    // is an error all the same.
    std::remove((folder / "GAME1.WAD").c_str());
    press(10, 0x1C);
    press(20, 0x1C);
    press(30, 0x1C);
    press(40, 0x1C);
    press(50, 0x0E);  // Backspace ends the error page
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(states.back(), INSTALL_ERROR);
    EXPECT_FALSE(file_exists(folder / "GAMES")) << "the folders it made go too";
    const std::vector<uint8_t>& error = screen_of_state[INSTALL_ERROR];
    EXPECT_EQ(pixel(error, (240 - 8 * 5) / 2 + 200, 211), glyph('E'));
    EXPECT_EQ(pixel(error, (240 - 8 * 21) / 2 + 200, 226), glyph('C')) << "Cannot read GAME1.WAD";
    // Character 12 of the message is the first of the file name, at 236 + 96 = 332, so the check
    // covers the name and not just the first word.
    EXPECT_EQ(pixel(error, (240 - 8 * 21) / 2 + 200 + 8 * 12, 226), glyph('G'));
    EXPECT_EQ(pixel(error, (240 - 8 * 16) / 2 + 200, 242), glyph('F'));
    EXPECT_EQ(pcsim_output(), "SETUP: could not read GAME1.WAD into C:\\Games\\Molvo\\; nothing was installed.\n");
}

TEST_F(DosInstallerTest, FullDiskIsACopyErrorNotASuccess) {
    disk_free = 50 * 1024;  // the program fits, the archive does not
    press(10, 0x1C);
    press(20, 0x1C);
    press(30, 0x50);  // Full install
    press(40, 0x1C);
    press(50, 0x1C);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(states.back(), INSTALL_ERROR);
    // The program had room on the disk, so this also checks that a file that did fit does not stay
    // behind.
    EXPECT_EQ(tree(folder / "GAMES"), std::vector<std::string>{}) << "no half install is left";
    EXPECT_EQ(pcsim_output(), "SETUP: could not write GAME1.WAD into C:\\Games\\Molvo\\; nothing was installed.\n");
}

TEST_F(DosInstallerTest, ErrorPageShowsItsMessage) {
    // The installer's own file is what gets installed as MOLVO.EXE, so without it there is nothing
    // to copy.
    std::remove((folder / "SETUP.EXE").c_str());
    press(10, 0x1C);
    press(20, 0x1C);
    press(30, 0x1C);
    keys.push_back({40, 0x58});  // F12 ends the form in any state
    run();
    EXPECT_EQ(states.back(), INSTALL_ERROR);
    EXPECT_TRUE(quit_requested);
    EXPECT_EQ(pcsim_video_mode(), 3);
}

TEST_F(DosInstallerTest, SourceFolderTooLongForGameInfIsACopyError) {
    // With its closing zero this needs 65 bytes, one more than GAME.INF has for it. Only the
    // path's text is long: the files stay in the root of the test disk. The next test takes the
    // longest folder that fits.
    std::string long_folder = "C:\\" + std::string(61, 'D');  // 64 characters
    press(10, 0x1C);
    press(20, 0x1C);
    press(30, 0x1C);
    press(40, 0x1C);
    press(50, 0x1C);
    EXPECT_EQ(run(long_folder + "\\SETUP.EXE"), 1);
    EXPECT_EQ(states.back(), INSTALL_ERROR);
    EXPECT_FALSE(file_exists(folder / "GAMES/MOLVO/MOLVO.EXE"));
    EXPECT_FALSE(file_exists(folder / "GAMES/MOLVO/GAME.INF"));
}

TEST_F(DosInstallerTest, FolderOf63CharactersFitsWithItsZero) {
    // 63 characters and the zero fill the 64 bytes exactly.
    std::string folder63 = "C:\\" + std::string(60, 'D');
    press(10, 0x1C);
    press(20, 0x1C);
    press(30, 0x1C);
    press(40, 0x1C);
    press(50, 0x1C);
    EXPECT_EQ(run(folder63 + "\\SETUP.EXE"), 0);
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/GAME.INF"), expected_inf(0, folder63));
}

TEST_F(DosInstallerTest, ArchiveBelowOneKibStillInstalls) {
    // Counted in whole KiB this archive has size 0, which a progress bar must not divide by.
    archive.assign(500, 0x5A);
    write_file(folder / "GAME1.WAD", archive);
    press(10, 0x1C);
    press(20, 0x1C);
    press(30, 0x50);  // Full install
    press(40, 0x1C);
    press(50, 0x1C);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(states.back(), INSTALL_COMPLETE);
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/GAME1.WAD"), archive);
}

TEST_F(DosInstallerTest, EscapeOnTheFirstPageEndsWithoutInstalling) {
    press(10, 0x01);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(states, (std::vector<int32_t>{INSTALL_FOLDER}));
    EXPECT_FALSE(file_exists(folder / "GAMES"));
    EXPECT_EQ(pcsim_video_mode(), 3);
}

TEST(DosInstallFolderTest, NamesDosWouldChangeOrCutAreRefusedWithTheReason) {
    // The cases also fix that device names are found in either case, before an extension and in
    // the middle of a path, and that the reason quotes the name as typed.
    struct Case {
        const char* folder;
        const char* problem;  // nullptr: DOS makes it as written
    } cases[] = {
        {"C:\\Games\\Molvo", nullptr},
        {"C:\\Games\\Molvo\\", nullptr},
        {"c:\\GAMES.OLD\\MOLVO123", nullptr},
        {"D:\\{MY}_~1\\A-B!#$%&\\'()@^`", nullptr},
        {"C:", nullptr},
        {"C:\\", nullptr},
        {"C:\\MY GAMES\\MOLVO", "DOS names have no spaces"},
        {"C:\\Games\\Molvo1234", "At most 8 letters before a dot"},
        {"C:\\GAMES.OLDX", "At most 3 letters after a dot"},
        {"C:\\A.B.C", "One dot in a name at most"},
        {"C:\\GAMES\\.OLD", "A name cannot begin with a dot"},
        {"C:\\GAMES\\\\MOLVO", "Two backslashes in a row"},
        {"C:\\GAMES\\..\\MOLVO", "No . or .. in the folder"},
        {"C:\\GAMES+\\MOLVO", "DOS does not allow + in names"},
        {"C:\\GAMES\\MOL*VO", "DOS does not allow * in names"},
        {"C:\\GAMES\\CON", "CON is a DOS device name"},
        {"C:\\nul.txt", "nul is a DOS device name"},
        {"C:\\LPT1\\MOLVO", "LPT1 is a DOS device name"},
        {"GAMES\\MOLVO", "Begin with a drive, as C:\\"},
        {"C:GAMES", "Begin with a drive, as C:\\"},
        {"1:\\GAMES", "Begin with a drive, as C:\\"},
    };
    for (const Case& c : cases) {
        const char* problem = install_folder_problem(c.folder);
        if (!c.problem) {
            // The message is put together only when the check fails, and then problem is not null.
            EXPECT_EQ(problem, nullptr) << c.folder << ": " << problem;
            continue;
        }
        // Stops the test on null, as strlen below needs a real string.
        ASSERT_NE(problem, nullptr) << c.folder;
        EXPECT_STREQ(problem, c.problem) << c.folder;
        // 30 characters of 8 pixels are the panel's full 240. "At most 8 letters before a dot"
        // uses all of them.
        EXPECT_LE(std::strlen(problem), 30u) << "fits the panel";
    }
}

TEST_F(DosInstallerTest, FolderPageRefusesAFolderItCannotUseAsShown) {
    struct Case {
        const char* typed;
        const char* reason;
    } cases[] = {
        {"c:\\my games", "DOS names have no spaces"},
        {"d:\\games", "This folder cannot be made"},  // the simulated PC has drive C: only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Both lists outlive a run; the first case's keys would be sent again in the second.
        keys.clear();
        states.clear();
        int frame = erase_folder(10);
        frame = type(frame, c.typed);
        press(frame + 2, 0x1C);     // refused: the page stays
        press(frame + 20, 0x01);    // Escape ends the installer
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(states, (std::vector<int32_t>{INSTALL_FOLDER}));
        // The 24 characters of the first reason begin at (240 - 192) / 2 + 200 = 224. Looking at
        // character 5 as well tells apart reasons that share a first letter.
        const int x = (240 - 8 * int(std::strlen(c.reason))) / 2 + 200;
        EXPECT_EQ(pixel(last_screen, x, 226), glyph(c.reason[0])) << "the reason on the page";
        EXPECT_EQ(pixel(last_screen, x + 8 * 5, 226), glyph(c.reason[5]));
        EXPECT_EQ(tree(folder.path()), (std::vector<std::string>{"GAME1.WAD", "IMG", "IMG/DOS.BMP", "IMG/FONT.BMP",
                                                           "SETUP.EXE"}))
            << "nothing made";
    }
}

TEST_F(DosInstallerTest, SetupOverAnInstallReplacesItsFilesAndSaysSo) {
    make_folders(folder / "GAMES/MOLVO");
    write_file(folder / "GAMES/MOLVO/MOLVO.EXE", std::vector<uint8_t>(300, 1));
    // Longer than the new archive's 102405 bytes, so writing over it without cutting it off would
    // leave an old tail and fail the comparison below.
    write_file(folder / "GAMES/MOLVO/GAME1.WAD", std::vector<uint8_t>(900000, 2));
    write_file(folder / "GAMES/MOLVO/GAME.INF", expected_inf(0, "D:"));
    write_file(folder / "GAMES/MOLVO/GAME.SAV", std::vector<uint8_t>(288, 3));
    press(10, 0x1C);
    press(20, 0x50);  // English
    press(30, 0x1C);
    press(40, 0x48);  // Full install
    press(50, 0x1C);
    press(60, 0x1C);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(states.back(), INSTALL_COMPLETE);
    // The exact list also shows that no temporary or set-aside file stays next to the new ones.
    EXPECT_EQ(tree(folder / "GAMES/MOLVO"), (std::vector<std::string>{"GAME.INF", "GAME.SAV", "GAME1.WAD", "MOLVO.EXE"}));
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/MOLVO.EXE"), program);
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/GAME1.WAD"), archive);
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/GAME.INF"), expected_inf(1, "C:"));
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/GAME.SAV"), std::vector<uint8_t>(288, 3)) << "the player's files stay";
    const std::string note = "The old install was replaced";
    // 28 characters begin at (240 - 224) / 2 + 200 = 208, and character 8 is the i of "install".
    const int x = (240 - 8 * int(note.size())) / 2 + 200;
    EXPECT_EQ(pixel(screen_of_state[INSTALL_COMPLETE], x, 226), glyph('T'));
    EXPECT_EQ(pixel(screen_of_state[INSTALL_COMPLETE], x + 8 * 8, 226), glyph('i'));
}

TEST_F(DosInstallerTest, EscapeOrF12DuringTheCopyStopsItAndLeavesTheFolderAsItWas) {
    archive.assign(2 * 1024 * 1024, 0x33);  // 32 blocks of 64 KiB: the copy shows 27 presents
    write_file(folder / "GAME1.WAD", archive);
    struct Case {
        const char* what;
        uint8_t key;
        bool old_install;
    } cases[] = {{"Escape", 0x01, false}, {"F12", 0x58, false}, {"Escape over an install", 0x01, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must start from its own state of the folder, whatever the one before left.
        std::filesystem::remove_all(folder / "GAMES");
        if (c.old_install) {
            make_folders(folder / "GAMES/MOLVO");
            write_file(folder / "GAMES/MOLVO/MOLVO.EXE", std::vector<uint8_t>(300, 1));
            write_file(folder / "GAMES/MOLVO/GAME.INF", expected_inf(0, "D:"));
        }
        keys.clear();
        states.clear();
        // Left at the last run's count, it would already be at 10 or beyond, and the key would not
        // be sent.
        copy_window_moves = 0;
        most_blocks = 0;
        key_at_copy_move = 10;
        key_during_copy = c.key;
        press(10, 0x1C);
        press(20, 0x1C);
        press(30, 0x48);  // Full install
        press(40, 0x1C);
        press(200, 0x1C);  // ends the page after the copy
        // A stop asked for by the player ends with 0, unlike the failed copies above, which end
        // with 1.
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(installer_state, INSTALL_STOPPED);
        EXPECT_GT(most_blocks, 0);
        EXPECT_LT(most_blocks, 27) << "stopped before its end";
        EXPECT_EQ(pcsim_output(), "") << "no word of an install";
        if (c.old_install) {
            EXPECT_EQ(tree(folder / "GAMES/MOLVO"), (std::vector<std::string>{"GAME.INF", "MOLVO.EXE"}));
            // The 300 old bytes must still be there, although the copy had already begun when the
            // key came.
            EXPECT_EQ(read_file(folder / "GAMES/MOLVO/MOLVO.EXE"), std::vector<uint8_t>(300, 1));
            EXPECT_EQ(read_file(folder / "GAMES/MOLVO/GAME.INF"), expected_inf(0, "D:"));
        } else {
            EXPECT_FALSE(std::filesystem::exists(folder / "GAMES")) << "the folders it made go too";
        }
    }
}

}  // namespace
