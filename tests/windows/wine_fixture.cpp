// Writes the game folder that the tests under Wine start the Windows
// programs in: GAME1.WAD with a title picture per language, an intro video
// with its soundtrack, a room and its music, and two hotspots in the room:
// the left one leads to the scene SPOT, the right one plays two sounds one
// after the other (the second waits for the first to end) and then leads
// to the scene BOAT; IMG\WIN.BMP for the installer;
// the GAME.SAV that F5 must write after the intro; and expect.env, the
// colours and tones the test script looks for.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/saves.h"
#include "core/script.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/fixtures_video.h"
#include "tests/support/fixtures_wave.h"

namespace {

constexpr uint16_t TITLE_RUSSIAN = 0xF800;  // red
constexpr uint16_t TITLE_ENGLISH = 0x001F;  // blue
constexpr uint16_t ROOM = 0x07E0;           // green
constexpr uint16_t SPOT = 0xFD20;           // orange
constexpr uint16_t BOAT = 0x8410;           // grey
constexpr int INTRO_FRAMES = 30;            // 2 s at 4 ticks a frame
constexpr double MUSIC_HZ = 440.0;
constexpr double SOUNDTRACK_HZ = 1000.0;

// The colour as the 32-bit presentation shows it, "RRGGBB".
std::string shown(uint16_t p) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", (p >> 11) << 3, ((p >> 5) & 63) << 2, (p & 31) << 3);
    return text;
}

std::vector<uint8_t> tone_wave(double hz, int32_t samples) {
    return make_wave_from_samples(test_signal(samples, hz, 12000));
}

// An intro of solid frames with 64 KiB of filler after each, so that the
// stream handle runs through its 512 KiB ring several times.
std::vector<uint8_t> intro_video() {
    std::vector<AviChunk> movi;
    for (int i = 0; i < INTRO_FRAMES; ++i) {
        CinepakEntry colour = solid_entry(i);
        movi.push_back(AviChunk{"00dc", solid_frame(colour.y[0], colour.u, colour.v)});
        movi.push_back(AviChunk{"JUNK", std::vector<uint8_t>(65536, uint8_t(i))});
    }
    return make_avi_chunks(INTRO_FRAMES, movi);
}

