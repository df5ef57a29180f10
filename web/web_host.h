// What the browser host's files (web_files.cpp) tell its loop (web_host.cpp).
#pragma once

// Around every wait for data from the server: the game's clock and its
// sound stand still in between.
void data_wait_begin();
void data_wait_end();

// Marks a wait for data for as long as it lives.
struct DataWait {
    DataWait() { data_wait_begin(); }
    ~DataWait() { data_wait_end(); }
    DataWait(const DataWait&) = delete;
    DataWait& operator=(const DataWait&) = delete;
};
