// molvo-tool unpack WAD DIR
#include <algorithm>
#include <map>

#include "tools/output_file.h"
#include "tools/tool.h"
#include "tools/wad.h"

namespace {

// Whether this layout, with entries in pack's order, is what the archive holds.
bool laid_out_as_pack_does(const std::vector<WadEntry>& entries, const PackedLayout& layout, uint64_t file_size) {
    // The layout's sectors are numbered in pack's order, so sectors[i] belongs to entries[i] only
    // if the archive already lists its entries in that order. Hence the sorted copy is compared
    // position by position, by name and key, along with the sector.
    std::vector<WadEntry> sorted = in_pack_order(entries);
    for (size_t i = 0; i < entries.size(); i++)
        if (sorted[i].name != entries[i].name || sorted[i].key != entries[i].key ||
            entries[i].sector != layout.sectors[i])
            return false;
    // With every entry in its place, the length can still differ, for instance through extra bytes
    // after the last resource.
    return file_size == layout.total;
}

// The two failures are kept apart because run_unpack treats them differently: UNREADABLE costs one
// entry and the run goes on, while UNWRITABLE ends the run.
enum class Copy { DONE, UNREADABLE, UNWRITABLE };

// Copies an entry into a new file at path, a piece at a time (an entry may
// be larger than memory).
Copy copy_entry(InputFile* in, const WadEntry& e, const std::string& path, std::string& error) {
    // Every early return below leaves out uncommitted, and its destructor then removes the
    // temporary. A partly copied entry therefore never appears under path, and a file already
    // there stays as it was.
    OutputFile out(path);
    if (!out.open(error)) return Copy::UNWRITABLE;
    // One buffer of 1 MiB serves all calls, so two copies must not run at the same time.
    static std::vector<uint8_t> piece(1 << 20);
    std::string unread;  // why a piece could not be read: the entry is then reported as unreadable
    for (uint64_t done = 0; done < e.size;) {
        // The last piece is the remainder: 2,500,000 bytes go as 1,048,576, 1,048,576 and 402,848.
        // An entry of size 0 skips the loop and is committed as an empty file.
        size_t n = e.size - done < piece.size() ? size_t(e.size - done) : piece.size();
        // input_read returns fewer bytes than asked when the file ends early, so a short count is
        // a failure just as -1 is. In that case unread stays empty, and the caller words its own
        // message.
        if (input_read(in, e.offset() + done, piece.data(), n, unread) != int64_t(n)) return Copy::UNREADABLE;
        if (!out.write(piece.data(), n, error)) return Copy::UNWRITABLE;
        done += n;
    }
    return out.commit(error) ? Copy::DONE : Copy::UNWRITABLE;
}

// What unpack says of packing the folder again.
void print_repacking_note(const std::vector<WadEntry>& entries, uint64_t file_size, const std::string& folder) {
    std::vector<uint64_t> sizes;
    // The sizes must go in pack's order, since pack_layout places them in the order given and
    // laid_out_as_pack_does matches the sectors by index.
    for (const WadEntry& e : in_pack_order(entries)) sizes.push_back(e.size);
    PackedLayout layout = pack_layout(sizes);
    // An index below the number of entries means that some resource starts or ends too far. This
    // is tested first, as comparing places makes sense only for a layout that pack would write.
    if (layout.first_too_far < entries.size()) {
        say(stdout, format("note: pack would refuse %s: its resources laid out one after another take 2 GiB or "
                           "more, and the game opens archives of at most 2147483647 bytes",
                           folder.c_str()));
    } else if (!laid_out_as_pack_does(entries, layout, file_size)) {
        say(stdout, format("note: the archive's order or places differ from what pack writes; packing %s gives the "
                           "same resources laid out as pack lays them out",
                           folder.c_str()));
    }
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
    Input in(input_open(archive, error));
    if (!in) return fail("unpack", error);

    int problems = 0;
    // Reports one entry and lets the loop go on. The count later decides the exit status and
    // whether the repacking note is printed.
    auto problem = [&](size_t index, const std::string& message) {
        say(stderr, format("molvo-tool unpack: entry %zu: %s", index, message.c_str()));
        problems++;
    };
    // Maps key and name to the first entry that has them. The key carries type and language, so
    // the same name in another type or language is not a duplicate.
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
        // The name becomes part of a file path below, so it has to pass this check before
        // join_path sees it.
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
        // Noted before the bounds check, so an entry whose data runs past the end still claims its
        // name, and a later twin is reported as stored twice instead of being written in its
        // place.
        seen[key] = i;
        // An entry that ends exactly at file_size is accepted.
        if (e.offset() + e.size > file_size) {
            problem(i, format("'%s' runs past the end of the archive", e.name.c_str()));
            continue;
        }
        std::string path = join_path(folder, loose_path(e.type(), e.language(), e.name));
        // Folders are made only when an entry needs them. For a resource directly in DIR the
        // parent is DIR itself, for others it is the subfolder.
        std::string parent = path.substr(0, path.find_last_of('/'));
        if (!make_directories(parent, error)) return fail("unpack", error);
        Copy copy = copy_entry(in.get(), e, path, error);
        // Stops at once, without the summary line; files committed for earlier entries stay in the
        // folder.
        if (copy == Copy::UNWRITABLE) return fail("unpack", error);
        if (copy == Copy::UNREADABLE) {
            problem(i, format("'%s' cannot be read", e.name.c_str()));
            continue;
        }
        written++;
    }
    progress.finish();
    say(stdout, format("%s: %d resources written to %s", archive.c_str(), written, folder.c_str()));
    // The note speaks of the whole archive, so it is left out when entries are missing from the
    // folder.
    if (problems == 0) print_repacking_note(entries, file_size, folder);
    return problems ? EXIT_PROBLEMS : EXIT_OK;
}

}  // namespace

// A const object at namespace scope is local to its source file unless declared extern, and the
// command table refers to this one from another file.
extern const ToolCommand command_unpack = {
    "unpack", "an archive into a loose-file layout",
    "Usage: molvo-tool unpack WAD DIR\n"
    "\n"
    "Writes every resource of the archive into DIR in the loose-file layout\n"
    "that pack reads (GAME.SEQ, IMG/, FMV/, SND/, CAP/, English ones in EN/), so\n"
    "that the game can run from the folder and 'molvo-tool pack DIR' gives\n"
    "back the same archive (for an archive laid out as pack lays it out; for\n"
    "any other a note says that the repacked one differs in its order, or\n"
    "that pack would refuse the folder: its resources reach 2 GiB).\n"
    "Each resource is copied a piece at a time, through a temporary file.\n"
    "Existing files of the same names are replaced.\n"
    "Entries that cannot be written (an 8-character name, a key outside the\n"
    "five types and two languages, a name stored twice, data past the end of\n"
    "the archive) are reported and left out.\n"
    "\n"
    "Exit status: 0 all written, 1 entries left out or a failure, 2 wrong usage.\n",
    run_unpack,
};
