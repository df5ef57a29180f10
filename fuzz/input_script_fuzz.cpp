// Fuzz target: the scripted input of the hosts on a virtual clock, parsed
// with the grammars of molvo-headless and of the simulated PC. Every event
// accepted keeps to its grammar; every refusal names its line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostkit/input_script.h"

namespace {

// A refused text needs only an error that names its line; an accepted one has each parsed line
// held against the grammar it was parsed with.
void check_lines(const std::string& text, const ScriptGrammar& grammar) {
    std::vector<ScriptLine> lines;
    std::string error;
    if (!parse_script_lines(text, grammar, lines, error)) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; an empty error aborts too.
        if (error.rfind("line ", 0) != 0) std::abort();
        return;
    }
    for (const ScriptLine& line : lines) {
        if (line.frame < 1) std::abort();
        switch (line.kind) {
            case ScriptLine::MOVE:
                if (line.x < grammar.lowest_coordinate || line.x > grammar.highest_coordinate ||
                    line.y < grammar.lowest_coordinate || line.y > grammar.highest_coordinate)
                    std::abort();
                break;
            case ScriptLine::DOWN:
            case ScriptLine::UP:
                if (line.button != 1 && line.button != 2 && line.button != 4) std::abort();
                break;
            case ScriptLine::KEY:
            case ScriptLine::KEY_DOWN:
            case ScriptLine::KEY_UP:
                // The key is an index into this grammar's own list: 3 is the highest for the
                // simulated PC's four names, 4 for the five headless ones.
                if (line.key < 0 || size_t(line.key) >= grammar.keys.size()) std::abort();
                break;
            case ScriptLine::SCAN:
                if (!grammar.scan_codes) std::abort();
                break;
            case ScriptLine::QUIT:
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    // Built with its length because the input has no terminator and may hold zero bytes, which
    // stay in the text.
    std::string text(reinterpret_cast<const char*>(data), size);
    // Without scan codes here, a SCAN line accepted under this grammar aborts.
    static const ScriptGrammar headless{INT32_MIN, INT32_MAX, {"esc", "f5", "f9", "t", "tab"}, false};
    static const ScriptGrammar simulated_pc{-100000, 100000, {"esc", "f5", "f9", "f12"}, true};
    check_lines(text, headless);
    check_lines(text, simulated_pc);
    return 0;
}
