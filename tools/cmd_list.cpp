// molvo-tool list WAD [--json]
#include "tools/tool.h"
#include "tools/wad.h"

namespace {

// A JSON string of s, written through a pointer into room for the longest
// (an escape of six characters for every byte).
std::string json_string(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    // Two bytes are for the quotes, so even an empty string has room for its result.
    std::string out(2 + 6 * s.size(), '\0');
    char* put = out.data();
    *put++ = '"';
    // The bytes must be unsigned: as a negative char, a byte from 0x80 up would give a wrong index
    // into digits.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            *put++ = '\\';
            *put++ = char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            for (char escape : {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]}) *put++ = escape;
        } else {
            *put++ = char(c);
        }
    }
    *put++ = '"';
    // Drops the unused room: "AB" reserves 14 characters and uses 4.
    out.resize(size_t(put - out.data()));
    return out;
}

int run_list(const std::vector<std::string>& raw) {
    ToolArgs args = parse_args(raw, {"--json"}, {});
    if (args.help) return print_help("list");
    if (!args.error.empty()) return usage_error("list", args.error);
    if (args.positional.size() != 1) return usage_error("list", "needs one WAD");
    std::vector<WadEntry> entries;
    uint64_t file_size = 0;
    std::string error;
    // The directory is read completely before anything is printed, so an unreadable archive leaves
    // no half a table or broken JSON on the output.
    if (!read_wad_directory(args.positional[0], entries, file_size, error)) return fail("list", error);
    if (args.has("--json")) {
        printf("[");
        for (size_t i = 0; i < entries.size(); i++) {
            const WadEntry& e = entries[i];
            // The comma comes before every object but the first, so none trails after the last.
            printf("%s\n  {\"name\": %s, \"type\": %d, \"type_name\": \"%s\", \"language\": %d, \"key\": %u, "
                   "\"sector\": %u, \"offset\": %llu, \"size\": %u}",
                   i ? "," : "", json_string(e.name).c_str(), e.type(), type_word(e.type()), e.language(), e.key,
                   e.sector, (unsigned long long)e.offset(), e.size);
        }
        // An empty archive gives "[]"; otherwise the bracket closes on its own line.
        printf("%s]\n", entries.empty() ? "" : "\n");
        return EXIT_OK;
    }
    printf("%-8s %-7s %-8s %12s %12s\n", "NAME", "TYPE", "LANGUAGE", "OFFSET", "SIZE");
    for (const WadEntry& e : entries) {
        // A language without a short name here is shown as its number, so an unusual entry still
        // appears in the table.
        std::string language = e.language() == 0 ? "ru" : e.language() == 1 ? "en" : std::to_string(e.language());
        // Types from RESOURCE_TYPES up have no word and are shown as numbers too.
        std::string type = e.type() < RESOURCE_TYPES ? type_word(e.type()) : std::to_string(e.type());
        say(stdout, format("%-8s %-7s %-8s %12llu %12u", printable_text(e.name).c_str(), type.c_str(),
                           language.c_str(), (unsigned long long)e.offset(), e.size));
    }
    return EXIT_OK;
}

}  // namespace

extern const ToolCommand command_list = {
    "list", "the entries of an archive",
    "Usage: molvo-tool list WAD [--json]\n"
    "\n"
    "Prints one line per directory entry: name, type (scene, image, video,\n"
    "sound, caption), language (ru, en), offset and size in bytes. With --json the\n"
    "same as a JSON array of objects with the fields name, type, type_name,\n"
    "language, key, sector, offset and size.\n"
    "\n"
    "Exit status: 0 listed, 1 the archive cannot be read, 2 wrong usage.\n",
    run_list,
};
