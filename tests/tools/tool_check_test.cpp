// molvo-tool check: complete data passes in the loose layout and as an
// archive; each kind of damage a player would hit is reported, all at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/script.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/fixtures_video.h"
#include "tests/support/fixtures_wave.h"
#include "tests/tools/tool_run.h"

namespace {

// The default length stays well within the effects channel; callers ask for more samples only for
// music.
std::vector<uint8_t> sound(int samples = 800) { return make_wave_from_samples(test_signal(samples, 300, 5000)); }

// Both parameters exist so that a test can spoil one record and leave the rest intact. Records
// count from 0 in the order below, which is where the numbers in the expected messages come from:
// the video DOOR is scene 0 record 3 and the wait is record 5.
std::vector<uint8_t> scene_data(uint8_t wait_step = 0, const char* music = "MUS2") {
    SceneBlock hall;
    hall.records = {
        named_record(OP_SHOW_PICTURE, "HALL", 0),
        named_record(OP_PLAY_SOUND, "KNOCK"),
        named_record(OP_PLAY_MUSIC, music),
        named_record(OP_PLAY_VIDEO, "DOOR"),
        items_record(OP_GIVE_ITEMS, {3, 0x81}),  // 0x81 is hidden: it needs nothing
        number_record(OP_WAIT, 1, wait_step),
    };
    hall.hotspots = {rect_hotspot(100, 100, 200, 200, 1, 1)};
    // The 4 in this combination is why the complete data must hold the video V4.
    return build_scene_data({{0, hall}}, {combination(1, 2, 4)});
}

// Everything the game and the scene above need.
std::vector<FixtureEntry> complete_data() {
    // The base content already holds entries that tests damage by name without their being added
    // here, such as the title picture TITLE and the pointer CUR_2.
    std::vector<FixtureEntry> e = base_content();
    e.push_back({"GAME", 0, 0, scene_data()});
    e.push_back({"HALL", 1, 0, solid_bmp(576, 324, 0x1234)});
    // The Russian HALL has to stay ahead of this one, because find() takes the first entry of a
    // name and type whatever its language.
    e.push_back({"HALL", 1, 1, solid_bmp(576, 324, 0x4321)});  // English differs
    e.push_back({"KNOCK", 3, 0, sound()});
    e.push_back({"MUS1", 3, 0, sound(3000)});
    e.push_back({"MUS2", 3, 0, make_wave_of_size(300000)});  // too big for an effect, fine for music
    e.push_back({"0S1", 3, 0, sound()});
    e.push_back({"0S2", 3, 0, sound()});
    e.push_back({"INTRO", 2, 0, solid_avi(2)});
    // INTRO gets a soundtrack, while DOOR is left without one on purpose: the passing test expects
    // a note about it.
    e.push_back({"INTRO", 3, 0, sound()});
    e.push_back({"DOOR", 2, 0, solid_avi(3)});
    e.push_back({"V4", 2, 0, solid_avi(1)});
    // Items 1, 2 and 4 come from the combination and 3 from the give-items record. Each needs an
    // icon (I), a preview sound (H) and a picture (P).
    for (int item : {1, 2, 3, 4}) {
        std::string n = std::to_string(item);
        e.push_back({"I" + n, 1, 0, icon_bmp(uint16_t(item))});
        e.push_back({"H" + n, 3, 0, sound()});
        e.push_back({"P" + n, 1, 0, solid_bmp(1024, 384, uint16_t(item))});
    }
    return e;
}

// Returns the first entry with this name and type. The pointer leads into the vector, so it holds
// only until entries are added or removed. Callers use it without a null check, so the name must
// be one that complete_data() supplies.
FixtureEntry* find(std::vector<FixtureEntry>& e, const char* name, int type) {
    for (auto& x : e)
        if (x.name == name && x.type == type) return &x;
    return nullptr;
}

// The missing soundtrack of DOOR is only a note: it appears in the output, but the status stays 0
// and no problem is counted.
TEST(ToolCheck, CompleteDataPassesLooseAndPacked) {
    TempFolder dir;
    ASSERT_TRUE(write_loose_layout(dir / "loose", complete_data()));
    ToolRun loose = run_tool({"check", dir / "loose"});
    EXPECT_EQ(loose.status, 0) << loose.out << loose.err;
    EXPECT_NE(loose.out.find("no problems found"), std::string::npos) << loose.out;
    EXPECT_NE(loose.out.find("note: the soundtrack of video DOOR"), std::string::npos) << loose.out;

    // The archive lies beside the loose layout, not in it, so the second check passes on the
    // archive's content alone.
    ASSERT_TRUE(make_folders(dir / "packed"));
    ASSERT_EQ(run_tool({"pack", dir / "loose", dir / "packed/GAME1.WAD"}).status, 0);
    ToolRun packed = run_tool({"check", dir / "packed"});
    EXPECT_EQ(packed.status, 0) << packed.out << packed.err;
}

// Finds the main AVI header and overwrites its width in place. From the tag, 8 bytes skip the tag
// and the chunk size, and the width lies 32 bytes into the header, low byte first: 320 becomes 40
// 01 00 00 in hex. The frames stay as they were, so only the header disagrees with the expected
// size.
void set_avih_width(std::vector<uint8_t>& avi, uint32_t width) {
    for (size_t i = 0; i + 4 <= avi.size(); i++)
        if (std::memcmp(&avi[i], "avih", 4) == 0) {
            for (int k = 0; k < 4; k++) avi[i + 8 + 32 + size_t(k)] = uint8_t(width >> (8 * k));
            return;
        }
}

// Each case damages otherwise complete data in one way, and check must name the file, what needs
// it and what is wrong. The damage functions capture the option objects by reference, so those
// have to outlive the table.
TEST(ToolCheck, ReportsWhatAPlayerWouldHit) {
    BmpOptions deep;
    deep.bits_per_pixel = 24;
    WaveOptions stereo;
    stereo.channel_count = 2;
    struct Case {
        const char* message;
        std::function<void(std::vector<FixtureEntry>&)> damage;
    } cases[] = {
        {"IMG/HALL.BMP (scene 0 record 0): 640x480, not 576x324",
         [](auto& e) { find(e, "HALL", 1)->bytes = solid_bmp(640, 480, 1); }},
        {"IMG/I3.BMP (the icon of item 3", [&](auto& e) {
             // This damage is used twice: this case looks for the file and its role in the
             // message, the next one for the reason. The 7200 pixels are 60 times 120, so the
             // depth is the only thing wrong with the icon.
             find(e, "I3", 1)->bytes = make_bmp16(60, 120, std::vector<uint16_t>(7200, 1), deep);
         }},
        {"24 bits per pixel, not 16", [&](auto& e) {
             find(e, "I3", 1)->bytes = make_bmp16(60, 120, std::vector<uint16_t>(7200, 1), deep);
         }},
        {"IMG/CUR_2.BMP (the pointer): 64 pixels wide",
         [](auto& e) { find(e, "CUR_2", 1)->bytes = solid_bmp(64, 128, 1); }},
        {"SND/KNOCK.WAV (scene 0 record 1): the mixer cannot play it: 2 channels, not mono",
         [&](auto& e) { find(e, "KNOCK", 3)->bytes = make_wave_from_samples(test_signal(800, 300, 900), stereo); }},
        {"SND/H1.WAV (the preview of item 1): 300000 bytes, more than the 262144 bytes of the effects channel",
         [](auto& e) { find(e, "H1", 3)->bytes = make_wave_of_size(300000); }},
        {"FMV/DOOR.AVI (scene 0 record 3): a frame takes 70001 bytes, more than the player's 65536",
         [](auto& e) { find(e, "DOOR", 2)->bytes = make_avi({std::vector<uint8_t>(70001, 0)}); }},
        {"FMV/INTRO.AVI (the intro): 320x324, not 576x324",
         [](auto& e) { set_avih_width(find(e, "INTRO", 2)->bytes, 320); }},
        {"missing video V4 (combination 0 needs it): FMV/V4.AVI",
         [](auto& e) { find(e, "V4", 2)->name = "V5"; }},
        {"missing picture P2 in the Russian game", [](auto& e) { find(e, "P2", 1)->language = 1; }},
        {"missing sound 0S1", [](auto& e) { find(e, "0S1", 3)->name = "0S3"; }},
        {"GAME.SEQ: scene 0 record 5: step", [](auto& e) { find(e, "GAME", 0)->bytes = scene_data(9); }},
        {"scene 0 record 2 names the sound '../MUS2', which the game treats as missing",
         [](auto& e) { find(e, "GAME", 0)->bytes = scene_data(0, "../MUS2"); }},
    };
    // Every case starts from a fresh copy and a fresh folder, so no damage carries over into the
    // next.
    for (const auto& c : cases) {
        std::vector<FixtureEntry> entries = complete_data();
        c.damage(entries);
        TempFolder dir;
        ASSERT_TRUE(write_loose_layout(dir.path(), entries));
        ToolRun r = run_tool({"check", dir.path()});
        EXPECT_EQ(r.status, 1) << c.message << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << "expected '" << c.message << "' in\n" << r.out;
        // The details go to standard output and the count to standard error. The count also proves
        // that one damage is not reported twice, and that a renamed entry such as V5 or 0S3, which
        // nothing needs, is not a problem by itself.
        EXPECT_NE(r.err.find("1 problem"), std::string::npos) << c.message << "\n" << r.out << r.err;
    }
}

TEST(ToolCheck, ListsEveryProblemAtOnceAlsoInAnArchive) {
    std::vector<FixtureEntry> entries = complete_data();
    // Renaming takes MUS1 away in both languages, since the complete data has only a Russian one;
    // hence "in neither language" below.
    find(entries, "MUS1", 3)->name = "MUS9";
    find(entries, "TITLE", 1)->bytes = solid_bmp(320, 200, 1);
    TempFolder dir;
    ASSERT_TRUE(write_archive(dir / "GAME1.WAD", entries));
    ToolRun r = run_tool({"check", dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("missing sound MUS1 (the music of a new game needs it): in neither language"),
              std::string::npos)
        << r.out;
    // Inside an archive there is no path to print, so the message names the archive, the entry,
    // its type and its language instead of IMG/TITLE.BMP.
    EXPECT_NE(r.out.find("GAME1.WAD: TITLE (image, ru) (the title screen): 320x200, not 640x480"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("2 problems"), std::string::npos) << r.err;
}

TEST(ToolCheck, AnEntryWhoseDataRunsPastTheEndMakesTheGameRefuseTheArchive) {
    TempFolder dir;
    ASSERT_TRUE(write_archive(dir / "GAME1.WAD", complete_data()));
    // KNOCK's directory entry claims almost 4 GiB.
    std::vector<uint8_t> archive = read_file(dir / "GAME1.WAD");
    bool patched = false;
    // The directory is the first 16384 bytes, 1024 slots of 16 bytes each, so the scan goes slot
    // by slot and never looks into the data behind it. Comparing 6 bytes takes in the zero after
    // KNOCK, so a longer name with the same beginning does not match.
    for (size_t at = 0; at + 16 <= 16384 && !patched; at += 16)
        if (std::memcmp(&archive[at], "KNOCK", 6) == 0) {
            // The last four bytes of a slot become 0xFFFFFFFF, which is 4294967295, far past the
            // end of this small archive.
            for (size_t k = 12; k < 16; k++) archive[at + k] = 0xFF;
            patched = true;
        }
    ASSERT_TRUE(patched);
    ASSERT_TRUE(write_file(dir / "GAME1.WAD", archive));
    ToolRun r = run_tool({"check", dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("GAME1.WAD: KNOCK: its data runs past the end of the archive (the game refuses the archive "
                         "as damaged)"),
              std::string::npos)
        << r.out;
    // An entry the game cannot use counts as absent, so the scene record that plays it is reported
    // as well.
    EXPECT_NE(r.out.find("missing sound KNOCK (scene 0 record 1 needs it)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("cannot be read"), std::string::npos) << "nothing is read past the end\n" << r.out;
}

// check reports an archive the game will not open: one larger than the
// largest the game opens (sparse files, they take no room), or with no
// directory at all.
TEST(ToolCheck, AnArchiveTheGameWillNotOpenIsReported) {
    const char* too_large = "the game opens archives of at most 2147483647 bytes and refuses this one";
    const char* no_entry = "the directory holds no entry";
    // A row gives the text that must appear or the text that must not, and the other one is null.
    // The first two rows sit on either side of the limit: 2147483647 bytes still pass and one byte
    // more is refused. The first size is widened to 64 bits before the 1 is added, as the sum does
    // not fit in 32.
    struct Case {
        int64_t size;  // 0: as written
        bool zero_directory;
        const char* reported;
        const char* not_reported;
    } cases[] = {
        {int64_t(INT32_MAX) + 1, false, too_large, nullptr},
        {int64_t(INT32_MAX), false, nullptr, too_large},
        {0, true, no_entry, nullptr},
    };
    for (const Case& c : cases) {
        // Names the row by its size in any failure below, as the checks themselves do not say
        // which one is running.
        SCOPED_TRACE(c.size);
        TempFolder dir;
        ASSERT_TRUE(write_archive(dir / "GAME1.WAD", complete_data()));
        std::vector<uint8_t> archive = read_file(dir / "GAME1.WAD");
        // Zeroing the first 16384 bytes clears every directory slot and leaves the data behind
        // them untouched.
        if (c.zero_directory) std::fill(archive.begin(), archive.begin() + 16384, 0);
        ASSERT_TRUE(write_file(dir / "GAME1.WAD", archive));
        if (c.size) {
            // Here truncate makes the file longer: the added part reads as zeros, while the
            // directory and the data in front stay valid. The size is thus the only thing that
            // differs from a good archive.
            ASSERT_EQ(::truncate((dir / "GAME1.WAD").c_str(), off_t(c.size)), 0);
        }
        ToolRun r = run_tool({"check", dir.path()});
        if (c.reported) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.out.find(c.reported), std::string::npos) << r.out;
        }
        if (c.not_reported) {
            // At exactly the limit the check must pass outright, so the long run of unused zeros
            // after the data is no problem either.
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.out.find(c.not_reported), std::string::npos) << r.out;
        }
    }
}

}  // namespace
