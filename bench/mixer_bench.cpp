// Mixer throughput: samples per second mixed from one and from three active
// channels (2048-sample calls to 16 bits, as the Windows audio thread asks),
// against ffmpeg's MS ADPCM decoder (libavcodec) decoding the same file
// block by block. Two files: one encoded by ffmpeg (1024-byte blocks) and
// one by sox (the block size it picks at 22050 Hz). Prints the ratios per
// decoded channel at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/byte_reader.h"
#include "core/mixer.h"
#include "posix/posix_host.h"
#include "posix/run_program.h"
#include "posix/temp_folder.h"

#ifdef MOLVO_HAVE_LIBAV
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}
#endif

namespace {

// The block layout is shared by the encoder, the stand-alone data and the header that make_wave
// writes, so these constants must change together. The total of 255 * 1024 bytes has to stay
// within what the effects channel accepts.
constexpr int kBlockAlign = 1024;
constexpr int kBlocks = 255;  // 261120 bytes of data: fits the effects channel
// A mono block starts with a 7-byte header that carries two samples uncompressed, and each byte
// after it holds two 4-bit codes: 2 + 2 * (1024 - 7) = 2036 samples.
constexpr int kSamplesPerBlock = 2 + 2 * (kBlockAlign - 7);
constexpr int kCall = 2048;

// One second of a test signal repeated: two tones and a little noise.
std::vector<int16_t> signal(int count) {
    std::vector<int16_t> out(static_cast<size_t>(count));
    // A fixed seed makes the signal identical in each run, so results from different runs can be
    // compared.
    uint32_t seed = 7;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The noise term spans -2048 to 2047, so the sum stays within about 16048 either way and
        // the cast to 16 bits cannot overflow.
        double v = 9000 * std::sin(i * 0.0627) + 5000 * std::sin(i * 0.331) + double(int(seed >> 20) - 2048);
        out[size_t(i)] = int16_t(v);
    }
    return out;
}

// MS ADPCM data of kBlocks blocks: encoded by libavcodec when it is there,
// else blocks of pseudo-random codes (the decoding work is the same).
std::vector<uint8_t> make_adpcm_data() {
    std::vector<uint8_t> data;
#ifdef MOLVO_HAVE_LIBAV
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ADPCM_MS);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (context) {
        context->sample_rate = MIX_RATE;
        context->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&context->ch_layout, 1);
        context->block_align = kBlockAlign;
        // The block size is a private option of the encoder and has to be set before
        // avcodec_open2. If it does not take effect, the size check below notices the wrong total.
        av_opt_set_int(context->priv_data, "block_size", kBlockAlign, 0);
        if (avcodec_open2(context, codec, nullptr) == 0) {
            std::vector<int16_t> samples = signal(kBlocks * kSamplesPerBlock);
            AVFrame* frame = av_frame_alloc();
            AVPacket* packet = av_packet_alloc();
            // One frame of 2036 samples goes in for each 1024-byte block wanted, so 255 frames
            // consume the 519180 samples generated above.
            for (int block = 0; block < kBlocks; ++block) {
                frame->nb_samples = kSamplesPerBlock;
                frame->format = AV_SAMPLE_FMT_S16;
                av_channel_layout_default(&frame->ch_layout, 1);
                av_frame_get_buffer(frame, 0);
                std::memcpy(frame->data[0], samples.data() + size_t(block) * kSamplesPerBlock,
                            size_t(kSamplesPerBlock) * 2);
                avcodec_send_frame(context, frame);
                // The unref releases the sample buffer and also resets the frame's fields, which
                // is why the sample count, format and layout are set again for each block before a
                // new buffer is requested.
                av_frame_unref(frame);
                while (avcodec_receive_packet(context, packet) == 0) {
                    data.insert(data.end(), packet->data, packet->data + packet->size);
                    av_packet_unref(packet);
                }
            }
            av_packet_free(&packet);
            av_frame_free(&frame);
        }
        avcodec_free_context(&context);
    }
