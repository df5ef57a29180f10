// A whole game start on the simulated PC: title, click, intro, game with
// music; what the card plays is what the mixer made.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>

#include "core/archive.h"
#include "core/byte_reader.h"
#include "core/host.h"
#include "core/inventory.h"
#include "core/mixer.h"
#include "core/saves.h"
#include "core/screens.h"
#include "core/script.h"
#include "dos/dos_host.h"
#include "pcsim/pcsim.h"
#include "tests/dos/dos_machine.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/fixtures_video.h"
#include "tests/support/fixtures_wave.h"

namespace {

// The two bytes differ, 0x69 low and 0x4A high, so the byte checks on the video memory would
// notice them swapped.
constexpr uint16_t TITLE_COLOUR = 0x4A69;
constexpr int INTRO_FRAMES = 20;  // four ticks each

// What one run leaves behind for the checks. A screen of -1 means the run ended before frame 200.
struct GameRun {
    std::vector<uint8_t> title_screen;
    std::vector<uint16_t> intro_colours;  // the view's centre during the intro
    int code = 0;
    int32_t screen = -1;
};

class DosGameTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        std::vector<int16_t> music(30000);
        // The wave swings between 2000 and 8000 and so never touches zero. The search for the
        // start of the music relies on a first sample that stands out from silence.
        for (size_t i = 0; i < music.size(); ++i) music[i] = int16_t(5000 + 3000 * std::sin(double(i) * 0.05));
        ASSERT_TRUE(write_archive(folder / "GAME1.WAD",
                                  {{"TITLE", 1, 0, solid_bmp(640, 480, TITLE_COLOUR)},
                                   {"INTRO", 2, 0, solid_avi(INTRO_FRAMES)},
                                   {"MUS1", 3, 0, make_wave_from_samples(music)}}));
    }

    GameRun run_game(int major, int minor) {
        PcsimConfig config = test_config(folder.path());
        config.trace = false;
        config.environment["BLASTER"] = "A220 I5 D1 H5 T6";
        config.dsp_major = major;
        config.dsp_minor = minor;
        fresh_machine(config);
        GameRun result;
        bios_timer = pc_get_vector(8);
        bios_keyboard = pc_get_vector(9);
        pcsim_set_hooks(
            [](int64_t frame) {
                if (frame == 30) pcsim_mouse_buttons(1);
                if (frame == 33) pcsim_mouse_buttons(0);
                if (frame == 400) pcsim_key(0x58);  // F12
            },
            [&](int64_t frame) {
                if (frame == 20) result.title_screen = pcsim_vram();
                if (screens.state == 1) {
                    std::vector<uint8_t> vram = pcsim_vram();
                    size_t at = size_t(32 + 162) * 640 + 33 + 288;
                    uint16_t colour = uint16_t(vram[at * 2] | vram[at * 2 + 1] << 8);
                    if (result.intro_colours.empty() || result.intro_colours.back() != colour)
                        result.intro_colours.push_back(colour);
                }
                if (frame == 200) result.screen = int32_t(screens.state);
                if (frame > 600) throw PcsimStop{};
            });
        result.code = pcsim_run(dos_main, {"C:\\MOLVO.EXE"});
        pcsim_set_hooks(nullptr, nullptr);
        return result;
    }

    TempFolder folder;
    PcVector bios_timer{}, bios_keyboard{};
};


// The mixer's own output from the moment the music starts.
template <typename T>
std::vector<T> reference_mix(int bits, size_t count) {
    // Drives the mixer alone, with no card, from a reset state. It uses the music volume that the
    // run before it left in game_config, so both mixes are scaled alike.
    mixer_reset();
    EXPECT_TRUE(archive_open(1));
    set_channel_volume(CHANNEL_MUSIC, game_config.music_volume);
    EXPECT_TRUE(load_sound(CHANNEL_MUSIC, "MUS1"));
    // The mixer is called for whole blocks of 4096, so the last call can write past count. For a
    // count of 5000 the calls start at 0 and 4096 and write 8192 samples, which the spare 4096
    // hold; the resize then cuts the rest.
    std::vector<T> out(count + 4096);
    for (size_t done = 0; done < count; done += 4096) mix_sound(out.data() + done, bits, 4096);
    archive_close();
    out.resize(count);
    return out;
}

