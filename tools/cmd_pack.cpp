// molvo-tool pack DIR OUT.WAD
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/tool.h"
#include "tools/wad.h"

namespace {

// Writes every byte or fails.
bool write_all(FILE* f, const void* data, size_t size) { return fwrite(data, 1, size, f) == size; }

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
    scan_loose_layout(folder, files, problems, notes);
    for (const auto& n : notes) warn("pack", n);
    if (files.size() > size_t(WAD_ENTRIES))
        problems.push_back(format("%zu resources, more than the 1024 entries of the archive directory (the first "
                                  "left over is %s)",
                                  files.size(), files[WAD_ENTRIES].shown.c_str()));

    // Layout: the directory, then each resource on its own sector, in directory order.
    std::vector<uint32_t> sectors;
    uint64_t position = WAD_DIRECTORY_BYTES;
    for (const auto& f : files) {
        uint64_t sector = (position + WAD_SECTOR - 1) / WAD_SECTOR;
        if (sector * WAD_SECTOR + f.size > WAD_SIZE_LIMIT) {
            problems.push_back(f.shown + ": the archive would pass 2 GiB here");
            break;
        }
        sectors.push_back(uint32_t(sector));
        position = sector * WAD_SECTOR + f.size;
    }
    if (!problems.empty()) {
        for (const auto& p : problems) fprintf(stderr, "molvo-tool pack: %s\n", p.c_str());
        fprintf(stderr, "molvo-tool pack: %zu problem%s, %s not written\n", problems.size(),
                problems.size() == 1 ? "" : "s", target.c_str());
        return EXIT_PROBLEMS;
    }
    if (files.empty()) return fail("pack", folder + ": no resources found (GAME.SEQ, IMG/, FMV/, SND/, CAP/)");
    uint64_t total = (position + WAD_SECTOR - 1) / WAD_SECTOR * WAD_SECTOR;

    std::vector<uint8_t> directory(WAD_DIRECTORY_BYTES, 0);
    for (size_t i = 0; i < files.size(); i++) {
        uint8_t* e = &directory[16 * i];
        memcpy(e, files[i].name.data(), files[i].name.size());
        e[8] = uint8_t(files[i].type * 16 + files[i].language);
        e[9] = uint8_t(sectors[i]);
        e[10] = uint8_t(sectors[i] >> 8);
        e[11] = uint8_t(sectors[i] >> 16);
        store_u32le(e + 12, uint32_t(files[i].size));
    }

    std::string temp = target + ".partXXXXXX";
    std::vector<char> temp_name(temp.begin(), temp.end());
    temp_name.push_back('\0');
    int fd = mkstemp(temp_name.data());
    if (fd < 0) return fail("pack", target + ": " + strerror(errno));
    fchmod(fd, 0644);
    FILE* out = fdopen(fd, "wb");
    auto abandon = [&](const std::string& message) {
        if (out) fclose(out);
        unlink(temp_name.data());
        return fail("pack", message);
    };
    if (!write_all(out, directory.data(), directory.size())) return abandon(target + ": " + strerror(errno));
    uint64_t written = WAD_DIRECTORY_BYTES;
    Progress progress("pack", int64_t(files.size()));
    std::vector<uint8_t> zeros(WAD_SECTOR, 0), buffer(1 << 20);
    for (size_t i = 0; i < files.size(); i++) {
        progress.update(int64_t(i + 1), files[i].shown);
        uint64_t start = uint64_t(sectors[i]) * WAD_SECTOR;
        if (!write_all(out, zeros.data(), size_t(start - written))) return abandon(target + ": " + strerror(errno));
        std::string error;
        FILE* in = open_input_file(files[i].path, error);
        if (!in) return abandon(error);
        uint64_t copied = 0;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), in)) > 0) {
            copied += n;
            if (copied > files[i].size || !write_all(out, buffer.data(), n)) break;
        }
        bool read_error = ferror(in) != 0;
        fclose(in);
        if (read_error) return abandon(files[i].shown + ": cannot be read");
        if (copied != files[i].size) return abandon(files[i].shown + ": the file changed while it was packed");
        written = start + copied;
    }
    if (!write_all(out, zeros.data(), size_t(total - written))) return abandon(target + ": " + strerror(errno));
    if (fflush(out) != 0 || ferror(out)) return abandon(target + ": " + strerror(errno));
    int closed = fclose(out);
    out = nullptr;
    if (closed != 0 || rename(temp_name.data(), target.c_str()) != 0) return abandon(target + ": " + strerror(errno));
    progress.finish();
    printf("%s: %zu resources, %llu bytes\n", target.c_str(), files.size(), (unsigned long long)total);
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
    "img/A.bmp), more than 1024 resources, an archive past 2 GiB. Other files\n"
    "in IMG/, FMV/, SND/ and CAP/ are left out with a warning.\n"
    "\n"
    "Exit status: 0 packed, 1 refused or failed (OUT.WAD is then not written),\n"
    "2 wrong usage.\n",
    run_pack,
};
