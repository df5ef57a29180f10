// Fuzz target: an archive listed by molvo-tool, as text and as JSON.
#include "fuzz/support/tool_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18)) return 0;
    serve_archive(data, size);
    expect_status(command_list.run({FUZZ_ARCHIVE}));
    expect_status(command_list.run({FUZZ_ARCHIVE, "--json"}));
    return 0;
}
