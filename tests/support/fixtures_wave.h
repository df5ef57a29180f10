// Test fixtures for sounds: a small Microsoft ADPCM encoder of our own, a
// plain reference decoder, and mono MS ADPCM WAVE images built in memory,
// with options to damage them the ways real files get damaged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Samples one block of block_align bytes yields: 2 + 2 x (block_align - 7).
int32_t adpcm_samples_per_block(int block_align);

// Encodes mono samples into MS ADPCM blocks of block_align bytes (at least 7).
// With whole_blocks the last block is filled up with silence; without, it
// ends after the byte that holds the last sample (a short final block).
std::vector<uint8_t> adpcm_encode(std::span<const int16_t> samples, int block_align,
                                  bool whole_blocks = true);

// Decodes MS ADPCM blocks the straightforward way, as the game must play them:
// a final block shorter than block_align yields what its bytes hold, one
// shorter than the 7-byte header yields nothing. Stops at a predictor above 6.
std::vector<int16_t> adpcm_decode(std::span<const uint8_t> data, int block_align);

// One hand-made block: the 7-byte header then the given code bytes (two
// 4-bit codes each, high nibble first).
std::vector<uint8_t> adpcm_block(int predictor, int16_t delta, int16_t sample1, int16_t sample2,
                                 const std::vector<uint8_t>& codes = {});

// A chunk: four-character id, 32-bit little-endian size, payload (never padded).
std::vector<uint8_t> make_chunk(const char* id, std::span<const uint8_t> payload);

struct WaveOptions {
    std::string riff_id = "RIFF";
    std::string wave_id = "WAVE";
    uint16_t format_tag = 2;            // 2 is MS ADPCM, 1 PCM
    uint16_t channel_count = 1;
    uint16_t block_align = 256;         // written into the fmt chunk
    uint32_t sample_rate = 22050;
    int32_t fmt_size = -1;              // size field and payload length of fmt; -1: the usual 50 bytes
    bool no_fmt = false;
    bool no_data = false;
    bool data_before_fmt = false;
    int64_t data_size_change = 0;       // added to the data chunk's size field (positive: claims bytes that are not there)
    std::vector<uint8_t> before_data;   // whole chunks placed between fmt and data (make_chunk)
    std::vector<uint8_t> after_data;    // whole chunks placed after data
    size_t truncate = 0;                // bytes cut off the end of the image
};

// A WAVE image around ready-made ADPCM data (block_align in options must
// match the data for it to play as meant).
std::vector<uint8_t> make_wave(std::span<const uint8_t> adpcm_data, const WaveOptions& options = {});
// Encodes samples with options.block_align and wraps them in a WAVE image.
std::vector<uint8_t> make_wave_from_samples(std::span<const int16_t> samples,
                                            const WaveOptions& options = {});
// A WAVE image of exactly total_size bytes (at least 342) holding a valid
// sound, for tests of the channel capacities. Its data is whole blocks of
// 256 bytes; the rest is taken up by a chunk placed before the data.
std::vector<uint8_t> make_wave_of_size(int32_t total_size);

// Test signal: a sine of the given frequency (cycles per 22050 samples) and
// amplitude, plus pseudo-random noise of noise_amplitude (fixed seed).
std::vector<int16_t> test_signal(int32_t count, double frequency, int amplitude,
                                 int noise_amplitude = 0, uint32_t seed = 1);