TEST_P(DosGameTest, GameStartsAndTheCardPlaysTheMixedMusic) {
    const int major = GetParam();
    GameRun run = run_game(major, major == 4 ? 5 : 2);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.screen, 4) << "the click on the title led into the game";
    ASSERT_FALSE(run.title_screen.empty());
    EXPECT_EQ(run.title_screen[(240 * 640 + 320) * 2], uint8_t(TITLE_COLOUR));
    EXPECT_EQ(run.title_screen[(240 * 640 + 320) * 2 + 1], uint8_t(TITLE_COLOUR >> 8));
    // The intro video comes off the second file handle, one frame every four ticks.
    // (The last frame goes out in the frame that starts the game.)
    ASSERT_GE(run.intro_colours.size(), size_t(INTRO_FRAMES - 2));
    for (int i = 1; i < INTRO_FRAMES - 1; ++i)
        EXPECT_NE(std::find(run.intro_colours.begin(), run.intro_colours.end(), solid_colour(i)),
                  run.intro_colours.end()) << "frame " << i;
    EXPECT_EQ(pcsim_video_mode(), 3);
    EXPECT_EQ(pcsim_pit_divisor(), 65536u);
    EXPECT_EQ(pc_get_vector(8).offset, bios_timer.offset);
    EXPECT_EQ(pc_get_vector(9).offset, bios_keyboard.offset);
    EXPECT_EQ(pcsim_mouse_shown(), 0);
    EXPECT_EQ(pcsim_dos_memory_in_use(), 0u) << "the ring given back";
    EXPECT_FALSE(pcsim_speaker_on());

    const PcsimPlayed& played = pcsim_played();
    const int bits = major >= 4 ? 16 : 8;
    ASSERT_EQ(played.bits, bits);
    // The transfer check's silent block of 32 samples comes first. Then the
    // card plays ring positions 0..4094 each cycle; what the mixer wrote in
    // one cycle is heard in the next, and position 4095 is never heard.
    const size_t check_block = 32;
    const size_t size = (bits == 16 ? played.samples16.size() : played.bytes8.size()) - check_block;
    auto heard = [&](size_t k) -> int {
        return bits == 16 ? played.samples16[check_block + k] : played.bytes8[check_block + k];
    };
    const int silence = bits == 16 ? 0 : 128;
    for (size_t k = 0; k < 4095 && k < size; ++k) ASSERT_EQ(heard(k), silence) << "the ring starts silent";
    std::vector<int> mixed;  // -1 where the card never plays the sample
    for (size_t lap = 1; lap * 4095 < size; ++lap)
        for (size_t q = 0; q < 4096; ++q) {
            size_t k = lap * 4095 + q;
            mixed.push_back(q == 4095 || k >= size ? -1 : heard(k));
        }
    size_t start = 0;
    while (start < mixed.size() && (mixed[start] == silence || mixed[start] < 0)) ++start;
    ASSERT_LT(start, mixed.size()) << "the music is heard";
    ASSERT_GT(mixed.size() - start, 40000u);
    // The music begins on a whole mixing call of the timer interrupt, right after a refill.
    const size_t compare = mixed.size() - start;
    std::vector<int> expected;
    if (bits == 16) {
        for (int16_t s : reference_mix<int16_t>(16, compare)) expected.push_back(s);
    } else {
        for (uint8_t s : reference_mix<uint8_t>(8, compare)) expected.push_back(s);
    }
    size_t checked = 0;
    for (size_t j = 0; j < compare; ++j) {
        if (mixed[start + j] < 0) continue;
        ASSERT_EQ(mixed[start + j], expected[j]) << "sample " << j << " of the music";
        ++checked;
    }
    EXPECT_GT(checked, 40000u);
}

INSTANTIATE_TEST_SUITE_P(Dsp, DosGameTest, ::testing::Values(4, 3));

