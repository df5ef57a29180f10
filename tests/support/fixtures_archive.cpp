/*
 * Turns one list of entries into either a packed archive or a tree of loose files, and makes the
 * 16-bit BMP pictures that go into them. For an archive, build_archive lays out all bytes in
 * memory and write_file stores them; for loose files, loose_path names each entry and its folder
 * is made before the file is written. The put helpers store little-endian numbers into space that
 * must already exist, so buffers are sized first. Nothing is kept between calls, and file trouble
 * shows in the return value.
 */
#include "tests/support/fixtures_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

void put_u16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(value >> (8 * i));
}

// Type 0 and unknown types give an empty string, which loose_path takes as no folder level at all.
const char* type_folder(int type) {
    switch (type) {
        case 1: return "IMG";
        case 2: return "FMV";
        case 3: return "SND";
        case 4: return "CAP";
        default: return "";
    }
}

const char* type_extension(int type) {
    switch (type) {
        case 1: return "BMP";
        case 2: return "AVI";
        case 3: return "WAV";
        case 4: return "TXT";
        default: return "SEQ";
    }
}

}  // namespace

std::vector<uint8_t> build_archive(const std::vector<FixtureEntry>& entries) {
    constexpr size_t directory_bytes = 16384, sector = 2048;
    std::vector<uint8_t> out(directory_bytes, 0);
    // The directory has room for 16384 / 16 = 1024 entries; later ones are left out.
    for (size_t i = 0; i < entries.size() && i < 1024; ++i) {
        const FixtureEntry& entry = entries[i];
        size_t start = out.size();
        size_t at = i * 16;
        // The directory starts zeroed, so a name shorter than 8 bytes is padded with zeros and a
        // longer one is cut.
        std::memcpy(&out[at], entry.name.data(), std::min<size_t>(entry.name.size(), 8));
        // The type sits in the upper four bits and the language in the lower four: an English
        // sound is 3 * 16 + 1 = 49.
        out[at + 8] = uint8_t(entry.type * 16 + entry.language);
        // The buffer always ends on a sector boundary here, so the division is exact; the first
        // resource gets 16384 / 2048 = 8.
        uint32_t first_sector = uint32_t(start / sector);
        out[at + 9] = uint8_t(first_sector);
        out[at + 10] = uint8_t(first_sector >> 8);
        out[at + 11] = uint8_t(first_sector >> 16);
        // The true length, without the padding added below.
        put_u32(out, at + 12, uint32_t(entry.bytes.size()));
        out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());
        // Rounds up to a whole sector: 100 bytes at 16384 end at 16484, and the buffer grows to
        // 18432. An empty resource takes no sector, so the next entry starts at the same one.
        out.resize((out.size() + sector - 1) / sector * sector, 0);
    }
    return out;
}

bool write_archive(const std::string& path, const std::vector<FixtureEntry>& entries) {
    return write_file(path, build_archive(entries));
}

std::string loose_path(const std::string& root, const FixtureEntry& entry) {
    std::string path = root;
    const char* folder = type_folder(entry.type);
    if (*folder) path += std::string("/") + folder;
    if (entry.language == 1) path += "/EN";
    return path + "/" + entry.name + "." + type_extension(entry.type);
}

bool write_loose_layout(const std::string& root, const std::vector<FixtureEntry>& entries) {
    for (const FixtureEntry& entry : entries) {
        std::string path = loose_path(root, entry);
        // loose_path always puts a slash before the name, so the part up to the last one is the
        // folder.
        if (!make_folders(path.substr(0, path.rfind('/')))) return false;
        if (!write_file(path, entry.bytes)) return false;
    }
    return true;
}

std::vector<uint8_t> make_bmp16(int32_t width, int32_t height, const std::vector<uint16_t>& pixels,
                                const BmpOptions& options) {
    size_t row_bytes = size_t(width) * 2;
    // With padding, a row of 3 pixels grows from 6 to 8 bytes.
    size_t stored_row = options.pad_rows ? (row_bytes + 3) / 4 * 4 : row_bytes;
    size_t offset = 54 + size_t(options.gap);
    std::vector<uint8_t> out(offset + stored_row * size_t(height), 0);
    out[0] = 'B';
    out[1] = 'M';
    put_u32(out, 2, uint32_t(out.size()));
    put_u32(out, 10, uint32_t(offset));
    put_u32(out, 14, 40);
    put_u32(out, 18, uint32_t(width));
    put_u32(out, 22, uint32_t(options.top_down ? -height : height));
    put_u16(out, 26, 1);
    // Only the header field changes with this option; the pixels are written as 16-bit values
    // regardless.
    put_u16(out, 28, uint32_t(options.bits_per_pixel));
    put_u32(out, 30, options.gap >= 12 ? 3 : 0);  // BI_BITFIELDS when masks follow
    put_u32(out, 34, uint32_t(stored_row * size_t(height)));
    // Three masks of 4 bytes need a gap of at least 12; a smaller gap stays zero.
    if (options.gap >= 12) {
        put_u32(out, 54, 0xF800);
        put_u32(out, 58, 0x07E0);
        put_u32(out, 62, 0x001F);
    }
    for (int32_t row = 0; row < height; ++row) {
        // BMP rows normally run from the bottom up: with height 3, stored row 0 comes from source
        // row 2.
        int32_t source_row = options.top_down ? row : height - 1 - row;
        size_t at = offset + size_t(row) * stored_row;
        for (int32_t column = 0; column < width; ++column) {
            size_t index = size_t(source_row) * size_t(width) + size_t(column);
            // Pixels missing from a short list become 0.
            put_u16(out, at + size_t(column) * 2, index < pixels.size() ? pixels[index] : 0);
        }
    }
    // A negative cut counts as 0 and one beyond the end empties the file. The sizes in the header
    // still describe the uncut picture.
    size_t cut = std::min<size_t>(out.size(), size_t(std::max<int32_t>(options.truncate, 0)));
    out.resize(out.size() - cut);
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool make_folders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // create_directories returns false for a folder that already exists, so the result is judged
    // by whether the folder is there.
    return std::filesystem::is_directory(path, error);
}

bool file_exists(const std::string& path) {
    struct stat info;
    // Folders count too, and a symbolic link counts by its target.
    return ::stat(path.c_str(), &info) == 0;
}
