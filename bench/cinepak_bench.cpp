// Cinepak decoding speed: our decoder (RGB565 straight into the frame
// buffer's view) against ffmpeg's libavcodec decoder (rgb24, one thread) on
// the same frames of the same 576x324 clips, made by ffmpeg's encoder when
// the benchmark starts, and of any AVI files named on the command line (the
// demo's videos). Prints frames per second of each and their ratio.
//
// Usage: cinepak_bench [benchmark options] [CLIP.AVI...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/avi_frames.h"
#include "core/cinepak.h"
#include "core/host.h"
#include "posix/run_program.h"
#include "posix/temp_folder.h"

#ifdef MOLVO_HAVE_LIBAV
extern "C" {
#include <libavcodec/avcodec.h>
}
#endif

namespace {

struct Clip {
    std::string name;
    std::vector<std::vector<uint8_t>> frames;  // payloads of the "00dc" chunks, in order
};

std::vector<Clip> clips;

struct ClipSource {
    const char* name;
    const char* graph;
    std::vector<std::string> options;  // the encoder's
};

const ClipSource sources[] = {
    {"bars", "testsrc=size=576x324:rate=15", {}},
    {"fractal", "mandelbrot=size=576x324:rate=15", {"-min_strips", "3", "-max_strips", "3"}},
    {"noise", "color=c=gray:size=576x324:rate=15,noise=alls=60:allf=t", {"-max_strips", "2"}},
    // A still picture with a small box moving over it: inter frames that skip most blocks.
    {"still", "mandelbrot=size=576x324:rate=15,loop=loop=-1:size=1,drawbox=x='20+t*60':y=120:w=48:h=48:color=white:t=fill",
     {}},
    // Soft colours drifting everywhere, as in filmed or painted pictures.
    {"smooth", "gradients=size=576x324:rate=15:speed=0.02,gblur=sigma=2", {}},
};
constexpr int CLIP_FRAMES = 12;

bool load_clip(const std::string& path, Clip* clip) { return load_avi_frames(path, &clip->frames); }

bool make_clips() {
    TempFolder folder("molvo-cinepak-bench");
    if (!folder.ok()) return false;
    for (const ClipSource& source : sources) {
        std::string path = folder / (std::string(source.name) + ".avi");
        std::vector<std::string> encode = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source.graph,
                                           "-frames:v", std::to_string(CLIP_FRAMES), "-c:v", "cinepak"};
        encode.insert(encode.end(), source.options.begin(), source.options.end());
        encode.push_back(path);
        ProgramRun encoded = run_program(encode);
        if (encoded.status != 0) {
            std::fprintf(stderr, "ffmpeg: %s%s", encoded.error.c_str(), encoded.err.c_str());
            return false;
        }
        Clip clip;
        clip.name = source.name;
        if (!load_clip(path, &clip)) return false;
        clips.push_back(std::move(clip));
    }
    return true;
}

// An AVI file from the command line, named after its file.
bool add_file_clip(const std::string& path) {
    Clip clip;
    const size_t slash = path.find_last_of('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    clip.name = name.substr(0, name.find('.'));
    if (!load_clip(path, &clip)) return false;
    clips.push_back(std::move(clip));
    return true;
}

void count_frames(benchmark::State& state, size_t frames) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations() * frames), benchmark::Counter::kIsRate);
}

void ours_frames(benchmark::State& state, const Clip* clip) {
    uint16_t* view = frame_buffer + 32 * FRAME_WIDTH + 33;
    for (auto _ : state) {
        for (const std::vector<uint8_t>& frame : clip->frames)
            cinepak_decode_frame(view, FRAME_WIDTH - 33, FRAME_HEIGHT - 32, frame.data(), int32_t(frame.size()));
        benchmark::DoNotOptimize(frame_buffer[32 * FRAME_WIDTH + 33]);
        benchmark::ClobberMemory();
    }
    count_frames(state, clip->frames.size());
}

// The decoder this processor runs.
void ours(benchmark::State& state, const Clip* clip) {
    cinepak_use_decoder(cinepak_best_decoder());
    ours_frames(state, clip);
}

// The decoder that 64-bit processors without AVX2 run (where the build has
// a second one).
void ours_any_processor(benchmark::State& state, const Clip* clip) {
    cinepak_use_decoder(CinepakDecoder::WIDE);
    ours_frames(state, clip);
    cinepak_use_decoder(cinepak_best_decoder());
}

#ifdef MOLVO_HAVE_LIBAV
void ffmpeg(benchmark::State& state, const Clip* clip) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_CINEPAK);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = 576;
    context->height = 324;
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("libavcodec cannot open its Cinepak decoder");
        return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    for (auto _ : state) {
        for (const std::vector<uint8_t>& frame : clip->frames) {
            packet->data = const_cast<uint8_t*>(frame.data());
            packet->size = int(frame.size());
            if (avcodec_send_packet(context, packet) < 0) state.SkipWithError("decoding failed");
            while (avcodec_receive_frame(context, picture) == 0) benchmark::DoNotOptimize(picture->data[0][0]);
        }
    }
    count_frames(state, clip->frames.size());
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}
#endif

// Keeps the frames per second of every run to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto fps = run.counters.find("fps");
            if (fps == run.counters.end() || run.error_occurred) continue;
            // With repetitions the median, reported after the runs, stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            rates[run.run_name.function_name] = fps->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    colour_tables_build();
    if (!make_clips()) {
        std::fprintf(stderr, "cinepak_bench: cannot make the clips (is ffmpeg installed?)\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i)
        if (!add_file_clip(argv[i])) {
            std::fprintf(stderr, "cinepak_bench: %s: not an AVI file with Cinepak frames\n", argv[i]);
            return 1;
        }
    const bool two_decoders = cinepak_best_decoder() == CinepakDecoder::AVX2;
    for (const Clip& clip : clips) {
        benchmark::RegisterBenchmark(("ours/" + clip.name).c_str(), ours, &clip);
        if (two_decoders)
            benchmark::RegisterBenchmark(("ours_any_processor/" + clip.name).c_str(), ours_any_processor, &clip);
#ifdef MOLVO_HAVE_LIBAV
        benchmark::RegisterBenchmark(("ffmpeg/" + clip.name).c_str(), ffmpeg, &clip);
#endif
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
#ifdef MOLVO_HAVE_LIBAV
    for (const Clip& clip : clips) {
        double mine = reporter.rates["ours/" + clip.name], theirs = reporter.rates["ffmpeg/" + clip.name];
        if (mine > 0 && theirs > 0)
            std::printf("cinepak %-8s ours %8.0f fps, ffmpeg %8.0f fps, ratio %.2fx\n", clip.name.c_str(), mine,
                        theirs, mine / theirs);
        double any = reporter.rates["ours_any_processor/" + clip.name];
        if (any > 0 && theirs > 0)
            std::printf("cinepak %-8s without AVX2 %8.0f fps, ratio %.2fx\n", clip.name.c_str(), any, any / theirs);
    }
#else
    std::printf("cinepak: built without libavcodec, no ratio\n");
#endif
    benchmark::Shutdown();
    return 0;
}
