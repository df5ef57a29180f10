// Keyed blits, as the pointer and the inventory icons are drawn: a 60x60
// sprite whose key pixels surround its shape, copied onto the frame buffer.
// Ours is the core's blit; the peer is the same copy with a branch per
// pixel (the key skipped, every other pixel stored), as the core did it
// before. Prints pixels per second of each and their ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/image.h"

// The archive, pulled in with the core's host state, asks the host for these.
__attribute__((weak)) int ask_for_disc(int) { return 0; }
__attribute__((weak)) void install_source_path(char* buffer) { buffer[0] = 0; }

namespace {

constexpr int SPRITE = 60;

struct Sprite {
    const char* name;
    std::vector<uint16_t> pixels;
};

// An arrow: a triangle from the top-left corner with a stem, key elsewhere.
Sprite arrow() {
    Sprite sprite{"pointer", std::vector<uint16_t>(SPRITE * SPRITE, COLOUR_KEY)};
    for (int y = 0; y < SPRITE; ++y)
        for (int x = 0; x < SPRITE; ++x) {
            const bool head = y < 40 && x <= y;
            const bool stem = y >= 30 && x >= y - 28 && x <= y - 18;
            if (head || stem) sprite.pixels[size_t(y * SPRITE + x)] = uint16_t(0x0841 * (1 + (x + y) % 30));
        }
    return sprite;
}

// A round icon with a ragged edge: the key and the picture mixed near it.
Sprite disc() {
    Sprite sprite{"icon", std::vector<uint16_t>(SPRITE * SPRITE, COLOUR_KEY)};
    uint32_t seed = 1;
    for (int y = 0; y < SPRITE; ++y)
        for (int x = 0; x < SPRITE; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int dx = x - SPRITE / 2, dy = y - SPRITE / 2;
            const int edge = 26 * 26 + int(seed >> 24) * 2 - 256;
            if (dx * dx + dy * dy < edge) sprite.pixels[size_t(y * SPRITE + x)] = uint16_t(seed >> 8);
        }
    return sprite;
}

// The copy the core made before: a branch on every source pixel.
__attribute__((noinline)) void branching_blit(BlitRect* destination, const BlitRect* source) {
    const ptrdiff_t out_stride = destination->pitch / 2, in_stride = source->pitch / 2;
    for (int32_t i = 0; i < destination->height; ++i) {
        uint16_t* out = destination->pixels + (destination->y + i) * out_stride + destination->x;
        const uint16_t* in = source->pixels + (source->y + i) * in_stride + source->x;
        for (int32_t j = 0; j < destination->width; ++j)
            if (in[j] != COLOUR_KEY) out[j] = in[j];
    }
}

// Draws the sprite at a few places of the frame buffer in turn.
void draw(benchmark::State& state, const Sprite* sprite, bool ours) {
    BlitRect source{0, 0, SPRITE, SPRITE, SPRITE * 2, SPRITE, const_cast<uint16_t*>(sprite->pixels.data())};
    int64_t pixels = 0;
    int32_t place = 0;
    for (auto _ : state) {
        BlitRect destination{100 + 37 * place, 60 + 23 * place, SPRITE, SPRITE, FRAME_WIDTH * 2, FRAME_HEIGHT,
                             frame_buffer};
        place = (place + 1) % 8;
        if (ours)
            blit(&destination, &source, 1);
        else
            branching_blit(&destination, &source);
        benchmark::ClobberMemory();
        pixels += SPRITE * SPRITE;
    }
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto rate = run.counters.find("pixels/s");
            if (rate != run.counters.end() && !run.error_occurred) rates[run.benchmark_name()] = rate->second;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const Sprite sprites[] = {arrow(), disc()};
    for (const Sprite& sprite : sprites) {
        benchmark::RegisterBenchmark((std::string("keyed_blit/") + sprite.name).c_str(), draw, &sprite, true);
        benchmark::RegisterBenchmark((std::string("branching_blit/") + sprite.name).c_str(), draw, &sprite, false);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    for (const Sprite& sprite : sprites) {
        const double ours = reporter.rates[std::string("keyed_blit/") + sprite.name];
        const double peer = reporter.rates[std::string("branching_blit/") + sprite.name];
        if (ours > 0 && peer > 0)
            std::printf("blit %-8s 60x60 keyed: ours %6.0f M pixels/s, branch per pixel %6.0f, ratio %.2fx\n",
                        sprite.name, ours / 1e6, peer / 1e6, ours / peer);
    }
    return 0;
}