#endif
    // This one test covers a build without libavcodec, an encoder that is absent or does not open,
    // and output of the wrong length. Whatever was collected is then replaced as a whole, so the
    // result has exactly 261120 bytes on each path.
    if (data.size() != size_t(kBlocks) * kBlockAlign) {
        data.assign(size_t(kBlocks) * kBlockAlign, 0);
        uint32_t seed = 3;
        for (int block = 0; block < kBlocks; ++block) {
            uint8_t* p = data.data() + size_t(block) * kBlockAlign;
            // The first header byte selects one of the format's seven standard predictors, so it
            // has to stay within 0 to 6. The step size follows at bytes 1 and 2, and the two
            // starting samples at bytes 3 to 6 stay zero from the assign.
            p[0] = uint8_t(block % 7);
            store_u16le(p + 1, 200);
            for (int i = 7; i < kBlockAlign; ++i) {
                seed = seed * 1664525u + 1013904223u;
                p[i] = uint8_t(seed >> 24);
            }
        }
    }
    return data;
}

// Wraps the blocks in a 48-byte header: 12 bytes of RIFF, 8 + 20 of format chunk and 8 of data
// chunk header. Fields not stored here stay zero. The RIFF size is written last because it counts
// everything after its own 8 bytes, here 48 + 261120 - 8 = 261160.
std::vector<uint8_t> make_wave(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(12 + 8 + 20 + 8, 0);
    std::memcpy(out.data(), "RIFF", 4);
    std::memcpy(out.data() + 8, "WAVEfmt ", 8);
    store_u32le(out.data() + 16, 20);
    store_u16le(out.data() + 20, 2);  // MS ADPCM
    store_u16le(out.data() + 22, 1);  // mono
    store_u32le(out.data() + 24, MIX_RATE);
    store_u16le(out.data() + 32, kBlockAlign);
    store_u16le(out.data() + 34, 4);
    // Two extra bytes follow the standard format fields: the samples per block at offset 38.
    store_u16le(out.data() + 36, 2);
    store_u16le(out.data() + 38, kSamplesPerBlock);
    std::memcpy(out.data() + 40, "data", 4);
    store_u32le(out.data() + 44, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    store_u32le(out.data() + 4, uint32_t(out.size() - 8));
    return out;
}

// One benchmark sound: its WAVE file and the ADPCM data inside it.
struct Sound {
    std::string encoder;
    std::string path;
    int block_align = 0;
    // Empty data marks a sound that could not be made; sounds() leaves such entries out.
    std::vector<uint8_t> data;
};

// The benchmark's files, removed with the folder when the program ends.
const TempFolder& bench_folder() {
    // A function-local static is created on first use and destroyed at normal program exit, so the
    // files outlive every benchmark that reloads them.
    static const TempFolder folder("molvo-mixer-bench");
    return folder;
}

bool write_file(const std::string& path, const void* bytes, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes, 1, size, f) == size;
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, since buffered bytes may fail to reach the disk only at that point.
    return std::fclose(f) == 0 && written;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[65536];
        size_t got;
        while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + got);
        std::fclose(f);
    }
    return bytes;
}

// The block size and the data payload of a mono MS ADPCM WAVE file.
bool read_wave(const std::string& path, Sound* sound) {
    std::vector<uint8_t> file = read_file(path);
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = load_u32le(file.data() + at + 4);
        // The loop condition guarantees at least 8 bytes from here on, so the subtraction cannot
        // wrap, and a chunk that claims more than the file holds is rejected before its payload is
        // touched.
        if (size > file.size() - at - 8) return false;
        // The block size sits at bytes 12 and 13 of the format chunk, hence the minimum of 14.
        if (std::memcmp(file.data() + at, "fmt ", 4) == 0 && size >= 14)
            sound->block_align = load_u16le(file.data() + at + 8 + 12);
        if (std::memcmp(file.data() + at, "data", 4) == 0) {
            sound->data.assign(file.begin() + long(at + 8), file.begin() + long(at + 8 + size));
            // The search ends at the data chunk, so the format chunk has to come before it;
            // otherwise block_align is still 0 and the file is refused. Seven bytes is the size of
            // a mono block header.
            return sound->block_align >= 7 && !sound->data.empty();
        }
        at += 8 + size;
    }
    return false;
}

