/*
 * Covers both ends of packing: an archive's directory is read into WadEntry records, and a folder
 * tree is gathered into a sorted list of LooseFile records. The type number joins the two, since
 * it indexes the folder and extension tables that loose_path uses to build a path and
 * scan_loose_layout uses to recognise one. pack_layout computes sectors from sizes alone, in the
 * order given, and touches no file. The sorts in in_pack_order and scan_loose_layout compare the
 * same three keys and have to stay in step, or the same resources would be ordered differently on
 * the two sides.
 */
#include "tools/wad.h"

#include <algorithm>

#include "core/archive.h"
#include "core/byte_reader.h"
#include "tools/tool.h"

// Sector and size are handed over as stored, without comparing them with file_size, so a caller
// must check that range before reading a resource. On failure entries is empty.
bool read_wad_directory(const std::string& path, std::vector<WadEntry>& entries, uint64_t& file_size,
                        std::string& error) {
    entries.clear();
    Input in(input_open(path, error));
    if (!in) return false;
    file_size = input_size(in.get());
    uint8_t directory[WAD_DIRECTORY_BYTES];
    int64_t got = input_read(in.get(), 0, directory, sizeof directory, error);
    if (got < 0) return false;
    if (got != int64_t(sizeof directory)) {
        error = format("%s: %lld bytes, shorter than the 16384-byte archive directory", path.c_str(), (long long)got);
        return false;
    }
    // The size field at byte 12 doubles as the end mark: the first zero ends the directory, and
    // later entries are not looked at. A full directory has no end mark, hence the bound.
    int count = 0;
    while (count < WAD_ENTRIES && load_u32le(&directory[16 * size_t(count) + 12]) != 0) count++;
    entries.reserve(size_t(count));
    for (int i = 0; i < count; i++) {
        const uint8_t* e = &directory[16 * size_t(i)];
        WadEntry entry;
        // An 8-character name fills its field and leaves no NUL, so the length is counted within
        // the field and passed to assign explicitly.
        size_t n = 0;
        while (n < 8 && e[n]) n++;
        entry.name.assign(reinterpret_cast<const char*>(e), n);
        entry.terminated = n < 8;
        entry.key = e[8];
        entry.sector = load_u24le(e + 9);
        entry.size = load_u32le(e + 12);
        entries.push_back(entry);
    }
    return true;
}

// position is the first byte after the data placed so far. Sizes 100, 2048 and 5000 go to sectors
// 8, 9 and 10: the directory fills sectors 0 to 7, the first resource ends at 16484 and is rounded
// up to 18432, and the third ends at 25480, which makes the total 26624.
PackedLayout pack_layout(const std::vector<uint64_t>& sizes) {
    PackedLayout layout;
    layout.first_too_far = sizes.size();
    uint64_t position = WAD_DIRECTORY_BYTES;
    for (size_t i = 0; i < sizes.size(); i++) {
        uint64_t sector = (position + WAD_SECTOR - 1) / WAD_SECTOR;
        position = sector * WAD_SECTOR + sizes[i];
        layout.sectors.push_back(sector);
        // The limit applies to the padded end, because the file ends on a whole sector. The loop
        // goes on after the first resource beyond it, so sectors still gets an entry for every
        // size.
        uint64_t padded = (position + WAD_SECTOR - 1) / WAD_SECTOR * WAD_SECTOR;
        if (padded > WAD_SIZE_LIMIT && layout.first_too_far == sizes.size()) layout.first_too_far = i;
    }
    layout.total = (position + WAD_SECTOR - 1) / WAD_SECTOR * WAD_SECTOR;
    return layout;
}

// Sorts its own copy. Entries equal in type, language and name keep their incoming order.
std::vector<WadEntry> in_pack_order(std::vector<WadEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const WadEntry& a, const WadEntry& b) {
        if (a.type() != b.type()) return a.type() < b.type();
        if (a.language() != b.language()) return a.language() < b.language();
        return a.name < b.name;
    });
    return entries;
}

// The key of an archive entry can hold types up to 15, so the index is checked. An empty result
// means either scene data or an unknown type.
const char* type_folder(int type) {
    static const char* const folders[RESOURCE_TYPES] = {"", "IMG", "FMV", "SND", "CAP"};
    return type >= 0 && type < RESOURCE_TYPES ? folders[type] : "";
}

const char* type_extension(int type) {
    static const char* const extensions[RESOURCE_TYPES] = {"SEQ", "BMP", "AVI", "WAV", "TXT"};
    return type >= 0 && type < RESOURCE_TYPES ? extensions[type] : "";
}

const char* type_word(int type) {
    static const char* const words[RESOURCE_TYPES] = {"scene", "image", "video", "sound", "caption"};
    return type >= 0 && type < RESOURCE_TYPES ? words[type] : "?";
}

// Type 1, language 1 and "TITLE" give "IMG/EN/TITLE.BMP"; type 0, language 0 and "GAME" give
// "GAME.SEQ", with no folder. Language values other than 1 add no folder.
std::string loose_path(int type, int language, const std::string& name) {
    std::string path = type_folder(type);
    if (!path.empty()) path += "/";
    if (language == 1) path += "EN/";
    return path + name + "." + type_extension(type);
}

