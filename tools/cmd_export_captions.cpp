// molvo-tool export-captions DATA [--lang ru|en] [OUT]
#include <algorithm>

#include "core/archive.h"
#include "tools/caption_lines.h"
#include "tools/tool.h"
#include "tools/wad.h"

namespace {

// Gathers the stored captions of one language from an archive or a loose-file folder and writes
// them as a sorted text list. Both readers fill the same vector with names and raw bytes, so
// everything after them is common to the two sources. Sorting, conversion to list text and the
// UTF-8 check follow in run_export_captions. The list is built whole in memory before output
// starts, so a read error produces no partial list.
const char* cmd = "export-captions";

// The captions of one language stored in an archive (no fallback: what is there).
bool archive_captions(const std::string& path, int language, std::vector<CaptionLine>& out, std::string& error) {
    std::vector<WadEntry> entries;
    uint64_t file_size = 0;
    if (!read_wad_directory(path, entries, file_size, error)) return false;
    Input in(input_open(path, error));
    if (!in) return false;
    for (const WadEntry& e : entries) {
        // Entries of other types or languages, and those not marked terminated, are passed over
        // without an error.
        if (e.type() != RESOURCE_CAPTION || e.language() != language || !e.terminated) continue;
        std::string text(e.size, '\0');
        // The range test must come first, so that an entry reaching past the end is not read:
        // offset 900 with size 200 in a file of 1000 bytes stops here.
        if (e.offset() + e.size > file_size ||
            input_read(in.get(), e.offset(), text.data(), text.size(), error) != int64_t(text.size())) {
            // Replaces any text from input_read, so both failures name the caption. One bad
            // caption ends the whole export.
            error = path + ": caption " + e.name + " cannot be read";
            return false;
        }
        out.push_back({e.name, text});
    }
    return true;
}

// The captions of one language in a loose-file layout.
bool layout_captions(const std::string& folder, int language, std::vector<CaptionLine>& out, std::string& error) {
    std::vector<LooseFile> files;
    std::vector<std::string> problems, notes;
    scan_loose_layout(folder, files, problems, notes);
    for (const LooseFile& f : files) {
        if (f.type != RESOURCE_CAPTION || f.language != language) continue;
        std::vector<uint8_t> bytes;
        // One unreadable file fails the export instead of giving a shorter list.
        if (!read_whole_file(f.path, bytes, error)) return false;
        out.push_back({f.name, std::string(bytes.begin(), bytes.end())});
    }
    return true;
}

int run_export_captions(const std::vector<std::string>& raw) {
    ToolArgs args = parse_args(raw, {}, {"--lang"});
    if (args.help) return print_help(cmd);
    if (!args.error.empty()) return usage_error(cmd, args.error);
    if (args.positional.empty() || args.positional.size() > 2) return usage_error(cmd, "needs DATA and at most OUT");
    std::string lang = args.value("--lang", "ru");
    if (lang != "ru" && lang != "en") return usage_error(cmd, "--lang is ru or en");
    // The number compared with the language of archive entries and loose files alike.
    int language = lang == "en" ? 1 : 0;
    const std::string& data = args.positional[0];

    std::vector<CaptionLine> captions;
    std::string error;
    bool read = is_directory(data) ? layout_captions(data, language, captions, error)
                                   : archive_captions(data, language, captions, error);
    if (!read) return fail(cmd, error);
    // Names compare by character value, so A10 comes before A2. Equal names are all kept, in no
    // fixed order among themselves.
    std::sort(captions.begin(), captions.end(), [](const CaptionLine& a, const CaptionLine& b) { return a.name < b.name; });
    std::string list;
    for (CaptionLine& caption : captions) {
        // Until here text holds the bytes as stored; the check and the list line below need the
        // converted form.
        caption.text = caption_text_of(reinterpret_cast<const uint8_t*>(caption.text.data()), caption.text.size());
        std::string bad = utf8_problem(caption.text);
        // Only a warning: the caption is still listed and the exit status stays 0.
        if (!bad.empty()) warn(cmd, "caption " + caption.name + ": " + bad);
        list += caption_list_line(caption);
    }
    if (args.positional.size() == 1) {
        // No count line on this path, so standard output carries nothing but the list.
        fwrite(list.data(), 1, list.size(), stdout);
        return EXIT_OK;
    }
    // Finding no captions is not a failure: an empty file is written and the message counts 0
    // captions.
    if (!write_whole_file(args.positional[1], std::vector<uint8_t>(list.begin(), list.end()), error))
        return fail(cmd, error);
    say(stdout, format("%s: %zu caption%s", args.positional[1].c_str(), captions.size(), captions.size() == 1 ? "" : "s"));
    return EXIT_OK;
}

}  // namespace

extern const ToolCommand command_export_captions = {
    "export-captions", "the captions of an archive or layout as a list",
    "Usage: molvo-tool export-captions DATA [OUT] [--lang ru|en]\n"
    "\n"
    "Writes the captions of one language (ru unless --lang en) stored in\n"
    "DATA, an archive (GAME1.WAD) or a loose-file layout (CAP/, CAP/EN/), as\n"
    "the list that import-captions reads: one 'NAME text' line each, sorted\n"
    "by name, line breaks as \\n. To OUT when given, else to the standard\n"
    "output. Only the captions stored in that language are listed (the game\n"
    "shows the other language's where one is missing).\n"
    "\n"
    "Exit status: 0 written, 1 DATA cannot be read, 2 wrong usage.\n",
    run_export_captions,
};
