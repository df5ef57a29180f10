// molvo-tool pack DIR OUT.WAD
#include <algorithm>
#include <cstring>

#include "tools/output_file.h"
#include "tools/tool.h"
#include "tools/wad.h"

namespace {

// Copies the whole of a layout's file (of the size it had when the layout
// was read) into the archive.
bool copy_file(const LooseFile& file, OutputFile& out, std::vector<uint8_t>& buffer, std::string& error) {
    // The handle belongs to this function and is released on every way out.
    Input in(input_open(file.path, error));
    if (!in) return false;
    uint64_t copied = 0;
    int64_t n;
    // copied doubles as the read offset. The loop ends at the end of the file (0) or at an error
    // (negative).
    while ((n = input_read(in.get(), copied, buffer.data(), buffer.size(), error)) > 0) {
        copied += uint64_t(n);
        // Stops before the surplus is written, since the next resource's place is already fixed in
        // the directory. A file listed with 100 bytes that now gives 101 ends here and is reported
        // below as changed; one that shrank ends the loop normally and fails the same comparison.
        if (copied > file.size) break;
        if (!out.write(buffer.data(), size_t(n), error)) return false;
    }
    if (n < 0) error = file.shown + ": cannot be read";
    else if (copied != file.size) error = file.shown + ": the file changed while it was packed";
    return n >= 0 && copied == file.size;
}

int run_pack(const std::vector<std::string>& raw) {
    ToolArgs args = parse_args(raw, {}, {});
    if (args.help) return print_help("pack");
    if (!args.error.empty()) return usage_error("pack", args.error);
    if (args.positional.size() != 2) return usage_error("pack", "needs DIR and OUT.WAD");
    const std::string& folder = args.positional[0];
    const std::string& target = args.positional[1];
    if (!is_directory(folder)) return fail("pack", folder + ": not a folder");

    std::vector<LooseFile> files;
    std::vector<std::string> problems, notes;
    // Problems are collected rather than ending the run at the first, so that one attempt names
    // them all. Notes are only warnings and do not stop the packing.
    scan_loose_layout(folder, files, problems, notes);
    for (const auto& n : notes) warn("pack", n);
    // The index WAD_ENTRIES is valid here, because there is at least one file more than that.
    if (files.size() > size_t(WAD_ENTRIES))
        problems.push_back(format("%zu resources, more than the 1024 entries of the archive directory (the first "
                                  "left over is %s)",
                                  files.size(), files[WAD_ENTRIES].shown.c_str()));

    // Layout: the directory, then each resource on its own sector, in directory order.
    std::vector<uint64_t> sizes;
    // sizes, layout.sectors and files run in parallel: index i means the same resource in all
    // three, so files must not be reordered from here on.
    for (const auto& f : files) sizes.push_back(f.size);
    PackedLayout layout = pack_layout(sizes);
    // An index below the number of files names the first resource that does not fit.
    if (layout.first_too_far < files.size())
        problems.push_back(files[layout.first_too_far].shown +
                           ": the archive would reach 2 GiB here (the game opens archives of at most 2147483647 bytes)");
    // Everything that can be refused beforehand is settled here, before the output file is opened.
    if (!problems.empty()) {
        for (const auto& p : problems) say(stderr, "molvo-tool pack: " + p);
        say(stderr, format("molvo-tool pack: %zu problem%s, %s not written", problems.size(),
                           problems.size() == 1 ? "" : "s", target.c_str()));
        return EXIT_PROBLEMS;
    }
    if (files.empty()) return fail("pack", folder + ": no resources found (GAME.SEQ, IMG/, FMV/, SND/, CAP/)");

    // Starting from zeros pads short names and leaves the unused entries blank.
    std::vector<uint8_t> directory(WAD_DIRECTORY_BYTES, 0);
    for (size_t i = 0; i < files.size(); i++) {
        // An entry takes 16 bytes: the name in 0 to 7, type and language in 8, the sector in 9 to
        // 11 and the size in 12 to 15. The copy has no length check of its own and relies on the
        // layout holding no name longer than its field.
        uint8_t* e = &directory[16 * i];
        memcpy(e, files[i].name.data(), files[i].name.size());
        // The type goes into the upper four bits and the language into the lower four: type 3 in
        // language 1 gives 49, or 0x31.
        e[8] = uint8_t(files[i].type * 16 + files[i].language);
        // The sector number is stored in three bytes, lowest first: 300 becomes 2C 01 00 in hex.
        // Three bytes are enough, as 2 GiB holds only 1048576 sectors of 2048 bytes.
        e[9] = uint8_t(layout.sectors[i]);
        e[10] = uint8_t(layout.sectors[i] >> 8);
        e[11] = uint8_t(layout.sectors[i] >> 16);
        store_u32le(e + 12, uint32_t(files[i].size));
    }

    std::string error;
    OutputFile out(target);
    // The directory can go first because all sectors and sizes are known before any resource is
    // copied.
    if (!out.open(error) || !out.write(directory.data(), directory.size(), error)) return fail("pack", error);
    // The position reached in the archive, from which the gaps below are worked out.
    uint64_t written = WAD_DIRECTORY_BYTES;
    Progress progress("pack", int64_t(files.size()));
    // Pieces of 1 MiB, or room for the largest file and a byte more (so
    // that a file that grew is seen even when it was empty).
    uint64_t largest = 0;
    for (const auto& f : files) largest = std::max(largest, f.size);
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(largest + 1, 1 << 20)));
    for (size_t i = 0; i < files.size(); i++) {
        progress.update(int64_t(i + 1), files[i].shown);
        uint64_t start = layout.sectors[i] * WAD_SECTOR;
        // Fills the gap up to the sector where this resource starts; after one that ends 100 bytes
        // into a sector that is 1948 zeros. The subtraction is unsigned, so the sectors must rise
        // in the order of files.
        if (!out.write_zeros(start - written, error)) return fail("pack", error);
        if (!copy_file(files[i], out, buffer, error)) return fail("pack", error);
        // Holds because copy_file succeeds only if it wrote exactly the listed size.
        written = start + files[i].size;
    }
    // Fills the archive up to its planned length and commits last, so the target name appears only
    // once every byte has been written.
    if (!out.write_zeros(layout.total - written, error) || !out.commit(error)) return fail("pack", error);
    progress.finish();
    say(stdout, format("%s: %zu resources, %llu bytes", target.c_str(), files.size(), (unsigned long long)layout.total));
    return EXIT_OK;
}

}  // namespace

