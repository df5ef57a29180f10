// The archive (GAME1.WAD) and the loose-file layout it is packed from.
//
// The archive starts with a directory of 1024 entries of 16 bytes (name,
// key = type x 16 + language, 24-bit first sector, size); each resource
// starts on a 2048-byte sector. The loose layout is GAME.SEQ, IMG/*.BMP,
// FMV/*.AVI, SND/*.WAV and CAP/*.TXT (captions), with English resources in
// an EN/ folder below each (EN/GAME.SEQ, IMG/EN/TITLE.BMP).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/archive.h"

// The game's own sizes (core/archive.h), in the types the tool computes with.
constexpr int WAD_ENTRIES = DIRECTORY_ENTRIES;
constexpr uint32_t WAD_DIRECTORY_BYTES = uint32_t(DIRECTORY_BYTES);
constexpr uint32_t WAD_SECTOR = uint32_t(SECTOR_SIZE);
constexpr uint64_t WAD_SIZE_LIMIT = uint64_t(ARCHIVE_MAX_BYTES);

struct WadEntry {
    std::string name;      // up to the first NUL of the 8-byte field
    bool terminated;       // the field holds a NUL (an 8-character name is never found)
    uint8_t key;
    uint32_t sector;
    uint32_t size;
    int type() const { return key >> 4; }
    int language() const { return key & 15; }
    uint64_t offset() const { return uint64_t(sector) * WAD_SECTOR; }
};

// Reads the directory of an archive file: the entries before the first of size 0.
bool read_wad_directory(const std::string& path, std::vector<WadEntry>& entries, uint64_t& file_size,
                        std::string& error);

// Where pack puts resources of these sizes, in this order: each on the
// next free sector after the directory, the file ending on a whole sector.
struct PackedLayout {
    std::vector<uint64_t> sectors;
    uint64_t total = 0;      // bytes of the archive
    size_t first_too_far;    // the first resource that takes it past WAD_SIZE_LIMIT, or sizes.size()
};
PackedLayout pack_layout(const std::vector<uint64_t>& sizes);
// The entries as pack orders them: by type, language and name.
std::vector<WadEntry> in_pack_order(std::vector<WadEntry> entries);

// Folder and extension of a resource type in the loose layout ("" for scene data).
const char* type_folder(int type);
const char* type_extension(int type);
const char* type_word(int type);  // "scene", "image", "video", "sound", "caption" or "?"
// The loose path of a resource, with '/' ("IMG/EN/TITLE.BMP").
std::string loose_path(int type, int language, const std::string& name);

// Whether a resource name can be stored: 1 to 7 ASCII characters that can
// stand in a file name. Empty when fine, else what is wrong.
std::string name_problem(const std::string& name);

struct LooseFile {
    std::string path;  // host path
    std::string shown; // path below the layout folder, as shown in messages
    std::string name;
    int type;
    int language;
    uint64_t size;
};

// Finds every resource file of a loose layout, sorted by type, language and
// name. problems lists what pack must refuse (with the file named); notes
// lists files that are not resources and are left out.
void scan_loose_layout(const std::string& folder, std::vector<LooseFile>& files, std::vector<std::string>& problems,
                       std::vector<std::string>& notes);
