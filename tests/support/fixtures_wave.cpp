/*
 * Turns mono samples into MS ADPCM blocks and back, and wraps such blocks in WAVE images held in
 * memory. The encoder runs the decoder's own State over its codes, so its predictions follow the
 * samples a decoder will rebuild, not the originals. For a block, adpcm_encode makes dry runs of
 * encode_block with several starting values and then one more that writes. make_wave lays out the
 * chunks and fills in size fields that may disagree with the bytes present.
 */
#include "tests/support/fixtures_wave.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const int kCoef1[7] = {256, 512, 0, 192, 240, 460, 392};
const int kCoef2[7] = {0, -256, 0, 64, 0, -208, -232};
const int kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
// The largest factor in kAdapt is 768, so with delta held to this limit the product in step()
// cannot overflow an int.
const int kDeltaLimit = INT_MAX / 768;

int16_t clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// Exactly four characters: the id cut or filled up with spaces.
void put_id(std::vector<uint8_t>& out, const std::string& id) {
    for (size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? uint8_t(id[i]) : uint8_t(' '));
}
int16_t get16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

// The decoder state of one channel and one 4-bit code through it.
struct State {
    int coef1, coef2, sample1, sample2, delta;
    int16_t step(int code) {
        // Division rounds toward zero, which a right shift would not do for a negative sum.
        // best_code has to use the same formula, or it would aim from another prediction.
        int predictor = (sample1 * coef1 + sample2 * coef2) / 256;
        int signed_code = code >= 8 ? code - 16 : code;
        int16_t sample = clamp16(int64_t(predictor) + int64_t(signed_code) * delta);
        // The step grows after large codes and shrinks after small ones: from delta 16, code 7
        // gives 614 * 16 / 256 = 38, while code 0 gives 14, which the floor lifts back to 16.
        delta = kAdapt[code] * delta / 256;
        if (delta < 16) delta = 16;
        if (delta > kDeltaLimit) delta = kDeltaLimit;
        sample2 = sample1;
        sample1 = sample;
        return sample;
    }
    int best_code(int target) const {
        int predictor = (sample1 * coef1 + sample2 * coef2) / 256;
        // Picks the nearest of the 16 codes: with predictor 0 and delta 16, target -50 gives
        // -3.125, rounds to -3 and is stored as 13, which step() reads as -3 again. delta must not
        // be 0 here.
        double wanted = double(target - predictor) / delta;
        return (int(std::clamp(std::lround(wanted), -8L, 7L)) + 16) & 15;
    }
};

// Encodes one block's worth of samples (the first two go into the header);
// returns the squared error.
double encode_block(const int16_t* s, int count, int predictor, int delta, std::vector<uint8_t>* out) {
    // count must be even and at least 2: codes are written in pairs, so an odd count would lose
    // the last one. The newer sample s[1] goes before s[0] in the header.
    State state{kCoef1[predictor], kCoef2[predictor], s[1], s[0], delta};
    if (out) {
        out->push_back(uint8_t(predictor));
        put16(*out, uint16_t(int16_t(delta)));
        put16(*out, uint16_t(s[1]));
        put16(*out, uint16_t(s[0]));
    }
    double error = 0;
    uint8_t byte = 0;
    for (int i = 2; i < count; ++i) {
        int code = state.best_code(s[i]);
        int16_t got = state.step(code);
        error += double(got - s[i]) * double(got - s[i]);
        // Codes start at index 2, so an even index fills the high nibble and the odd one after it
        // completes the byte.
        if ((i & 1) == 0) {
            byte = uint8_t(code << 4);
        } else {
            byte |= uint8_t(code);
            if (out) out->push_back(byte);
        }
    }
    return error;
}

}  // namespace

int32_t adpcm_samples_per_block(int block_align) { return 2 + 2 * (block_align - 7); }

