// The files of molvo-tool: every command reads, lists and makes files and
// folders through these few operations and writes through OutputFile
// (output_file.h). The program's are the file system's (file_system.cpp,
// output_file.cpp); molvo-tool's fuzz targets give the commands a folder
// held in memory instead, so that an input costs no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A regular file open for reading.
struct InputFile;

// Opens path for reading. Only a regular file opens: a FIFO or a device is
// refused without waiting on it. On failure error says why, with the path.
InputFile* input_open(const std::string& path, std::string& error);
// The file's size when it was opened.
uint64_t input_size(const InputFile* file);
// Reads count bytes from offset into buffer, fewer only where the file
// ends: how many were read, or -1 (error says why) when a read fails.
int64_t input_read(InputFile* file, uint64_t offset, void* buffer, size_t count, std::string& error);
void input_close(InputFile* file);

struct InputClose {
    void operator()(InputFile* file) const { input_close(file); }
};
// An input closed with its scope.
using Input = std::unique_ptr<InputFile, InputClose>;

bool is_directory(const std::string& path);
bool is_regular_file(const std::string& path);
// The folder and the folders above it that are missing.
bool make_directories(const std::string& path, std::string& error);

struct FolderEntry {
    std::string name;
    bool directory;
    bool regular;  // a plain file (after links); FIFOs, devices and sockets are not
    uint64_t size;
};
// The entries of a folder by name, without "." and ".."; none when it
// cannot be read.
std::vector<FolderEntry> list_folder(const std::string& path);
