// The order in which the browser fetches the archive in the background.
#pragma once

#include <cstdint>
#include <vector>

struct PrefetchRange {
    int64_t offset;  // bytes of the archive
    int64_t size;
};

// The ranges as the page takes them: offset, size, offset, size...
std::vector<double> range_pairs(const std::vector<PrefetchRange>& ranges);

// What start-up reads from the archive before the title shows (the
// pointers, the buttons, the title's picture), in the order it reads them;
// empty when no archive is open.
std::vector<PrefetchRange> title_plan();

// The resources the game is likely to need from the title on, nearest
// first; empty when no archive is open or its scene data cannot be read.
std::vector<PrefetchRange> prefetch_plan();