// The GAME resource with scene 0 only: its records, then one hotspot.
std::vector<uint8_t> one_scene(const std::vector<std::array<uint8_t, 12>>& records, const Hotspot& hotspot) {
    // Starts with a zeroed header whose first entry is the offset of scene 0. That offset equals
    // the header's own size, so it has to be stored before the vector grows.
    std::vector<uint8_t> data(SCENE_HEADER_BYTES, 0);
    store_u32le(&data[0], uint32_t(data.size()));
    size_t at = data.size();
    // Two 32-bit counts, the records, and one more 12-byte slot for the hotspot. Four records give
    // 8 + 12 * 5 = 68 bytes.
    data.resize(at + 8 + 12 * (records.size() + 1));
    store_u32le(&data[at], uint32_t(records.size()));
    store_u32le(&data[at + 4], 1);
    at += 8;
    for (const auto& record : records) {
        std::copy(record.begin(), record.end(), data.begin() + long(at));
        at += 12;
    }
    // The slot has 12 bytes, so Hotspot may not be larger than that.
    std::memcpy(&data[at], &hotspot, sizeof hotspot);
    return data;
}

// step: the records to go on by, 0 to end.
std::array<uint8_t, 12> record(Opcode opcode, const char* name, uint8_t item, uint8_t step) {
    // Bytes 0 to 7 hold the name or, without a name, the item number in byte 0; bytes 8 and 9 hold
    // the opcode and byte 10 the step. A name of eight characters fills its field with no ending
    // zero. Item 4 with a null name gives a record that starts with 4.
    std::array<uint8_t, 12> r{};
    for (int i = 0; name && i < 8 && name[i]; ++i) r[size_t(i)] = uint8_t(name[i]);
    if (!name) r[0] = item;
    store_u16le(&r[8], opcode);
    r[10] = step;
    return r;
}

// A hotspot whose script plays two effects and then gives item 4: the
// second waits for the first to end, which needs the mixer drained.
bool write_door_archive(const std::string& path) {
    constexpr int32_t HALF_SECOND = 11025;
    std::vector<int16_t> effect(HALF_SECOND, 3000);
    std::vector<int16_t> icon(60 * 120, 0x1111);
    const Hotspot door{0, 0, 1, 100, 100, 300, 300};
    return write_archive(
        path, {{"TITLE", 1, 0, solid_bmp(640, 480, TITLE_COLOUR)},
               {"FRAME", 1, 0, solid_bmp(640, 480, 0x0101)},
               {"ROOM0", 1, 0, solid_bmp(576, 324, 0x2222)},
               {"I4", 1, 0, make_bmp16(60, 120, std::vector<uint16_t>(icon.begin(), icon.end()))},
               {"INTRO", 2, 0, solid_avi(2)},
               {"KNOCK", 3, 0, make_wave_from_samples(effect)},
               {"CREAK", 3, 0, make_wave_from_samples(effect)},
               {"GAME", 0, 0,
                one_scene({record(OP_SHOW_PICTURE, "ROOM0", 0, 0), record(OP_PLAY_SOUND, "KNOCK", 0, 1),
                           record(OP_PLAY_SOUND, "CREAK", 0, 1), record(OP_GIVE_ITEMS, nullptr, 4, 0)},
                          door)}});
}

class DosSilentGameTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_TRUE(write_door_archive(folder / "GAME1.WAD")); }
    TempFolder folder;
};

TEST_P(DosSilentGameTest, ScriptWithTwoSoundsGoesOnAtTheRealRate) {
    PcsimConfig config = test_config(folder.path());
    config.trace = false;
    if (*GetParam()) config.environment["BLASTER"] = GetParam();
    fresh_machine(config);
    constexpr int CLICK = 100;
    int32_t screen_at_click = -1;
    int given_at = -1;
    pcsim_set_hooks(
        [&](int64_t frame) {
            if (frame == 30) pcsim_mouse_buttons(1);  // the title: the intro starts
            if (frame == 33) pcsim_mouse_buttons(0);
            if (frame == CLICK - 10) pcsim_mouse_move(200, 200);
            if (frame == CLICK) pcsim_mouse_buttons(1);
            if (frame == CLICK + 3) pcsim_mouse_buttons(0);
            if (frame == 400) pcsim_key(0x58);  // F12
        },
        [&](int64_t frame) {
            if (frame == CLICK) screen_at_click = screens.state;
            if (given_at < 0 && item_index(4) >= 0) given_at = int(frame);
            if (frame > 600) throw PcsimStop{};
        });
    EXPECT_EQ(pcsim_run(dos_main, {"C:\\MOLVO.EXE"}), 0);
    pcsim_set_hooks(nullptr, nullptr);
    EXPECT_EQ(screen_at_click, SCREEN_GAME);
    ASSERT_GT(given_at, 0) << "the script went on past its second sound";
    // The second sound starts when the first, half a second long, has ended.
    EXPECT_GE(given_at - CLICK, 30);
    EXPECT_LE(given_at - CLICK, 40);
}

