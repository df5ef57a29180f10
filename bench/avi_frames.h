// The Cinepak frames of an AVI file, for the benchmarks that decode them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/byte_reader.h"

// The payloads of the "00dc" chunks between position and end, in order,
// into frames (LIST chunks are walked into).
inline void collect_avi_frames(const std::vector<uint8_t>& file, size_t position, size_t end,
                               std::vector<std::vector<uint8_t>>* frames) {
    while (position + 8 <= end) {
        std::string id(file.begin() + long(position), file.begin() + long(position) + 4);
        size_t size = load_u32le(file.data() + position + 4);
        if (position + 8 + size > end) return;
        if (id == "LIST")
            collect_avi_frames(file, position + 12, position + 8 + size, frames);
        else if (id == "00dc" && size > 0)
            frames->emplace_back(file.begin() + long(position) + 8, file.begin() + long(position + 8 + size));
        position += 8 + size + (size & 1);
    }
}

// Every Cinepak frame of the AVI file at path; false when it has none.
inline bool load_avi_frames(const std::string& path, std::vector<std::vector<uint8_t>>* frames) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    std::vector<uint8_t> file;
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) file.insert(file.end(), block, block + got);
    std::fclose(in);
    collect_avi_frames(file, 12, file.size(), frames);
    return !frames->empty();
}