std::vector<uint8_t> adpcm_encode(std::span<const int16_t> samples, int block_align, bool whole_blocks) {
    std::vector<uint8_t> out;
    if (block_align < 7) return out;
    const int per_block = adpcm_samples_per_block(block_align);
    std::vector<int16_t> block(size_t(per_block), 0);
    for (size_t start = 0; start < samples.size(); start += size_t(per_block)) {
        size_t have = std::min(samples.size() - start, size_t(per_block));
        std::fill(block.begin(), block.end(), 0);
        std::copy_n(samples.begin() + long(start), have, block.begin());
        int count = per_block;
        // Rounds up to a whole byte of codes: 5 samples left become 6, which take 7 + 2 = 9 bytes;
        // a single one becomes 2, the header's own pair.
        if (!whole_blocks && have < size_t(per_block)) count = int(std::max<size_t>(2, (have + 1) & ~size_t(1)));
        // Step size from the average change at the block start.
        int64_t change = 0;
        int probe = std::min(count, 16);
        for (int i = 1; i < probe; ++i) change += std::abs(block[size_t(i)] - block[size_t(i - 1)]);
        // Half the mean change: steps of 400 between neighbours give base 200, and the search then
        // tries 100, 200 and 400.
        int base = int(std::clamp<int64_t>(change / std::max(1, probe - 1) / 2, 16, 32767));
        int best_predictor = 0, best_delta = base;
        double best_error = -1;
        for (int predictor = 0; predictor < 7; ++predictor) {
            for (int delta : {base / 2, base, base * 2}) {
                delta = std::clamp(delta, 16, 32767);
                double error = encode_block(block.data(), count, predictor, delta, nullptr);
                if (best_error < 0 || error < best_error) {
                    best_error = error;
                    best_predictor = predictor;
                    best_delta = delta;
                }
            }
        }
        encode_block(block.data(), count, best_predictor, best_delta, &out);
    }
    return out;
}

std::vector<int16_t> adpcm_decode(std::span<const uint8_t> data, int block_align) {
    std::vector<int16_t> out;
    if (block_align < 7) return out;
    for (size_t start = 0; start < data.size(); start += size_t(block_align)) {
        size_t length = std::min(data.size() - start, size_t(block_align));
        const uint8_t* p = data.data() + start;
        // Ends the whole decode, not just this block. The predictor has to be checked before it
        // indexes the coefficient tables.
        if (length < 7 || p[0] > 6) break;
        State state{kCoef1[p[0]], kCoef2[p[0]], get16(p + 3), get16(p + 5), get16(p + 1)};
        out.push_back(int16_t(state.sample2));
        out.push_back(int16_t(state.sample1));
        for (size_t i = 7; i < length; ++i) {
            out.push_back(state.step(p[i] >> 4));
            out.push_back(state.step(p[i] & 15));
        }
    }
    return out;
}

std::vector<uint8_t> adpcm_block(int predictor, int16_t delta, int16_t sample1, int16_t sample2,
                                 const std::vector<uint8_t>& codes) {
    std::vector<uint8_t> out;
    // The predictor is not checked, so a value of 7 makes a block at which adpcm_decode stops.
    out.push_back(uint8_t(predictor));
    put16(out, uint16_t(delta));
    put16(out, uint16_t(sample1));
    put16(out, uint16_t(sample2));
    out.insert(out.end(), codes.begin(), codes.end());
    return out;
}

