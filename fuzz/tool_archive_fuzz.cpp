// Fuzz target: an archive read by molvo-tool: listed (as text and JSON),
// unpacked into a loose layout, and checked: the archive, or (for an input
// of odd size) the layout unpacked from it, so that an input costs one
// check and both are checked over a run.
#include <stdio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_files.h"
#include "tools/tool.h"

extern const ToolCommand command_list, command_unpack, command_check;

namespace {

// Messages would fill the log with one line per damaged entry; the
// fuzzer's own reports go to the standard error descriptor, not through
// these streams.
void silence_messages() {
    static FILE* quiet = std::fopen("/dev/null", "w");
    if (!quiet) return;
    stdout = quiet;
    stderr = quiet;
}

// A command's exit status must be one of those it documents.
void expect_status(int status) {
    if (status != EXIT_OK && status != EXIT_PROBLEMS) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (silence_messages(), true);
    (void)quiet;
    if (size > (1 << 18)) return 0;
    const std::string& folder = fuzz_game_folder();
    std::string archive = fuzz_stage_file("GAME1.WAD", data, size);
    if (archive.empty()) return 0;
    std::string unpacked = folder + "/unpacked";
    std::error_code ignored;
    std::filesystem::remove_all(unpacked, ignored);

    expect_status(command_list.run({archive}));
    expect_status(command_list.run({archive, "--json"}));
    int unpack_status = command_unpack.run({archive, unpacked});
    expect_status(unpack_status);
    if (size % 2 == 0)
        expect_status(command_check.run({folder}));
    else if (unpack_status == EXIT_OK)
        expect_status(command_check.run({unpacked}));
    return 0;
}
