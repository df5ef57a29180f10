// Fuzz target: any bytes as scene data, written as text by molvo-tool's
// decompiler. Data it writes without a warning must compile back to the
// same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/scene_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18)) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    std::string text, error;
    std::vector<std::string> warnings;
    if (!decompile_scene_data(bytes, text, error, warnings)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (!warnings.empty()) return 0;  // what compile is told to refuse
    std::vector<uint8_t> again;
    std::vector<SceneTextError> errors;
    if (!compile_scene_text(text, again, errors) || again != bytes) std::abort();
    return 0;
}