extern const ToolCommand command_pack = {
    "pack", "a loose-file layout into an archive (GAME1.WAD)",
    "Usage: molvo-tool pack DIR OUT.WAD\n"
    "\n"
    "Packs the loose-file layout in DIR into an archive:\n"
    "  GAME.SEQ            scene data        EN/GAME.SEQ          English\n"
    "  IMG/NAME.BMP        pictures          IMG/EN/NAME.BMP      English\n"
    "  FMV/NAME.AVI        videos            FMV/EN/NAME.AVI      English\n"
    "  SND/NAME.WAV        sounds            SND/EN/NAME.WAV      English\n"
    "  CAP/NAME.TXT        captions          CAP/EN/NAME.TXT      English\n"
    "Each file becomes one entry keyed by its type and language; the entries are\n"
    "sorted by type, language and name, and each resource starts on a\n"
    "2048-byte sector. The same folder always gives the same bytes.\n"
    "\n"
    "Refused, with the file named: a name longer than 7 characters or not\n"
    "ASCII, an empty file, two files for the same entry (IMG/A.BMP and\n"
    "img/A.bmp), more than 1024 resources, an archive of 2 GiB or more (the\n"
    "game opens archives of at most 2147483647 bytes). Other files\n"
    "in IMG/, FMV/, SND/ and CAP/ are left out with a warning.\n"
    "\n"
    "The archive is written to OUT.WAD.partXXXXXX beside it and renamed when\n"
    "it is whole: a failure, Ctrl+C or a kill with SIGTERM or SIGHUP removes\n"
    "it, and the next pack of OUT.WAD removes what a harder kill left.\n"
    "\n"
    "Exit status: 0 packed, 1 refused or failed (OUT.WAD is then not written),\n"
    "2 wrong usage.\n",
    run_pack,
};
