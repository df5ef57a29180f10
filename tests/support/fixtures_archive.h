// Test fixtures for resources: archives built from a list of entries, the
// loose-file layout, 16-bit BMP pictures, file helpers and (from hostkit)
// temporary folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "posix/temp_folder.h"  // the tests' temporary folders

struct FixtureEntry {
    std::string name;            // up to 8 bytes go into the name field (8: no NUL)
    int type = 0;                // 0 scene, 1 image, 2 video, 3 sound, 4 caption
    int language = 0;            // 0 Russian, 1 English
    std::vector<uint8_t> bytes;  // the resource
};

// The bytes of an archive: the 16384-byte directory with the entries in the
// given order, then each resource on its own 2048-byte sector (the first at
// 16384). Entry i lives at byte i * 16 of the directory.
std::vector<uint8_t> build_archive(const std::vector<FixtureEntry>& entries);
// build_archive written to path. true on success.
bool write_archive(const std::string& path, const std::vector<FixtureEntry>& entries);

// The loose-file path of an entry under root: root/GAME.SEQ, root/IMG/X.BMP,
// root/FMV/X.AVI, root/SND/X.WAV, root/CAP/X.TXT; English entries go into an EN folder
// (root/EN/GAME.SEQ, root/IMG/EN/X.BMP).
std::string loose_path(const std::string& root, const FixtureEntry& entry);
// Writes every entry as a loose file under root, making the folders. true on success.
bool write_loose_layout(const std::string& root, const std::vector<FixtureEntry>& entries);

struct BmpOptions {
    int bits_per_pixel = 16;
    bool top_down = false;       // store a negative height and rows top first
    int32_t gap = 0;             // bytes between the 54-byte header and the pixels (colour masks)
    bool pad_rows = false;       // pad each row to a multiple of 4 bytes
    int32_t truncate = 0;        // leave this many bytes off the end
};

// A BMP of width x height RGB565 pixels given top row first.
std::vector<uint8_t> make_bmp16(int32_t width, int32_t height, const std::vector<uint16_t>& pixels,
                                const BmpOptions& options = {});

// File helpers.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);
bool make_folders(const std::string& path);  // like mkdir -p
bool file_exists(const std::string& path);
