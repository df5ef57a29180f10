// Fuzz target: scene text compiled by molvo-tool's compiler. Whatever
// compiles must decompile, and the text written back must compile to the
// same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/scene_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> compiled;
    std::vector<SceneTextError> errors;
    if (!compile_scene_text(text, compiled, errors)) {
        if (errors.empty()) std::abort();  // a refusal names what is wrong
        return 0;
    }
    std::string written, error;
    std::vector<std::string> warnings;
    if (!decompile_scene_data(compiled, written, error, warnings)) std::abort();
    std::vector<uint8_t> again;
    if (!compile_scene_text(written, again, errors) || again != compiled) std::abort();
    return 0;
}