// No BLASTER; a card at another port than BLASTER says (nothing answers); a
// card that answers.
INSTANTIATE_TEST_SUITE_P(Cards, DosSilentGameTest, ::testing::Values("", "A240 I5 D1 H5", "A220 I5 D1 H5"));

// The screen shows what the frame buffer holds after every frame, though a
// present sends only what the core drew: title, intro, the scene, the
// pointer moving over all of it, the item given to the bar.
class DosScreenTest : public DosSilentGameTest {};

TEST_P(DosScreenTest, TheScreenEqualsTheFrameBufferAfterEveryFrame) {
    PcsimConfig config = test_config(folder.path());
    config.trace = false;
    config.environment["BLASTER"] = "A220 I5 D1 H5";
    if (std::string(GetParam()) == "linear") config.vesa.linear_base = 0xE0000000;
    if (std::string(GetParam()) == "4 KiB steps") config.vesa.granularity_kib = 4;
    fresh_machine(config);
    int compared = 0, differing = 0, first_difference = -1;
    pcsim_set_hooks(
        [&](int64_t frame) {
            if (frame == 30) pcsim_mouse_buttons(1);
            if (frame == 33) pcsim_mouse_buttons(0);
            // Round and round, over the view, the bar and the edges, and
            // to the door for a click.
            const bool roaming = (frame > 40 && frame < 90) || (frame > 110 && frame < 380);
            if (roaming) pcsim_mouse_move(frame % 50 < 25 ? 23 : -23, frame % 30 < 15 ? 17 : -17);
            if (frame == 90) pcsim_mouse_move(-1000, -1000);
            if (frame == 92) pcsim_mouse_move(200, 200);
            if (frame == 100) pcsim_mouse_buttons(1);
            if (frame == 103) pcsim_mouse_buttons(0);
            if (frame == 400) pcsim_key(0x58);
        },
        [&](int64_t frame) {
            // At the retrace the program waits for the next tick: the frame is out.
            if (frame < 10) return;
            std::vector<uint8_t> vram = pcsim_vram();
            ++compared;
            if (std::memcmp(vram.data(), frame_buffer, sizeof frame_buffer) != 0) {
                ++differing;
                if (first_difference < 0) first_difference = int(frame);
            }
        });
    EXPECT_EQ(pcsim_run(dos_main, {"C:\\MOLVO.EXE"}), 0);
    pcsim_set_hooks(nullptr, nullptr);
    EXPECT_GT(compared, 350);
    EXPECT_EQ(differing, 0) << "first at refresh " << first_difference;
    EXPECT_GE(item_index(4), 0) << "the item reached the bar";
}

INSTANTIATE_TEST_SUITE_P(Screens, DosScreenTest, ::testing::Values("window", "4 KiB steps", "linear"));

// F5 and F9 on DOS, through the keyboard interrupt: saved before the door
// gives item 4, loaded after it.
TEST(DosQuickSaveTest, F5SavesAndF9LoadsInTheGame) {
    TempFolder folder;
    ASSERT_TRUE(write_door_archive(folder / "GAME1.WAD"));
    PcsimConfig config = test_config(folder.path());
    config.trace = false;
    fresh_machine(config);
    bool given = false;
    pcsim_set_hooks(
        [](int64_t frame) {
            if (frame == 30) pcsim_mouse_buttons(1);  // the title: the intro starts
            if (frame == 33) pcsim_mouse_buttons(0);
            if (frame == 60) pcsim_key(0x3F);  // F5 down
            if (frame == 62) pcsim_key(0xBF);  // and up
            if (frame == 90) pcsim_mouse_move(200, 200);
            if (frame == 100) pcsim_mouse_buttons(1);  // the door
            if (frame == 103) pcsim_mouse_buttons(0);
            if (frame == 200) pcsim_key(0x43);  // F9
            if (frame == 202) pcsim_key(0xC3);
            if (frame == 260) pcsim_key(0x58);  // F12
        },
        [&](int64_t frame) {
            if (frame == 190) given = item_index(4) >= 0;
            if (frame > 400) throw PcsimStop{};
        });
    EXPECT_EQ(pcsim_run(dos_main, {"C:\\MOLVO.EXE"}), 0);
    pcsim_set_hooks(nullptr, nullptr);
    std::vector<uint8_t> saved = read_file(folder / "GAME.SAV");
    ASSERT_EQ(saved.size(), sizeof(SaveGame)) << "F5 wrote GAME.SAV";
    EXPECT_EQ(load_u32le(saved.data()), 0u);
    EXPECT_EQ(saved[32], 2) << "the starting items, saved before the door";
    ASSERT_TRUE(given) << "the door gave item 4";
    EXPECT_LT(item_index(4), 0) << "F9 took the game back to before the door";
    EXPECT_EQ(inventory.item_count, 2);
}

