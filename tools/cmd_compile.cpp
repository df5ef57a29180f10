// molvo-tool compile SCENES.txt OUT.SEQ
#include "tools/scene_text.h"
#include "tools/tool.h"

// Turns a scene text file into scene data in three steps: SCENES.txt is read whole, compiled in
// memory, then written to OUT.SEQ. Arguments are checked first, so wrong usage touches no file.
// The output path is used only after compile_scene_text succeeds, so errors in the text leave an
// existing OUT.SEQ as it was.
static int run_compile(const std::vector<std::string>& raw) {
    ToolArgs args = parse_args(raw, {}, {});
    if (args.help) return print_help("compile");
    if (!args.error.empty()) return usage_error("compile", args.error);
    if (args.positional.size() != 2) return usage_error("compile", "needs SCENES.txt and OUT.SEQ");
    const std::string& source = args.positional[0];
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_whole_file(source, bytes, error)) return fail("compile", error);
    std::string text(bytes.begin(), bytes.end());
    std::vector<uint8_t> out;
    std::vector<SceneTextError> errors;
    if (!compile_scene_text(text, out, errors)) {
        // One line for each collected error, then the closing count: a text with two errors gives
        // three messages.
        for (const auto& e : errors) say(stderr, format("%s:%d: %s", source.c_str(), e.line, e.message.c_str()));
        say(stderr, format("molvo-tool compile: %zu error%s, %s not written", errors.size(),
                           errors.size() == 1 ? "" : "s", args.positional[1].c_str()));
        return EXIT_PROBLEMS;
    }
    if (!write_whole_file(args.positional[1], out, error)) return fail("compile", error);
    return EXIT_OK;
}

// Without extern, a const at namespace scope would be visible in its own source file only.
extern const ToolCommand command_compile = {
    "compile", "scene text into scene data (GAME.SEQ)",
    "Usage: molvo-tool compile SCENES.txt OUT.SEQ\n"
    "\n"
    "Compiles scenes, scripts, hotspots and the combination table written in the\n"
    "scene text format (docs/scene-format.md) into the game's scene data.\n"
    "Every error is reported as FILE:LINE: what is wrong; OUT.SEQ is then not\n"
    "written.\n"
    "\n"
    "Exit status: 0 compiled, 1 errors in the text or a file that cannot be\n"
    "read or written, 2 wrong usage.\n",
    run_compile,
};