// The installer's background: a 24-bit picture of 800x400 (wider than the
// screen's 4:3), its left half yellow and its right half cyan.
std::vector<uint8_t> background_bmp() {
    const int32_t width = 800, height = 400, row = width * 3;
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    out.push_back('B');
    out.push_back('M');
    u32(54 + row * height);
    u32(0);
    u32(54);
    u32(40);
    u32(width);
    u32(height);
    u16(1);
    u16(24);
    u32(0);
    u32(row * height);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            bool left = x < width / 2;  // blue, green, red
            out.push_back(left ? 0 : 255);
            out.push_back(255);
            out.push_back(left ? 255 : 0);
        }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: %s FOLDER\nwrites the game folder of the tests under Wine into FOLDER\n",
                     argv[0]);
        return argc == 2 ? 0 : 2;
    }
    std::string folder = argv[1];
    if (!make_folders(folder + "/IMG")) {
        std::fprintf(stderr, "wine_fixture: cannot create %s/IMG\n", folder.c_str());
        return 1;
    }

    std::vector<FixtureEntry> entries;
    for (FixtureEntry& entry : base_content()) {
        if (entry.name != "TITLE") entries.push_back(entry);
    }
    entries.push_back(FixtureEntry{"TITLE", RESOURCE_IMAGE, 0, solid_bmp(640, 480, TITLE_RUSSIAN)});
    entries.push_back(FixtureEntry{"TITLE", RESOURCE_IMAGE, 1, solid_bmp(640, 480, TITLE_ENGLISH)});
    entries.push_back(FixtureEntry{"ROOM", RESOURCE_IMAGE, 0, solid_bmp(576, 324, ROOM)});
    entries.push_back(FixtureEntry{"SPOT", RESOURCE_IMAGE, 0, solid_bmp(576, 324, SPOT)});
    entries.push_back(FixtureEntry{"BOAT", RESOURCE_IMAGE, 0, solid_bmp(576, 324, BOAT)});
    entries.push_back(FixtureEntry{"DING", 3, 0, tone_wave(MUSIC_HZ * 2, 22050 / 2)});
    SceneBlock room;
    room.records = {
        named_record(OP_SHOW_PICTURE, "ROOM", 0),  // 0 idle
        number_record(OP_LOAD_SCENE, 1, 0),        // 1 the left hotspot
        named_record(OP_PLAY_SOUND, "DING", 1),    // 2 the right hotspot
        named_record(OP_PLAY_SOUND, "DING", 1),    // 3 waits for the first to end
        number_record(OP_LOAD_SCENE, 2, 0),        // 4
    };
    // Frame-buffer coordinates: the left and the right third of the view.
    room.hotspots = {rect_hotspot(40, 40, 200, 340, 1), rect_hotspot(420, 40, 600, 340, 2)};
    SceneBlock spot;
    spot.records = {named_record(OP_SHOW_PICTURE, "SPOT", 0)};
    SceneBlock boat;
    boat.records = {named_record(OP_SHOW_PICTURE, "BOAT", 0)};
    entries.push_back(FixtureEntry{"GAME", 0, 0, build_scene_data({{0, room}, {1, spot}, {2, boat}})});
    entries.push_back(FixtureEntry{"INTRO", 2, 0, intro_video()});
    entries.push_back(FixtureEntry{"INTRO", 3, 0, tone_wave(SOUNDTRACK_HZ, 22050 * 3)});
    entries.push_back(FixtureEntry{"MUS1", 3, 0, tone_wave(MUSIC_HZ, 22050 * 2)});
    bool ok = write_archive(folder + "/GAME1.WAD", entries);

    ok = ok && write_file(folder + "/IMG/WIN.BMP", background_bmp());

    SaveGame save{};
    save.scene_number = 0;
    std::memcpy(save.music_name, "MUS1", 4);
    save.items[0] = 2;  // the starting inventory: items 1 and 2
    save.items[1] = 1;
    save.items[2] = 2;
    std::vector<uint8_t> save_bytes(sizeof save);
    std::memcpy(save_bytes.data(), &save, sizeof save);
    ok = ok && write_file(folder + "/expected-GAME.SAV", save_bytes);

    std::string colours;
    for (int i = 0; i < INTRO_FRAMES; ++i) colours += (i ? " " : "") + shown(solid_colour(i));
    FILE* env = std::fopen((folder + "/expect.env").c_str(), "w");
    ok = ok && env != nullptr;
    if (env) {
        std::fprintf(env, "TITLE_RUSSIAN=%s\nTITLE_ENGLISH=%s\nROOM=%s\nINTRO_COLOURS=\"%s\"\n",
                     shown(TITLE_RUSSIAN).c_str(), shown(TITLE_ENGLISH).c_str(), shown(ROOM).c_str(),
                     colours.c_str());
        std::fprintf(env, "SPOT=%s\nBOAT=%s\n", shown(SPOT).c_str(), shown(BOAT).c_str());
        std::fprintf(env, "MUSIC_HZ=%g\nSOUNDTRACK_HZ=%g\n", MUSIC_HZ, SOUNDTRACK_HZ);
        std::fprintf(env, "BACKGROUND_LEFT=FFFF00\nBACKGROUND_RIGHT=00FFFF\n");
        // The plain pointer's two frames.
        std::fprintf(env, "POINTER=\"%s %s\"\n", shown(fixture_colour("CUR_0")).c_str(),
                     shown(uint16_t(fixture_colour("CUR_0") ^ 0xFFFF)).c_str());
        std::fclose(env);
    }
    if (!ok) {
        std::fprintf(stderr, "wine_fixture: cannot write the files in %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