std::vector<uint8_t> make_chunk(const char* id, std::span<const uint8_t> payload) {
    std::vector<uint8_t> out(id, id + 4);
    put32(out, uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<uint8_t> make_wave(std::span<const uint8_t> adpcm_data, const WaveOptions& options) {
    std::vector<uint8_t> fmt;
    put16(fmt, options.format_tag);
    put16(fmt, options.channel_count);
    put32(fmt, options.sample_rate);
    // Keeps the divisor below positive when block_align is under 7.
    int per_block = std::max(2, adpcm_samples_per_block(options.block_align));
    // Average bytes per second: 22050 * 256 / 500 gives 11289. The product is 64-bit so that a
    // high rate cannot wrap.
    put32(fmt, uint32_t(uint64_t(options.sample_rate) * options.block_align / uint32_t(per_block)));
    put16(fmt, options.block_align);
    put16(fmt, 4);   // bits per sample
    put16(fmt, 32);  // extra bytes: samples per block, coefficient count, 7 pairs
    put16(fmt, uint16_t(per_block));
    put16(fmt, 7);
    for (int i = 0; i < 7; ++i) {
        put16(fmt, uint16_t(int16_t(kCoef1[i])));
        put16(fmt, uint16_t(int16_t(kCoef2[i])));
    }
    if (options.fmt_size >= 0) {
        const size_t wanted = size_t(options.fmt_size);
        // A size of 16 keeps the fields up to bits per sample; one above 50 is filled up with
        // zeros.
        if (fmt.size() > wanted) fmt.erase(fmt.begin() + long(wanted), fmt.end());
        while (fmt.size() < wanted) fmt.push_back(0);
    }

    std::vector<uint8_t> data = make_chunk("data", adpcm_data);
    // Changes the size field alone: 256 bytes with a change of 100 claim 356.
    uint32_t claimed = uint32_t(int64_t(adpcm_data.size()) + options.data_size_change);
    for (int i = 0; i < 4; ++i) data[size_t(4 + i)] = uint8_t(claimed >> (8 * i));

    std::vector<uint8_t> out;
    put_id(out, options.riff_id);
    put32(out, 0);
    put_id(out, options.wave_id);
    std::vector<uint8_t> fmt_chunk = make_chunk("fmt ", fmt);
    auto add = [&out](const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
    if (options.data_before_fmt) {
        add(options.before_data);
        if (!options.no_data) add(data);
        if (!options.no_fmt) add(fmt_chunk);
    } else {
        if (!options.no_fmt) add(fmt_chunk);
        add(options.before_data);
        if (!options.no_data) add(data);
    }
    add(options.after_data);
    // Taken before the cut below, so a truncated image still claims its full size.
    uint32_t riff_size = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[size_t(4 + i)] = uint8_t(riff_size >> (8 * i));
    out.erase(out.end() - long(std::min(options.truncate, out.size())), out.end());
    return out;
}

std::vector<uint8_t> make_wave_from_samples(std::span<const int16_t> samples, const WaveOptions& options) {
    std::vector<uint8_t> data = adpcm_encode(samples, options.block_align);
    return make_wave(data, options);
}

std::vector<uint8_t> make_wave_of_size(int32_t total_size) {
    // RIFF header 12, fmt chunk 58, filler chunk 8 + n, data chunk 8 + 256.
    const int32_t fixed = 12 + 58 + 8 + 8 + 256;
    if (total_size < fixed) return {};
    std::vector<int16_t> samples = test_signal(adpcm_samples_per_block(256), 440, 8000);
    WaveOptions options;
    // make_chunk adds no pad byte, so odd totals come out exact too: 343 leaves a filler payload
    // of 1 byte.
    options.before_data = make_chunk("JUNK", std::vector<uint8_t>(size_t(total_size - fixed), 0));
    return make_wave_from_samples(samples, options);
}

std::vector<int16_t> test_signal(int32_t count, double frequency, int amplitude, int noise_amplitude,
                                 uint32_t seed) {
    std::vector<int16_t> out(size_t(std::max(count, 0)));
    uint32_t state = seed;
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < out.size(); ++i) {
        double v = amplitude * std::sin(2 * pi * frequency * double(i) / 22050.0);
        if (noise_amplitude > 0) {
            // Unsigned arithmetic wraps, so a seed gives the same noise on every run. The shift
            // leaves 24 bits, which keeps the value non-negative and the noise within plus or
            // minus noise_amplitude.
            state = state * 1664525u + 1013904223u;
            v += double(int32_t(state >> 8) % (2 * noise_amplitude + 1) - noise_amplitude);
        }
        out[i] = clamp16(std::llround(v));
    }
    return out;
}
