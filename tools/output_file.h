// An output of molvo-tool written whole or not at all: its bytes go to a
// temporary file beside it (OUT.WAD.partXXXXXX), held while it is written
// and renamed over the output at the end. A failure, Ctrl+C (SIGINT),
// SIGTERM or SIGHUP removes the temporary; what runs killed harder left of
// the same output is removed when the next one opens it. Written to the
// file system (output_file.cpp), or, in molvo-tool's fuzz targets, to
// their folder in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class OutputFile {
public:
    explicit OutputFile(std::string path);
    ~OutputFile();  // the temporary goes unless it was committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // On failure error says what went wrong, with the output's path.
    bool open(std::string& error);
    bool write(const void* data, size_t size, std::string& error);
    bool write_zeros(uint64_t count, std::string& error);
    // Renames the temporary over the output.
    bool commit(std::string& error);

private:
    // The temporary and where it goes, as the tool's files keep them (the
    // file system's, or the fuzz targets' folder in memory).
    struct Pending;
    std::unique_ptr<Pending> pending_;
};