std::string name_problem(const std::string& name) {
    if (name.empty()) return "the resource name is empty";
    // Seven, because the 8-byte field also has to hold a NUL. Length is counted in bytes and
    // tested before the ASCII check.
    if (name.size() > 7) return format("the resource name '%s' is longer than 7 characters", name.c_str());
    // Taken as unsigned, since a plain char may be signed and would then never reach 0x80.
    for (unsigned char c : name)
        if (c >= 0x80) return "the resource name is not ASCII";
    if (!resource_name_usable(name.c_str()))
        return "the resource name holds '/', '\\', '..' or a control character, which no name of the game holds";
    return "";
}

// Works in two passes: first the folders that can hold resources, each with its type and language,
// then the files in them. files is started afresh, while problems and notes are appended to.
void scan_loose_layout(const std::string& folder, std::vector<LooseFile>& files, std::vector<std::string>& problems,
                       std::vector<std::string>& notes) {
    files.clear();
    // (folder below the layout, type, language); folder names and extensions
    // are matched without regard to case, names as they stand.
    struct Place {
        std::string shown;
        std::string path;
        int type;
        int language;
        bool resources_only;  // the root holds other files too
    };
    std::vector<Place> places;
    places.push_back({"", folder, 0, 0, false});
    for (const auto& top : list_folder(folder)) {
        if (!top.directory) continue;
        std::string upper = upper_ascii(top.name);
        // The search starts at images because the scene type's folder name is empty. English scene
        // data has its own folder directly under the root, so EN is matched separately.
        int type = -1;
        for (int t = RESOURCE_IMAGE; t < RESOURCE_TYPES; ++t)
            if (upper == type_folder(t)) type = t;
        if (upper == "EN") type = RESOURCE_SCENE;
        if (type < 0) continue;
        std::string path = join_path(folder, top.name);
        if (type == 0) {
            places.push_back({top.name + "/", path, 0, 1, false});
            continue;
        }
        places.push_back({top.name + "/", path, type, 0, true});
        // Where the file system tells case apart, "EN" and "en" both become places; resources
        // found twice that way are reported at the end.
        for (const auto& sub : list_folder(path))
            if (sub.directory && upper_ascii(sub.name) == "EN")
                places.push_back({top.name + "/" + sub.name + "/", join_path(path, sub.name), type, 1, true});
    }
    for (const Place& place : places) {
        for (const auto& f : list_folder(place.path)) {
            if (f.directory) {
                if (place.resources_only && upper_ascii(f.name) != "EN")
                    notes.push_back(place.shown + f.name + "/: not part of the layout, left out");
                continue;
            }
            std::string shown = place.shown + f.name;
            // The last dot counts: "A.B.BMP" is the resource "A.B". Without a dot the extension is
            // empty and matches no type, so dot is a real position once the name is cut.
            size_t dot = f.name.find_last_of('.');
            std::string extension = dot == std::string::npos ? "" : upper_ascii(f.name.substr(dot + 1));
            if (extension != type_extension(place.type)) {
                if (place.resources_only)
                    notes.push_back(shown + format(": not a .%s file, left out", type_extension(place.type)));
                continue;
            }
            std::string name = f.name.substr(0, dot);
            // From here on the extension marks the file as meant for the archive, so whatever is
            // wrong with it is a problem and no longer a note.
            std::string problem = name_problem(name);
            if (!problem.empty()) {
                problems.push_back(shown + ": " + problem);
                continue;
            }
            if (!f.regular) {
                problems.push_back(shown + ": not a regular file");
                continue;
            }
            if (f.size == 0) {
                problems.push_back(shown + ": the file is empty (an entry of size 0 would end the archive directory)");
                continue;
            }
            // The directory stores a size in 32 bits.
            if (f.size > UINT32_MAX) {
                problems.push_back(shown + ": larger than 4 GiB");
                continue;
            }
            files.push_back({join_path(place.path, f.name), shown, name, place.type, place.language, f.size});
        }
    }
    // Brings equal resources next to each other, which the comparison of neighbours below depends
    // on.
    std::stable_sort(files.begin(), files.end(), [](const LooseFile& a, const LooseFile& b) {
        if (a.type != b.type) return a.type < b.type;
        if (a.language != b.language) return a.language < b.language;
        return a.name < b.name;
    });
    // Catches "IMG/TITLE.BMP" beside "img/TITLE.bmp", but not "Title" beside "TITLE", as names
    // keep their case. Three copies give two messages. The duplicates stay in files, so a caller
    // has to look at problems before packing.
    for (size_t i = 1; i < files.size(); i++) {
        const LooseFile& a = files[i - 1];
        const LooseFile& b = files[i];
        if (a.type == b.type && a.language == b.language && a.name == b.name)
            problems.push_back(format("%s and %s: both are the %s resource '%s' (%s)", a.shown.c_str(),
                                      b.shown.c_str(), type_word(a.type), a.name.c_str(),
                                      a.language ? "English" : "Russian"));
    }
}
