// molvo-tool unpack WAD DIR
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "tools/tool.h"
#include "tools/wad.h"

namespace {

// Whether pack, given the files of these entries, writes the same archive:
// entries sorted by type, language and name, each on the next free sector,
// the file ending on a whole sector.
bool laid_out_as_pack_does(const std::vector<WadEntry>& entries, uint64_t file_size) {
    std::vector<WadEntry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(), [](const WadEntry& a, const WadEntry& b) {
        if (a.type() != b.type()) return a.type() < b.type();
        if (a.language() != b.language()) return a.language() < b.language();
        return a.name < b.name;
    });
    uint64_t position = WAD_DIRECTORY_BYTES;
    for (size_t i = 0; i < entries.size(); i++) {
        uint64_t sector = (position + WAD_SECTOR - 1) / WAD_SECTOR;
        if (sorted[i].name != entries[i].name || sorted[i].key != entries[i].key || entries[i].sector != sector)
            return false;
        position = sector * WAD_SECTOR + entries[i].size;
    }
    return file_size == (position + WAD_SECTOR - 1) / WAD_SECTOR * WAD_SECTOR;
}

int run_unpack(const std::vector<std::string>& raw) {
    ToolArgs args = parse_args(raw, {}, {});
    if (args.help) return print_help("unpack");
    if (!args.error.empty()) return usage_error("unpack", args.error);
    if (args.positional.size() != 2) return usage_error("unpack", "needs WAD and DIR");
    const std::string& archive = args.positional[0];
    const std::string& folder = args.positional[1];
    std::vector<WadEntry> entries;
    uint64_t file_size = 0;
    std::string error;
    if (!read_wad_directory(archive, entries, file_size, error)) return fail("unpack", error);
    FILE* in = open_input_file(archive, error);
    if (!in) return fail("unpack", error);

    int problems = 0;
    auto problem = [&](size_t index, const std::string& message) {
        fprintf(stderr, "molvo-tool unpack: entry %zu: %s\n", index, message.c_str());
        problems++;
    };
    std::map<std::pair<int, std::string>, size_t> seen;
    Progress progress("unpack", int64_t(entries.size()));
    int written = 0;
    for (size_t i = 0; i < entries.size(); i++) {
        const WadEntry& e = entries[i];
        progress.update(int64_t(i + 1), e.name);
        if (!e.terminated) {
            problem(i, format("the name '%s' fills all 8 bytes; the game never finds it", e.name.c_str()));
            continue;
        }
        std::string bad = name_problem(e.name);
        if (!bad.empty()) {
            problem(i, bad);
            continue;
        }
        if (e.type() >= RESOURCE_TYPES || e.language() > 1) {
            problem(i, format("'%s' has key %u: no resource type 0..%d and language 0..1", e.name.c_str(), e.key,
                              RESOURCE_TYPES - 1));
            continue;
        }
        auto key = std::make_pair(int(e.key), e.name);
        if (seen.count(key)) {
            problem(i, format("'%s' is stored twice (the game reads only entry %zu)", e.name.c_str(), seen[key]));
            continue;
        }
        seen[key] = i;
        if (e.offset() + e.size > file_size) {
            problem(i, format("'%s' runs past the end of the archive", e.name.c_str()));
            continue;
        }
        std::vector<uint8_t> data(e.size);
        if (fseeko(in, off_t(e.offset()), SEEK_SET) != 0 || fread(data.data(), 1, data.size(), in) != data.size()) {
            problem(i, format("'%s' cannot be read", e.name.c_str()));
            continue;
        }
        std::string path = join_path(folder, loose_path(e.type(), e.language(), e.name));
        std::string parent = path.substr(0, path.find_last_of('/'));
        if (!make_directories(parent, error) || !write_whole_file(path, data, error)) {
            fclose(in);
            return fail("unpack", error);
        }
        written++;
    }
    fclose(in);
    progress.finish();
    printf("%s: %d resources written to %s\n", archive.c_str(), written, folder.c_str());
    if (problems == 0 && !laid_out_as_pack_does(entries, file_size))
        printf("note: the archive's order or places differ from what pack writes; packing %s gives the same "
               "resources laid out as pack lays them out\n",
               folder.c_str());
    return problems ? EXIT_PROBLEMS : EXIT_OK;
}

}  // namespace

extern const ToolCommand command_unpack = {
    "unpack", "an archive into a loose-file layout",
    "Usage: molvo-tool unpack WAD DIR\n"
    "\n"
    "Writes every resource of the archive into DIR in the loose-file layout\n"
    "that pack reads (GAME.SEQ, IMG/, FMV/, SND/, CAP/, English ones in EN/), so\n"
    "that the game can run from the folder and 'molvo-tool pack DIR' gives\n"
    "back the same archive (for an archive laid out as pack lays it out; for\n"
    "any other a note says that the repacked one differs in its order).\n"
    "Existing files of the same names are replaced.\n"
    "Entries that cannot be written (an 8-character name, a key outside the\n"
    "five types and two languages, a name stored twice, data past the end of\n"
    "the archive) are reported and left out.\n"
    "\n"
    "Exit status: 0 all written, 1 entries left out or a failure, 2 wrong usage.\n",
    run_unpack,
};
