// Opening the files of the Linux hosts and of the simulated PC's disk.
#pragma once

// Opens host_path with access (O_RDONLY, O_WRONLY or O_RDWR) without
// waiting on it, so that a FIFO or a device never blocks the open: the
// descriptor of a regular file, which then reads and writes as usual
// (blocking), else -1.
int open_regular_file(const char* host_path, int access);
