// The order in which the browser fetches the archive in the background.
#pragma once

#include <cstdint>
#include <vector>

struct PrefetchRange {
    int64_t offset;  // bytes of the archive
    int64_t size;
};

// The resources the game is likely to need from the title on, nearest
// first; empty when no archive is open or its scene data cannot be read.
std::vector<PrefetchRange> prefetch_plan();
