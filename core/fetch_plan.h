// What of the archive a host that fetches it over a network (the browser)
// should ask for, and in which order: the game knows from its directory and
// its scene data what it will read next.
#pragma once

#include <cstdint>
#include <vector>

struct PrefetchRange {
    int64_t offset;  // bytes of the archive
    int64_t size;
};

// What start-up reads from the archive before the title shows (the
// pointers, the buttons, the title's picture), in the order it reads them;
// empty when no archive is open.
std::vector<PrefetchRange> title_plan();

// The resources the game is likely to need from the title on, nearest
// first; empty when no archive is open or its scene data cannot be read.
std::vector<PrefetchRange> prefetch_plan();

// Where the archive's resource that holds offset ends, or 0 when no open
// archive's resource holds it: a read that must wait can fetch the rest of
// the resource with it, in one round trip.
int64_t resource_end_at(int32_t offset);
