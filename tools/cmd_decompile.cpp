// molvo-tool decompile GAME.SEQ [OUT.txt]
#include "tools/scene_text.h"
#include "tools/tool.h"

// Turns scene data into text entirely in memory and then sends it to standard output or to a file,
// depending on whether a second argument is given. Nothing is written before the conversion has
// succeeded, so damaged input leaves no partial text. Warnings from the conversion are reported,
// but they do not change the exit status.
static int run_decompile(const std::vector<std::string>& raw) {
    ToolArgs args = parse_args(raw, {}, {});
    if (args.help) return print_help("decompile");
    if (!args.error.empty()) return usage_error("decompile", args.error);
    if (args.positional.size() < 1 || args.positional.size() > 2)
        return usage_error("decompile", "needs GAME.SEQ and at most one output file");
    std::vector<uint8_t> data;
    std::string error, text;
    std::vector<std::string> warnings;
    if (!read_whole_file(args.positional[0], data, error)) return fail("decompile", error);
    if (!decompile_scene_data(data, text, error, warnings))
        return fail("decompile", args.positional[0] + ": " + error);
    for (const auto& w : warnings) warn("decompile", args.positional[0] + ": " + w);
    if (args.positional.size() == 1) {
        fwrite(text.data(), 1, text.size(), stdout);
        // Standard output may be buffered, so a failed write to a full disk or closed pipe can
        // first show up at this flush.
        return fflush(stdout) == 0 ? EXIT_OK : EXIT_PROBLEMS;
    }
    // write_whole_file takes bytes, hence the copy of the text into a vector.
    if (!write_whole_file(args.positional[1], std::vector<uint8_t>(text.begin(), text.end()), error))
        return fail("decompile", error);
    return EXIT_OK;
}

extern const ToolCommand command_decompile = {
    "decompile", "scene data (GAME.SEQ) back into scene text",
    "Usage: molvo-tool decompile GAME.SEQ [OUT.txt]\n"
    "\n"
    "Writes the scene data as scene text (docs/scene-format.md), on standard\n"
    "output or into OUT.txt. Compiling the text gives back the same bytes.\n"
    "Records get labels (idle, r5, ...) where scripts start or branch.\n"
    "Damage that the text keeps but compile refuses (a step past the last\n"
    "record, an unknown opcode) is listed as a warning.\n"
    "\n"
    "Exit status: 0 written, 1 the file cannot be read or is not scene data\n"
    "that can be written as text, 2 wrong usage.\n",
    run_decompile,
};
