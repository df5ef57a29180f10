// Fuzz target: an archive listed by molvo-tool: as text, or (for an input of
// odd size) as JSON, so that an input costs one listing and both are run
// over a run.
#include "fuzz/support/tool_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18)) return 0;
    ServedArchive served(data, size);
    if (size % 2 == 0)
        expect_status(command_list.run({FUZZ_ARCHIVE}));
    else
        expect_status(command_list.run({FUZZ_ARCHIVE, "--json"}));
    return 0;
}
