// Fuzz target: a game folder checked by molvo-tool: the folder of an
// archive, or (for an input of odd size) the loose layout unpacked from it,
// so that an input costs one check and both kinds are checked over a run.
#include "fuzz/support/tool_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18)) return 0;
    ServedArchive served(data, size);
    if (size % 2 == 0) {
        expect_status(command_check.run({FUZZ_FOLDER}));
        return 0;
    }
    const std::string unpacked = FUZZ_FOLDER + "/unpacked";
    int unpack_status = command_unpack.run({FUZZ_ARCHIVE, unpacked});
    expect_status(unpack_status);
    if (unpack_status == EXIT_OK) expect_status(command_check.run({unpacked}));
    return 0;
}
