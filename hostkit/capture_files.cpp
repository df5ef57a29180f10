/*
 * Builds screenshots and WAV files in memory and writes them out. A screenshot becomes a BMP or
 * raw pixels depending on its name, and both go through write_file, as does a WAV, whose header
 * and samples are passed as two pieces. Numbers are stored in little-endian order, which BMP and
 * WAV require on any machine.
 */
#include "hostkit/capture_files.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/byte_reader.h"

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;

bool ends_in_bmp(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    // tolower must not be given a negative value, which a plain char above 127 can be, hence the
    // cast.
    for (char& c : end) c = char(std::tolower(static_cast<unsigned char>(c)));
    return end == ".bmp";
}

std::vector<uint8_t> bmp_of(const uint16_t* pixels) {
    // A BMP row must fill a multiple of four bytes. 640 * 3 = 1920 already does, so no padding is
    // written; the file has 54 + 1920 * 480 = 921654 bytes.
    constexpr uint32_t ROW = WIDTH * 3, IMAGE = ROW * HEIGHT, HEADER = 54;
    // The vector starts zeroed, so header fields not stored below, such as compression, are 0.
    std::vector<uint8_t> bytes(HEADER + IMAGE);
    uint8_t* header = bytes.data();
    header[0] = 'B';
    header[1] = 'M';
    store_u32le(header + 2, HEADER + IMAGE);
    store_u32le(header + 10, HEADER);
    store_u32le(header + 14, 40);
    store_u32le(header + 18, WIDTH);
    // A positive height means that the rows run from the bottom up, which the loop below must
    // match.
    store_u32le(header + 22, HEIGHT);
    store_u16le(header + 26, 1);   // planes
    store_u16le(header + 28, 24);  // bits per pixel
    store_u32le(header + 34, IMAGE);
    store_u32le(header + 38, 2835);  // 72 dots per inch
    store_u32le(header + 42, 2835);
    uint8_t* out = header + HEADER;
    for (int y = HEIGHT - 1; y >= 0; --y) {  // bottom row first
        for (int x = 0; x < WIDTH; ++x) {
            uint16_t p = pixels[y * WIDTH + x];
            // Repeating the top bits stretches a field over the full range: red 31 gives 248 | 7 =
            // 255, and 0 stays 0. BMP wants blue first.
            uint8_t r = uint8_t(p >> 11), g = uint8_t((p >> 5) & 63), b = uint8_t(p & 31);
            *out++ = uint8_t((b << 3) | (b >> 2));
            *out++ = uint8_t((g << 2) | (g >> 4));
            *out++ = uint8_t((r << 3) | (r >> 2));
        }
    }
    return bytes;
}

std::vector<uint8_t> raw_of(const uint16_t* pixels) {
    std::vector<uint8_t> bytes(WIDTH * HEIGHT * 2);
    for (int i = 0; i < WIDTH * HEIGHT; ++i) store_u16le(&bytes[2 * size_t(i)], pixels[i]);
    return bytes;
}

// rest may be empty: fwrite then returns 0, which equals its size.
bool write_file(const std::string& path, const std::vector<uint8_t>& head, const std::vector<uint8_t>& rest) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
              std::fwrite(rest.data(), 1, rest.size(), file) == rest.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

bool write_screenshot(const std::string& path, const uint16_t* pixels) {
    return write_file(path, ends_in_bmp(path) ? bmp_of(pixels) : raw_of(pixels), {});
}

std::array<uint8_t, 44> wave_header(uint32_t rate, int bits, uint32_t data_bytes) {
    const uint16_t bytes_per_sample = uint16_t(bits / 8);
    std::array<uint8_t, 44> header{};
    std::memcpy(&header[0], "RIFF", 4);
    // Counts what follows this field: 44 - 8 = 36 header bytes and the samples.
    store_u32le(&header[4], 36 + data_bytes);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    store_u32le(&header[16], 16);  // the format chunk's size
    store_u16le(&header[20], 1);   // PCM
    store_u16le(&header[22], 1);   // mono
    store_u32le(&header[24], rate);
    store_u32le(&header[28], rate * bytes_per_sample);
    store_u16le(&header[32], bytes_per_sample);
    store_u16le(&header[34], uint16_t(bits));
    std::memcpy(&header[36], "data", 4);
    store_u32le(&header[40], data_bytes);
    return header;
}

bool write_wave(const std::string& path, uint32_t rate, int bits, const std::vector<uint8_t>& data) {
    std::array<uint8_t, 44> header = wave_header(rate, bits, uint32_t(data.size()));
    return write_file(path, std::vector<uint8_t>(header.begin(), header.end()), data);
}
