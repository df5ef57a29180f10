// Writes the content of the end-to-end test of the SDL host into a folder:
// data/GAME1.WAD (the fixed pictures in solid colours, two scenes, an intro
// video with its soundtrack and the soundtrack's English caption), reference.raw (the soundtrack as the mixer
// plays it alone on the video channel at volume level 10, signed 16-bit
// little-endian) and colours.txt (NAME RGB565 lines the test looks for).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/mixer.h"
#include "posix/posix_host.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/fixtures_video.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/test_host.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: molvo-e2e-content OUT\n");
        return 2;
    }
    std::string out = argv[1];
    if (!make_folders(out + "/data")) {
        std::fprintf(stderr, "molvo-e2e-content: cannot create %s/data\n", out.c_str());
        return 1;
    }

    const uint16_t scene0 = 0x07FF, scene1 = 0xFFE0;
    std::vector<FixtureEntry> entries = base_content();
    entries.push_back({"SCENE0", 1, 0, solid_bmp(576, 324, scene0)});
    entries.push_back({"SCENE1", 1, 0, solid_bmp(576, 324, scene1)});

    // Scene 0: its picture; a hotspot leads to scene 1. Scene 1: its picture.
    std::map<int, SceneBlock> scenes;
    scenes[0].records = {named_record(OP_SHOW_PICTURE, "SCENE0", 0), number_record(OP_LOAD_SCENE, 1, 0)};
    scenes[0].hotspots = {rect_hotspot(200, 150, 400, 300, 1, 0)};
    scenes[1].records = {named_record(OP_SHOW_PICTURE, "SCENE1", 0)};
    entries.push_back({"GAME", 0, 0, build_scene_data(scenes)});

    // A 60-second intro (one frame per 4 ticks) with 20 seconds of soundtrack.
    const int frames = 900;
    entries.push_back({"INTRO", 2, 0, solid_avi(frames)});
    std::vector<int16_t> soundtrack = test_signal(22050 * 20, 440.0, 9000, 1500, 7);
    entries.push_back({"INTRO", 3, 0, make_wave_from_samples(soundtrack)});
    const std::string caption = "The tide comes in.";
    entries.push_back({"INTRO", RESOURCE_CAPTION, 1, std::vector<uint8_t>(caption.begin(), caption.end())});

    std::string data = out + "/data";
    if (!write_archive(data + "/GAME1.WAD", entries)) {
        std::fprintf(stderr, "molvo-e2e-content: cannot write %s/GAME1.WAD\n", data.c_str());
        return 1;
    }

    // The soundtrack as the mixer plays it.
    test_host_reset();
    posix_set_game_folder(data.c_str());
    if (!archive_open(1)) return 1;
    mixer_reset();
    set_channel_volume(CHANNEL_VIDEO, 10);
    if (!load_sound(CHANNEL_VIDEO, "INTRO")) {
        std::fprintf(stderr, "molvo-e2e-content: the soundtrack does not load\n");
        return 1;
    }
    FILE* reference = std::fopen((out + "/reference.raw").c_str(), "wb");
    if (!reference) return 1;
    std::vector<int16_t> buffer(2048);
    for (int guard = 0; channel_active(CHANNEL_VIDEO) && guard < 100000; ++guard) {
        mix_sound(buffer.data(), 16, 2048);
        std::fwrite(buffer.data(), 2, buffer.size(), reference);
    }
    std::fclose(reference);
    archive_close();

    FILE* colours = std::fopen((out + "/colours.txt").c_str(), "w");
    if (!colours) return 1;
    for (const char* name : {"TITLE", "FRAME", "BTNS", "CUR_0"}) std::fprintf(colours, "%s %u\n", name, fixture_colour(name));
    std::fprintf(colours, "SCENE0 %u\nSCENE1 %u\n", scene0, scene1);
    for (int i = 0; i < 64; ++i) std::fprintf(colours, "VIDEO %u\n", solid_colour(i));
    std::fclose(colours);
    return 0;
}
