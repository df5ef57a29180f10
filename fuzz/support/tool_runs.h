// What molvo-tool's fuzz targets share: the input served as the archive of
// a game folder in memory (memory_tool_files.h), the commands' messages
// silenced and their exit statuses checked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/support/memory_tool_files.h"
#include "tools/tool.h"

extern const ToolCommand command_list, command_unpack, command_check, command_pack;

// The game folder in memory, and the archive in it.
inline const std::string FUZZ_FOLDER = "/fuzz";
inline const std::string FUZZ_ARCHIVE = FUZZ_FOLDER + "/GAME1.WAD";

// A fresh game folder holding the input as its archive, forgotten again
// at the end of the input: what an input allocates it frees, so libFuzzer
// never runs it a second time to look for a leak. The messages of the
// commands are off (they would fill the log with a line per damaged entry;
// the fuzzer's own reports go to the standard error descriptor, not
// through these streams).
class ServedArchive {
public:
    ServedArchive(const uint8_t* data, size_t size) {
        static FILE* quiet = std::fopen("/dev/null", "w");
        if (quiet) stdout = stderr = quiet;
        memory_tool_files_put(FUZZ_ARCHIVE, data, size);
    }
    ~ServedArchive() { memory_tool_files_clear(); }
    ServedArchive(const ServedArchive&) = delete;
    ServedArchive& operator=(const ServedArchive&) = delete;
};

// A command's exit status must be one of those it documents.
inline void expect_status(int status) {
    if (status != EXIT_OK && status != EXIT_PROBLEMS) __builtin_trap();
}
