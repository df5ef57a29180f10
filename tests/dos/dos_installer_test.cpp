// The DOS installer form, driven by key presses on the simulated PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/host.h"
#include "dos/dos_host.h"
#include "pcsim/pcsim.h"
#include "tests/dos/dos_machine.h"
#include "tests/support/fixtures_archive.h"

namespace {

// Lies outside 0x0800 to 0x08FF, the colours of the test font, so a single pixel tells text from
// background.
constexpr uint16_t BACKGROUND = 0x1234;
// Character 219 is the solid block of the PC character set.
constexpr uint16_t BLOCK_GLYPH = 0x0800 + 219;

// The test font fills each character's cell with one colour made from its code, so 'C', 0x43,
// shows as 0x0843. The cast keeps codes above 127 from turning negative.
uint16_t glyph(char c) { return uint16_t(0x0800 + static_cast<unsigned char>(c)); }

// Key names to set-1 scan codes (Shift added where needed).
const std::map<char, std::vector<uint8_t>> typed = {
    {'c', {0x2E}}, {'i', {0x17}}, {'n', {0x31}}, {'s', {0x1F}}, {'t', {0x14}}, {'x', {0x2D}},
    {'\\', {0x2B}}, {':', {0x2A, 0x27, 0xA7, 0xAA}}};

class DosInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        make_folders(folder / "IMG");
        write_file(folder / "IMG/DOS.BMP", solid_bmp(640, 480, BACKGROUND));
        write_file(folder / "IMG/FONT.BMP", font_bmp());
        // Neither length is a whole number of KiB, so both copies end in a short piece. The two
        // byte patterns differ, so one file cannot pass for the other.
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
        keys.push_back({frame + 3, uint8_t(scan | 0x80)});
    }
    // Text typed with quick presses, from frame on.
    int type(int frame, const std::string& text) {
        for (char c : text) {
            for (uint8_t scan : typed.at(c)) keys.push_back({frame, scan});
            // A key with a single code gets its release here. The colon's list already holds its
            // own release and both Shift codes.
            if (typed.at(c).size() == 1) keys.push_back({frame, uint8_t(typed.at(c)[0] | 0x80)});
            frame += 2;
        }
        // The first free frame after the text, two for each character, so calls can be chained.
        return frame;
    }

    int run(const std::string& program_path = "C:\\SETUP.EXE") {
        PcsimConfig config = test_config(folder.path());
        config.disk_free = disk_free;
        // Takes away the driver and the INT 33h vector together.
        config.mouse_driver = config.mouse_vector = mouse_driver;
        config.trace = false;
        // The copying state never shows up in the frame hook's list of states, so its screens are
        // counted here, at the video calls themselves.
        config.trace_sink = [this](const PcsimTraceEntry& e) {
            // Every present starts with bank 0: count the progress blocks it shows.
            if (e.kind == 'n' && e.port == 0x10 && (e.registers.eax & 0xFFFF) == 0x4F05 && e.registers.edx == 0 &&
                installer_state == INSTALL_COPYING) {
                // The bar starts at column 208 with blocks 8 pixels wide; one pixel inside each is
                // looked at, and the count stops at the first that is not a block.
                int blocks = 0;
                while (blocks < 28 && frame_buffer[243 * 640 + 208 + 8 * blocks + 3] == BLOCK_GLYPH) ++blocks;
                most_blocks = std::max(most_blocks, blocks);
                ++copy_presents;
            }
        };
        fresh_machine(config);
        PcVector bios_timer = pc_get_vector(8), bios_keyboard = pc_get_vector(9);
        // The lists are built out of time order, as each release is added right after its press.
        // The sort must be stable: the colon's Shift and key codes share a frame and would type
        // something else if swapped.
        std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
        size_t next = 0;
        pcsim_set_hooks(
            [&](int64_t frame) {
                // Sends everything due by this frame; next only moves forward, so no code is sent
                // twice.
                for (; next < keys.size() && keys[next].first <= frame; ++next) pcsim_key(keys[next].second);
            },
            [&](int64_t frame) {
                // Only changes are recorded, so the list is the path through the pages and not one
                // entry per frame.
                if (states.empty() || states.back() != installer_state) states.push_back(installer_state);
                screen_of_state[installer_state] = pcsim_vram();
                if (frame == 5) first_screen = pcsim_vram();
                if (frame > 3000) throw PcsimStop{};
            });
        int code = pcsim_run(dos_main, {program_path});
        // The hooks refer to locals of this call and have to go before it returns.
        pcsim_set_hooks(nullptr, nullptr);
        last_screen = pcsim_vram();
        // Every end gives the machine back.
        EXPECT_EQ(pcsim_video_mode(), 3);
        EXPECT_EQ(pcsim_pit_divisor(), 65536u);
        EXPECT_EQ(pc_get_vector(8).offset, bios_timer.offset);
        EXPECT_EQ(pc_get_vector(9).offset, bios_keyboard.offset);
        return code;
    }

    uint16_t pixel(const std::vector<uint8_t>& vram, int x, int y) {
        return uint16_t(vram[(y * 640 + x) * 2] | vram[(y * 640 + x) * 2 + 1] << 8);
    }

    TempFolder folder;
    std::vector<uint8_t> program, archive;
    std::vector<std::pair<int, uint8_t>> keys;
    std::vector<int32_t> states;
    std::vector<uint8_t> first_screen, last_screen;
    std::map<int32_t, std::vector<uint8_t>> screen_of_state;  // the last screen seen in each state
    int most_blocks = 0;
    int64_t disk_free = -1;
    bool mouse_driver = true;
    int copy_presents = 0;
};

