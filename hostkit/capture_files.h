// The files that the hosts on virtual time write for tests and authors
// (molvo-headless, molvo-dos): screenshots of the 640x480 frame and the
// sound they played as a WAV file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Writes 640x480 RGB565 pixels (rows top down, pitch 1280 bytes) to path:
// a 24-bit BMP when the name ends in ".bmp" (any case), each field widened
// by repeating its top bits; else the raw pixels, little-endian. false when
// the file cannot be written whole.
bool write_screenshot(const std::string& path, const uint16_t* pixels);

// The 44-byte header of a mono PCM WAV file of data_bytes of samples.
std::array<uint8_t, 44> wave_header(uint32_t rate, int bits, uint32_t data_bytes);
// A whole mono PCM WAV file of the samples in data (little-endian when 16
// bits); false when it cannot be written whole.
bool write_wave(const std::string& path, uint32_t rate, int bits, const std::vector<uint8_t>& data);
