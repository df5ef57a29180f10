// What the browser host's files (web_files.cpp) tell its loop (web_host.cpp).
#pragma once

#include <vector>

#include "core/game.h"

// Around every wait for data from the server: the game's clock and its
// sound stand still in between.
void data_wait_begin();
void data_wait_end();

// True on the virtual clock, where the game's time is the frames it makes:
// every read waits for its bytes, so the frames are molvo-headless's.
bool on_virtual_clock();

// Marks a wait for data for as long as it lives.
struct DataWait {
    DataWait() { data_wait_begin(); }
    ~DataWait() { data_wait_end(); }
    DataWait(const DataWait&) = delete;
    DataWait& operator=(const DataWait&) = delete;
};

// Archive ranges as the page takes them: offset, size, offset, size...
std::vector<double> range_pairs(const std::vector<PrefetchRange>& ranges);
