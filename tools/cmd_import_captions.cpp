// molvo-tool import-captions LIST DATA [--lang ru|en]
#include "core/archive.h"
#include "core/captions.h"
#include "tools/caption_lines.h"
#include "tools/tool.h"
#include "tools/wad.h"

namespace {

// Turns a text list of captions into one small text file per caption inside a loose-file folder.
// The list is read and parsed as a whole before the first write, so a single bad line leaves the
// folder as it was. After that the captions are written one by one, and a failed write ends the
// run with the earlier files already in place. A caption too long for the view only causes a
// warning. The command record at the end joins the name, the help text and run_import_captions.
const char* cmd = "import-captions";

int run_import_captions(const std::vector<std::string>& raw) {
    ToolArgs args = parse_args(raw, {}, {"--lang"});
    if (args.help) return print_help(cmd);
    if (!args.error.empty()) return usage_error(cmd, args.error);
    if (args.positional.size() != 2) return usage_error(cmd, "needs LIST and DATA");
    std::string lang = args.value("--lang", "ru");
    // The match is exact, so "EN" is refused rather than taken as the default.
    if (lang != "ru" && lang != "en") return usage_error(cmd, "--lang is ru or en");
    // These are the numbers the archive tools use for languages: 0 is ru, 1 is en.
    int language = lang == "en" ? 1 : 0;
    const std::string& list_path = args.positional[0];
    const std::string& folder = args.positional[1];
    if (!is_directory(folder)) return fail(cmd, folder + ": not a folder");

    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_whole_file(list_path, bytes, error)) return fail(cmd, error);
    std::vector<std::string> problems;
    std::vector<CaptionLine> captions = parse_caption_list(std::string(bytes.begin(), bytes.end()), problems);
    if (!problems.empty()) {
        // Shows every problem found, so that the user can correct the list in one go.
        for (const std::string& p : problems)
            say(stderr, format("molvo-tool %s: %s: %s", cmd, list_path.c_str(), p.c_str()));
        return fail(cmd, format("%zu problem%s, nothing written", problems.size(), problems.size() == 1 ? "" : "s"));
    }
    for (const CaptionLine& caption : captions) {
        std::string relative = loose_path(RESOURCE_CAPTION, language, caption.name);
        std::string path = join_path(folder, relative);
        std::string text = caption.text + "\n";
        // The folder part must exist before the file can be created, so the name after the last
        // slash is cut off and the rest is made first.
        if (!make_directories(path.substr(0, path.find_last_of('/')), error) ||
            !write_whole_file(path, std::vector<uint8_t>(text.begin(), text.end()), error))
            return fail(cmd, error);
        if (!caption_fits_view(caption.text.c_str()))
            warn(cmd, relative + ": longer than three lines of the view; the rest is not shown");
    }
    std::string target = join_path(folder, type_folder(RESOURCE_CAPTION)) + (language ? "/EN/" : "/");
    say(stdout, format("%s: %zu caption%s written to %s", list_path.c_str(), captions.size(),
                       captions.size() == 1 ? "" : "s", target.c_str()));
    return EXIT_OK;
}

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern; without
// the word other files could not link to this record.
extern const ToolCommand command_import_captions = {
    "import-captions", "a list of captions into a loose-file layout",
    "Usage: molvo-tool import-captions LIST DATA [--lang ru|en]\n"
    "\n"
    "Reads LIST, UTF-8 text with one caption a line:\n"
    "  NAME text of the caption\n"
    "where NAME is the resource name of the sound the caption goes with, and\n"
    "writes each as CAP/NAME.TXT of the layout in DATA (CAP/EN/NAME.TXT with\n"
    "--lang en; ru is the default). In the text \\n is a line break and \\\\ a\n"
    "backslash; empty lines and lines that start with # are left out. While\n"
    "the sound plays on a line, effect or video soundtrack, the game shows its\n"
    "caption at the bottom of the view, in at most three lines.\n"
    "Refused, with the line named (and nothing written): a name the game\n"
    "cannot store, a caption without text, text that is not UTF-8, a name\n"
    "given twice. A caption too long for three lines is written with a\n"
    "warning. Existing files of the same names are replaced.\n"
    "\n"
    "Exit status: 0 written, 1 refused or failed, 2 wrong usage.\n",
    run_import_captions,
};
