// The core's own work per frame of the game screen: an idle looping video
// (576x324 Cinepak, every block a V4 block, one frame per 4 ticks), three
// sound channels mixed for 1/60 s (368 samples), the pointer restored and
// drawn, the button bar and the hit tests. Presentation is left out: the
// peer is one copy of the 640x480 frame buffer, the least a host does to
// show a frame.
//
// Under callgrind: game_bench --callgrind-frames N runs N frames inside
// measured_frames only (use --toggle-collect=measured_frames) so that the
// instruction count divided by N is instructions per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/host.h"
#include "core/inventory.h"
#include "core/loop.h"
#include "core/mixer.h"
#include "core/screens.h"
#include "core/script.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/fixtures_video.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/test_host.h"

namespace {

std::vector<uint8_t> busy_frame(uint32_t seed) {
    std::vector<CinepakEntry> book(256);
    for (auto& entry : book) {
        for (auto& y : entry.y) y = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
        entry.u = int8_t((seed = seed * 1103515245u + 12345u) >> 26);
        entry.v = int8_t((seed = seed * 1103515245u + 12345u) >> 26);
    }
    VectorWriter vectors;
    for (int block = 0; block < (576 / 4) * (324 / 4); ++block) {
        seed = seed * 1103515245u + 12345u;
        vectors.v4(uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8), uint8_t(seed));
    }
    CinepakStrip strip;
    strip.chunks = {codebook_chunk(CHUNK_V4_CODEBOOK, book), vectors.finish(CHUNK_INTRA)};
    return cinepak_frame({strip});
}

struct GameBench {
    TempFolder folder;
    int32_t frame = 0;
    int16_t samples[368];

    GameBench() {
        auto entries = base_content();
        auto sound = [&](const char* name, int32_t count) {
            entries.push_back(FixtureEntry{name, 3, 0, make_wave_from_samples(test_signal(count, 300, 8000, 500))});
        };
        sound("MUS1", 100000);
        sound("LOOP", 100000);
        sound("DING", 100000);
        std::vector<std::vector<uint8_t>> frames;
        for (uint32_t i = 0; i < 8; ++i) frames.push_back(busy_frame(i + 1));
        entries.push_back(FixtureEntry{"LOOP", 2, 0, make_avi(frames)});
        entries.push_back(FixtureEntry{"I1", 1, 0, icon_bmp(0x0841)});
        entries.push_back(FixtureEntry{"I2", 1, 0, icon_bmp(0x1082)});
        SceneBlock zero;
        zero.records = {named_record(OP_PLAY_VIDEO, "LOOP", 0)};
        for (int i = 0; i < 8; ++i)
            zero.hotspots.push_back(rect_hotspot(int16_t(40 + 60 * i), 40, int16_t(90 + 60 * i), 300, 0, 0));
        entries.push_back(FixtureEntry{"GAME", 0, 0, build_scene_data({{0, zero}})});
        write_archive(folder / "GAME1.WAD", entries);

        game_test_setup(folder.path());
        test_host.presents_per_drawn_check = 0;  // the frame's cost without the tests' check
        archive_open(1);
        game_start_up();
        start_game();
        load_sound(CHANNEL_VIDEO, "LOOP");
        load_sound(CHANNEL_EFFECTS, "DING");
        for (int channel = 0; channel < 3; ++channel) set_channel_volume(channel, 8);
        for (int i = 0; i < 8; ++i) run_frame();
    }
    ~GameBench() {
        game_shut_down();
        archive_reset();
    }
    // One frame at 60 fps: the loop's frame and 1/60 s of sound.
    void run_frame() {
        ++frame;
        pointer_to(100 + (frame * 7) % 500, 60 + (frame * 3) % 300);
        game_test_frame(1);
        mix_sound(samples, 16, frame % 2 ? 368 : 366);
    }
};

GameBench& bench() {
    static GameBench instance;
    return instance;
}

void BM_GameFrame(benchmark::State& state) {
    GameBench& game = bench();
    for (auto _ : state) game.run_frame();
    if (screens.state != SCREEN_GAME || !script.scene_video) state.SkipWithError("the idle video is not playing");
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Share of one core that 60 frames a second take, in percent.
    state.counters["core_percent_at_60fps"] =
        benchmark::Counter(double(state.iterations()) / (60.0 * 100.0),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GameFrame);

// The peer: presenting a frame costs at least one copy of the frame buffer.
void BM_FrameBufferCopy(benchmark::State& state) {
    static uint16_t copy[FRAME_WIDTH * FRAME_HEIGHT];
    for (auto _ : state) {
        std::memcpy(copy, frame_buffer, sizeof copy);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameBufferCopy);

}  // namespace

extern "C" __attribute__((noinline)) void measured_frames(int count) {
    GameBench& game = bench();
    for (int i = 0; i < count; ++i) game.run_frame();
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--callgrind-frames") == 0) {
        bench();
        measured_frames(std::atoi(argv[2]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