Sound ffmpeg_sound() {
    // The name and block size are the same whether the data came from libavcodec or from the
    // pseudo-random blocks.
    Sound sound{"ffmpeg", bench_folder() / "ffmpeg.wav", kBlockAlign, make_adpcm_data()};
    std::vector<uint8_t> wave = make_wave(sound.data);
    if (!bench_folder().ok() || !write_file(sound.path, wave.data(), wave.size())) sound.data.clear();
    return sound;
}

// sox encodes the same signal; it fits the effects channel.
Sound sox_sound() {
    // The block size starts at 0 because sox chooses it; read_wave fills it in from the finished
    // file.
    Sound sound{"sox", bench_folder() / "sox.wav", 0, {}};
    const std::string raw = bench_folder() / "signal.raw";
    // At 22050 Hz this is about 21.8 seconds, and at four bits a sample roughly 240000 bytes of
    // codes before block headers.
    std::vector<int16_t> samples = signal(480000);
    if (!bench_folder().ok() || !write_file(raw, samples.data(), samples.size() * 2)) return sound;
    // The raw file has no header, so its rate, sample type, width and channel count are spelled
    // out before its name. The options after it apply to the output.
    ProgramRun encoded = run_program(
        {"sox", "-V1", "-t", "raw", "-r", "22050", "-e", "signed", "-b", "16", "-c", "1", raw, "-e", "ms-adpcm", sound.path});
    if (encoded.status != 0) std::fprintf(stderr, "sox: %s%s", encoded.error.c_str(), encoded.err.c_str());
    if (encoded.status != 0 || !read_wave(sound.path, &sound)) sound.data.clear();
    return sound;
}

// Both sounds are made on the first call and the vector is not changed afterwards, so the pointers
// to its elements that main registers stay valid. A missing sox costs just its own entry, and the
// benchmark goes on with the other file.
const std::vector<Sound>& sounds() {
    static std::vector<Sound> all = [] {
        std::vector<Sound> made;
        for (Sound sound : {ffmpeg_sound(), sox_sound()})
            if (!sound.data.empty()) made.push_back(std::move(sound));
        return made;
    }();
    return all;
}

// Opens the file anew for each load and closes the handle whether or not the mixer accepted the
// sound.
bool load(const Sound& sound, int channel) {
    int32_t size = 0;
    ResourceHandle handle = resource_open_path(sound.path.c_str(), &size);
    if (handle.kind == ResourceHandle::NONE) return false;
    int ok = load_sound_handle(channel, &handle, size);
    resource_close(&handle);
    return ok == 1;
}