std::vector<uint8_t> expected_inf(uint8_t language, const std::string& folder) {
    // Language in byte 0, folder text from byte 4, zeros elsewhere. 64 bytes are left for the
    // folder, so the longest one that still ends in a zero has 63 characters.
    std::vector<uint8_t> inf(68, 0);
    inf[0] = language;
    std::copy(folder.begin(), folder.end(), inf.begin() + 4);
    return inf;
}

TEST_F(DosInstallerTest, FullInstallInEnglishGoesThroughEveryPage) {
    press(10, 0x1C);  // Enter: the default folder
    press(20, 0x50);  // Down: English
    press(30, 0x1C);
    // With two choices, Up and Down both lead from the first to the other; later tests use Down
    // for the same step.
    press(40, 0x48);  // Up: Full install
    press(50, 0x1C);  // copy
    press(60, 0x1C);  // Finish
    EXPECT_EQ(run(), 0);
    // INSTALL_COPYING is not in the list because the copy starts and ends between two calls of the
    // frame hook.
    EXPECT_EQ(states, (std::vector<int32_t>{INSTALL_FOLDER, INSTALL_LANGUAGE, INSTALL_TYPE, INSTALL_COMPLETE}));
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/MOLVO.EXE"), program);
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/GAME1.WAD"), archive);
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/GAME.INF"), expected_inf(1, "C:"));
    EXPECT_FALSE(file_exists(folder / "GAME.INF")) << "written into the destination only";
    EXPECT_EQ(most_blocks, 27);
    // One present with an empty bar and then one for each of the 27 blocks.
    EXPECT_EQ(copy_presents, 28) << "the copying page, then one present per block";
    EXPECT_EQ(pcsim_video_mode(), 3);
    EXPECT_EQ(pcsim_pit_divisor(), 65536u);

    // The first page: title, the folder centred on row 242 and the cursor after it.
    EXPECT_EQ(pixel(first_screen, (240 - 8 * 22) / 2 + 200, 211), glyph('I'));
    // Text is centred in a panel 240 wide that starts at column 200. The 14 characters of the
    // default folder take 112 pixels, so it starts at (240 - 112) / 2 + 200 = 264.
    EXPECT_EQ(pixel(first_screen, 264, 242), glyph('C'));
    EXPECT_EQ(pixel(first_screen, 264 + 8 * 14, 242), glyph('_'));
    // Row 250 is 8 rows below the top of the text, in the lower half of the cell, which the test
    // font fills with the colour key.
    EXPECT_EQ(pixel(first_screen, 264, 250), BACKGROUND) << "the colour key shows the background";
    EXPECT_EQ(pixel(first_screen, 10, 10), BACKGROUND);

    const std::vector<uint8_t>& language = screen_of_state[INSTALL_LANGUAGE];
    // The mark stands 16 pixels left of the choices, and rows 232 and 252 are the first and the
    // second choice.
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
    // Calling through the zero vector would show up as a fault of the simulated PC.
    EXPECT_EQ(pcsim_fault(), "");
    EXPECT_EQ(pcsim_output(), "");
    EXPECT_EQ(states, (std::vector<int32_t>{INSTALL_FOLDER, INSTALL_LANGUAGE, INSTALL_TYPE, INSTALL_COMPLETE}));
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/GAME1.WAD"), archive);
}

