// Decodes every frame of AVI files with one Cinepak decoder, for counting
// its instructions per frame under callgrind (the benchmark of MOLVO.EXE
// counts the decoder of 32-bit words in an i386 build against the 64-bit
// build's decoders). No benchmark library: the i386 build has none.
//
// Usage: cinepak_frames plain32|wide|avx2 PASSES CLIP.AVI...
// Prints the frames decoded; callgrind's --toggle-collect=decode_clips
// counts only the decoding.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/avi_frames.h"
#include "core/cinepak.h"
#include "core/host.h"

namespace {

bool decoder_named(const char* name, CinepakDecoder* decoder) {
    static constexpr struct {
        const char* name;
        CinepakDecoder decoder;
    } names[] = {{"plain32", CinepakDecoder::PLAIN32}, {"wide", CinepakDecoder::WIDE}, {"avx2", CinepakDecoder::AVX2}};
    for (const auto& entry : names)
        if (std::strcmp(name, entry.name) == 0) {
            *decoder = entry.decoder;
            return true;
        }
    return false;
}

}  // namespace

// Not inlined, and with C linkage: callgrind toggles on its name.
extern "C" __attribute__((noinline)) long decode_clips(const std::vector<std::vector<std::vector<uint8_t>>>& clips,
                                                      int passes) {
    uint16_t* view = frame_buffer + 32 * FRAME_WIDTH + 33;
    long frames = 0;
    for (int pass = 0; pass < passes; ++pass)
        for (const auto& clip : clips)
            for (const std::vector<uint8_t>& frame : clip) {
                cinepak_decode_frame(view, FRAME_WIDTH - 33, FRAME_HEIGHT - 32, frame.data(), int32_t(frame.size()));
                ++frames;
            }
    return frames;
}

int main(int argc, char** argv) {
    CinepakDecoder decoder;
    if (argc < 4 || !decoder_named(argv[1], &decoder) || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: cinepak_frames plain32|wide|avx2 PASSES CLIP.AVI...\n");
        return 2;
    }
    colour_tables_build();
    if (!cinepak_use_decoder(decoder)) {
        std::fprintf(stderr, "cinepak_frames: this build or processor has no %s decoder\n", argv[1]);
        return 1;
    }
    std::vector<std::vector<std::vector<uint8_t>>> clips(size_t(argc - 3));
    for (int i = 3; i < argc; ++i)
        if (!load_avi_frames(argv[i], &clips[size_t(i - 3)])) {
            std::fprintf(stderr, "cinepak_frames: %s: not an AVI file with Cinepak frames\n", argv[i]);
            return 1;
        }
    std::printf("%ld frames\n", decode_clips(clips, std::atoi(argv[2])));
    return 0;
}