// Mixes 2048-sample calls with the given channels active; a channel that
// reaches its end is loaded again outside the timing. Music plays at
// volume index 7, the others at full level (the game's defaults).
void mix_channels(benchmark::State& state, const Sound* sound, std::vector<int> active) {
    // The mixer's state is global and carries over between benchmarks, so each run begins with a
    // reset, followed by the volumes and sounds of its own channels.
    mixer_reset();
    for (int channel : active) {
        set_channel_volume(channel, channel == CHANNEL_MUSIC ? 7 : 10);
        if (!load(*sound, channel)) {
            state.SkipWithError("the benchmark sound does not load");
            return;
        }
    }
    static int16_t out[kCall];
    int64_t samples = 0;
    for (auto _ : state) {
        mix_sound(out, 16, kCall);
        benchmark::DoNotOptimize(out);
        // This counts output samples, however many channels went into them. The channel count is
        // reported separately, and RatioReporter multiplies the two.
        samples += kCall;
        for (int channel : active) {
            if (!channel_active(channel)) {
                // Opening and loading the file is no part of mixing, so the clock stops around it.
                state.PauseTiming();
                load(*sound, channel);
                state.ResumeTiming();
            }
        }
    }
    state.counters["samples/s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsRate);
    state.counters["channels"] = double(active.size());
}

#ifdef MOLVO_HAVE_LIBAV
// ffmpeg's decoder on the same data, one block per packet.
void ffmpeg_decode(benchmark::State& state, const Sound* sound) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_MS);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context) {
        state.SkipWithError("no MS ADPCM decoder");
        return;
    }
    context->sample_rate = MIX_RATE;
    av_channel_layout_default(&context->ch_layout, 1);
    context->block_align = sound->block_align;
    if (avcodec_open2(context, codec, nullptr) != 0) {
        avcodec_free_context(&context);
        state.SkipWithError("the decoder does not open");
        return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const std::vector<uint8_t>& data = sound->data;
    const size_t align = size_t(sound->block_align);
    // Division rounds down, so an incomplete block at the end of the data is left out.
    const size_t blocks = data.size() / align;
    size_t block = 0;
    int64_t samples = 0;
    int64_t target = 0;
    // The target grows by 2048 per iteration while decoding proceeds in whole blocks, and the
    // surplus carries over. With 2036-sample blocks the first iteration decodes two (4072
    // samples), the second one more (6108, past 4096) and the third another (8144, past 6144).
    for (auto _ : state) {
        // An iteration decodes 2048 samples on average, as a mixing call does.
        target += kCall;
        while (samples < target) {
            av_new_packet(packet, int(align));
            std::memcpy(packet->data, data.data() + block * align, align);
            block = (block + 1) % blocks;
            avcodec_send_packet(context, packet);
            // Sending takes the decoder's own reference to the packet's buffer, so this one can be
            // dropped at once and the packet reused.
            av_packet_unref(packet);
            while (avcodec_receive_frame(context, frame) == 0) {
                benchmark::DoNotOptimize(frame->data[0][0]);
                samples += frame->nb_samples;
                av_frame_unref(frame);
            }
        }
    }
    state.counters["samples/s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsRate);
    state.counters["channels"] = 1;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}
#endif

// Keeps the decoded-channel rate of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> channel_rate;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto rate = run.counters.find("samples/s");
            auto channels = run.counters.find("channels");
            // Runs that were skipped with an error get no entry, so main finds a rate of 0 for
            // them. For the others the product is decoded samples per second: three channels at 10
            // M output samples/s count as 30 M, comparable with ffmpeg's single stream.
            if (rate != run.counters.end() && channels != run.counters.end() && !run.error_occurred)
                channel_rate[run.benchmark_name()] = double(rate->second) * double(channels->second);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The first call to sounds() does the encoding here, before any benchmark is registered or
    // timed.
    if (sounds().empty()) {
        std::fprintf(stderr, "mixer_bench: cannot make the benchmark sounds\n");
        return 1;
    }
    for (const Sound& sound : sounds()) {
        benchmark::RegisterBenchmark(("mix_one_channel/" + sound.encoder).c_str(), mix_channels, &sound,
                                     std::vector<int>{CHANNEL_EFFECTS});
        benchmark::RegisterBenchmark(("mix_three_channels/" + sound.encoder).c_str(), mix_channels, &sound,
                                     std::vector<int>{CHANNEL_MUSIC, CHANNEL_VIDEO, CHANNEL_EFFECTS});
#ifdef MOLVO_HAVE_LIBAV
        benchmark::RegisterBenchmark(("ffmpeg_decode/" + sound.encoder).c_str(), ffmpeg_decode, &sound);
#endif
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto& rates = reporter.channel_rate;
    std::printf("\n");
    for (const Sound& sound : sounds()) {
        // Looking up a name that did not run inserts 0, which covers a build without libavcodec, a
        // benchmark filtered out on the command line and one that failed. The names must match
        // those registered above exactly.
        const double peer = rates["ffmpeg_decode/" + sound.encoder];
        if (peer <= 0) {
            std::printf("%s file: ffmpeg's decoder is not linked or did not run: no ratio\n", sound.encoder.c_str());
            continue;
        }
        for (const char* mix : {"mix_one_channel", "mix_three_channels"}) {
            const double ours = rates[std::string(mix) + "/" + sound.encoder];
            if (ours > 0)
                std::printf("mixer %-18s %-6s file (block %4d): ours %6.1f M decoded samples/s, ffmpeg %6.1f, "
                            "ratio %.2fx\n",
                            mix, sound.encoder.c_str(), sound.block_align, ours / 1e6, peer / 1e6, ours / peer);
        }
    }
    return 0;
}