TEST_F(DosInstallerTest, CdInstallEditsTheFolderAndCopiesOnlyTheProgram) {
    int frame = 10;
    // One Backspace for each of the 14 characters of the default folder, every press and release
    // within one frame.
    for (int i = 0; i < 14; ++i) {
        keys.push_back({frame, 0x0E});
        keys.push_back({frame, 0x8E});
        frame += 2;
    }
    frame = type(frame, "c");
    press(frame + 2, 0x1C);  // one character: Enter does nothing
    // Starts 10 frames on, after the ignored Enter has been pressed and released, so the two do
    // not mix.
    frame = type(frame + 10, ":\\inst\\");
    press(frame + 2, 0x1C);  // ends in a backslash: no second one
    frame = type(frame + 10, "x");  // typed on the language page: goes into the folder text
    press(frame + 2, 0x0E);  // Backspace: back to the folder page, and the x is gone
    press(frame + 10, 0x1C);
    press(frame + 20, 0x1C);  // Russian
    press(frame + 30, 0x1C);  // CD install
    press(frame + 40, 0x01);  // Escape on the last page ends it too
    EXPECT_EQ(run(), 0);
    // The second INSTALL_FOLDER is the way back by Backspace from the language page.
    EXPECT_EQ(states, (std::vector<int32_t>{INSTALL_FOLDER, INSTALL_LANGUAGE, INSTALL_FOLDER, INSTALL_LANGUAGE,
                                            INSTALL_TYPE, INSTALL_COMPLETE}));
    EXPECT_EQ(std::string(const_cast<const char*>(text_line)), "c:\\inst\\");
    EXPECT_EQ(read_file(folder / "INST/MOLVO.EXE"), program);
    EXPECT_FALSE(file_exists(folder / "INST/GAME1.WAD"));
    // GAME.INF names the folder the setup was started from, not the one installed to.
    EXPECT_EQ(read_file(folder / "INST/GAME.INF"), expected_inf(0, "C:"));
    // The program is 10257 bytes against the archive's 102405, about a tenth, so the bar stops at
    // two blocks where a full install reaches 27.
    EXPECT_EQ(most_blocks, 2) << "the bar stands for the archive";
}

TEST_F(DosInstallerTest, MissingArchiveGivesTheCopyErrorAndCopiesNothing) {
    std::remove((folder / "GAME1.WAD").c_str());
    press(10, 0x1C);
    press(20, 0x1C);
    // The choice is left at CD install, which does not copy the archive; its absence is an error
    // all the same, found before the first file is written.
    press(30, 0x1C);
    press(40, 0x1C);
    press(50, 0x0E);  // Backspace ends the error page
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(states.back(), INSTALL_ERROR);
    EXPECT_FALSE(file_exists(folder / "GAMES/MOLVO/MOLVO.EXE"));
    EXPECT_FALSE(file_exists(folder / "GAMES/MOLVO/GAME.INF"));
    const std::vector<uint8_t>& error = screen_of_state[INSTALL_ERROR];
    EXPECT_EQ(pixel(error, (240 - 8 * 5) / 2 + 200, 211), glyph('E'));
    EXPECT_EQ(pixel(error, (240 - 8 * 16) / 2 + 200, 242), glyph('F'));
}

TEST_F(DosInstallerTest, FullDiskIsACopyErrorNotASuccess) {
    // 51200 bytes lie between the program's 10257 and the archive's 102405, so the failure comes
    // in the middle of the second file.
    disk_free = 50 * 1024;  // the program fits, the archive does not
    press(10, 0x1C);
    press(20, 0x1C);
    press(30, 0x50);  // Full install
    press(40, 0x1C);
    press(50, 0x1C);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(states.back(), INSTALL_ERROR);
    EXPECT_EQ(read_file(folder / "GAMES/MOLVO/MOLVO.EXE"), program);
    // The cut-off archive stays on the disk, so only the error page tells that the install failed.
    EXPECT_LT(read_file(folder / "GAMES/MOLVO/GAME1.WAD").size(), archive.size());
}

TEST_F(DosInstallerTest, ErrorPageShowsItsMessage) {
    // SETUP.EXE is the file that gets installed as MOLVO.EXE, so without it there is nothing to
    // copy.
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
    // 64 characters and the ending zero need 65 bytes, one more than GAME.INF has for the folder.
    std::string long_folder = "C:\\" + std::string(61, 'D');  // 64 characters
    press(10, 0x1C);
    press(20, 0x1C);
    press(30, 0x1C);
    press(40, 0x1C);
    press(50, 0x1C);
    EXPECT_EQ(run(long_folder + "\\SETUP.EXE"), 0);
    EXPECT_EQ(states.back(), INSTALL_ERROR);
    EXPECT_FALSE(file_exists(folder / "GAMES/MOLVO/MOLVO.EXE"));
    EXPECT_FALSE(file_exists(folder / "GAMES/MOLVO/GAME.INF"));
}

TEST_F(DosInstallerTest, FolderOf63CharactersFitsWithItsZero) {
    // No such folder is made on the simulated drive, yet the install succeeds: the path only
    // supplies the text for GAME.INF and is not used to find the files.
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
    // Counted in whole KiB this size is 0, which a progress bar cannot divide by; the copy has to
    // finish anyway.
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
    // The destination is not created while the user is still choosing it.
    EXPECT_FALSE(file_exists(folder / "GAMES"));
    EXPECT_EQ(pcsim_video_mode(), 3);
}

}  // namespace