// The line said at start goes with the switch to graphics; back in text
// mode it is said again, as the last thing on the screen.
TEST(DosGameSilentCardTest, WhyTheGameRanSilentIsSaidAgainBackInTextMode) {
    TempFolder folder;
    ASSERT_TRUE(write_archive(folder / "GAME1.WAD", {{"TITLE", 1, 0, solid_bmp(640, 480, TITLE_COLOUR)}}));
    PcsimConfig config = test_config(folder.path());
    config.trace = false;
    config.environment["BLASTER"] = "A220 I7 D1 H5 T6";  // the card is on IRQ 5
    fresh_machine(config);
    int32_t mode_in_play = -1;
    pcsim_set_hooks([](int64_t frame) {
                        if (frame == 30) pcsim_key(0x58);
                    },
                    [&](int64_t frame) {
                        if (frame == 20) mode_in_play = pcsim_video_mode();
                    });
    EXPECT_EQ(pcsim_run(dos_main, {"C:\\MOLVO.EXE"}), 0);
    pcsim_set_hooks(nullptr, nullptr);
    const std::string report =
        "Sound Blaster at 220h: no interrupt came on IRQ 7 (the I of BLASTER); the game runs silent.\n";
    const std::string& output = pcsim_output();
    ASSERT_GE(output.size(), report.size());
    EXPECT_EQ(output.substr(output.size() - report.size()), report) << output;
    EXPECT_NE(output.find(report), output.rfind(report)) << "said at start and again at the end";
    EXPECT_NE(mode_in_play, 3) << "graphics while the game played";
    EXPECT_EQ(pcsim_video_mode(), 3);
}

// The archive holds two pictures named TITLE that differ only in their last number, 0 or 1, so the
// colour on the screen tells which one was picked.
TEST(DosGameLanguageTest, GameInfWithLanguage1MakesTheGameEnglish) {
    TempFolder folder;
    constexpr uint16_t ENGLISH_TITLE = 0x07E0;
    ASSERT_TRUE(write_archive(folder / "GAME1.WAD", {{"TITLE", 1, 0, solid_bmp(640, 480, TITLE_COLOUR)},
                                                      {"TITLE", 1, 1, solid_bmp(640, 480, ENGLISH_TITLE)}}));
    std::vector<uint8_t> inf(68, 0);
    // The first byte is the language; the rest of the 68 bytes, the source folder among them,
    // stays zero.
    inf[0] = 1;
    write_file(folder / "GAME.INF", inf);
    PcsimConfig config = test_config(folder.path());
    config.trace = false;
    fresh_machine(config);
    std::vector<uint8_t> title;
    pcsim_set_hooks([](int64_t frame) {
                        // F12 ends the program only after the title was captured at frame 20.
                        if (frame == 30) pcsim_key(0x58);
                    },
                    [&](int64_t frame) {
                        if (frame == 20) title = pcsim_vram();
                    });
    EXPECT_EQ(pcsim_run(dos_main, {"C:\\MOLVO.EXE"}), 0);
    pcsim_set_hooks(nullptr, nullptr);
    ASSERT_FALSE(title.empty());
    size_t at = (240 * 640 + 320) * 2;
    EXPECT_EQ(uint16_t(title[at] | title[at + 1] << 8), ENGLISH_TITLE);
    EXPECT_EQ(current_language, 1);
}

}  // namespace
