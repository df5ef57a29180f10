// Fuzz target: an archive unpacked by molvo-tool and the layout packed
// again. Whatever unpacks whole packs (but an archive of no resource, whose
// empty layout pack refuses), into an archive of the same resources
// (names, keys and bytes) in the order pack gives them.
#include <cstring>
#include <vector>

#include "fuzz/support/tool_runs.h"
#include "tools/wad.h"

namespace {

std::vector<WadEntry> directory_of(const std::string& path) {
    std::vector<WadEntry> entries;
    uint64_t size = 0;
    std::string error;
    if (!read_wad_directory(path, entries, size, error)) __builtin_trap();
    return entries;
}

bool same_resource(const WadEntry& a, const std::vector<uint8_t>& a_file, const WadEntry& b,
                   const std::vector<uint8_t>& b_file) {
    return a.name == b.name && a.key == b.key && a.size == b.size && a.terminated && b.terminated &&
           std::memcmp(a_file.data() + a.offset(), b_file.data() + b.offset(), a.size) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18)) return 0;
    ServedArchive served(data, size);
    const std::string unpacked = FUZZ_FOLDER + "/unpacked", repacked = FUZZ_FOLDER + "/REPACKED.WAD";
    int unpack_status = command_unpack.run({FUZZ_ARCHIVE, unpacked});
    expect_status(unpack_status);
    if (unpack_status != EXIT_OK) return 0;
    std::vector<WadEntry> expected = in_pack_order(directory_of(FUZZ_ARCHIVE));
    if (expected.empty()) return 0;
    if (command_pack.run({unpacked, repacked}) != EXIT_OK) __builtin_trap();
    std::vector<WadEntry> packed = directory_of(repacked);
    const std::vector<uint8_t>& original = *memory_tool_file(FUZZ_ARCHIVE);
    const std::vector<uint8_t>& again = *memory_tool_file(repacked);
    if (packed.size() != expected.size()) __builtin_trap();
    for (size_t i = 0; i < packed.size(); i++)
        if (!same_resource(expected[i], original, packed[i], again)) __builtin_trap();
    return 0;
}
