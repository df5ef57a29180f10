// Opening the files of the Linux hosts and of the simulated PC's disk, and
// reading the input scripts of molvo-headless and molvo-dos.
#pragma once

#include <string>

// Opens host_path with access (O_RDONLY, O_WRONLY or O_RDWR) without
// waiting on it, so that a FIFO or a device never blocks the open: the
// descriptor of a regular file, which then reads and writes as usual
// (blocking), else -1.
int open_regular_file(const char* host_path, int access);

// Input scripts are read whole up to this size.
constexpr long long TEXT_FILE_LIMIT = 16 << 20;

// The whole of a regular file of at most TEXT_FILE_LIMIT bytes; false
// (without waiting) for a FIFO, a device or a folder, a larger file or one
// that cannot be read.
bool read_text_file(const std::string& path, std::string& text);
