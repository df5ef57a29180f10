// molvo-tool's files in memory: regular files by full path and the folders
// that hold them, read as the file system's are (a file that is not there,
// a folder opened as a file and an output into a missing folder fail with
// the same messages) without a call into it.
#include "fuzz/support/memory_tool_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "tools/output_file.h"
#include "tools/tool_files.h"

namespace {

// Keys are compared as exact strings, with no path cleaned up first. Both containers are sorted,
// which list_folder relies on to find a folder's contents as one run.
std::map<std::string, std::vector<uint8_t>> files;
std::set<std::string> folders;

// "/fuzz/GAME1.WAD" gives "/fuzz", "/fuzz" gives "/", and a name without a slash gives ".".
std::string parent_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Climbs from path towards the root and stops at the first folder already known, since the folders
// above it were added along with it.
void add_folders(const std::string& path) {
    for (std::string folder = path; folders.insert(folder).second && folder != "/" && folder != ".";)
        folder = parent_of(folder);
}

std::string failure(const std::string& path, int error_number) { return path + ": " + std::strerror(error_number); }

}  // namespace

void memory_tool_files_clear() {
    files.clear();
    folders.clear();
}

void memory_tool_files_put(const std::string& path, const uint8_t* data, size_t size) {
    add_folders(parent_of(path));
    files[path].assign(data, data + size);
}

// The pointer leads into the map's own storage: it holds until memory_tool_files_clear, and a
// later put or commit to the same path changes the bytes behind it.
const std::vector<uint8_t>* memory_tool_file(const std::string& path) {
    auto found = files.find(path);
    return found == files.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------------------
// The reading face.

struct InputFile {
    // Borrowed from the map, so closing the handle frees the handle alone.
    const std::vector<uint8_t>* bytes;
};

InputFile* input_open(const std::string& path, std::string& error) {
    if (const std::vector<uint8_t>* bytes = memory_tool_file(path)) return new InputFile{bytes};
    error = folders.count(path) ? path + ": not a regular file" : failure(path, ENOENT);
    return nullptr;
}

uint64_t input_size(const InputFile* file) { return file->bytes->size(); }

int64_t input_read(InputFile* file, uint64_t offset, void* buffer, size_t count, std::string&) {
    uint64_t size = file->bytes->size();
    // Compares count with what is left instead of adding it to offset, which could overflow. With
    // 10 bytes, a read of 5 at offset 8 gets 2, and one at offset 10 or beyond gets 0.
    size_t got = offset >= size ? 0 : size - offset < count ? size_t(size - offset) : count;
    if (got > 0) std::memcpy(buffer, file->bytes->data() + offset, got);
    return int64_t(got);
}

void input_close(InputFile* file) { delete file; }

bool is_directory(const std::string& path) { return folders.count(path) != 0; }

bool is_regular_file(const std::string& path) { return files.count(path) != 0; }

bool make_directories(const std::string& path, std::string& error) {
    // The whole chain is checked before a folder is added, so a failure leaves the set unchanged.
    // With the file "/fuzz/GAME1.WAD" present, making that path fails with EEXIST, and making
    // "/fuzz/GAME1.WAD/x" fails with ENOTDIR, naming the file.
    for (std::string above = path; above != "/" && above != "."; above = parent_of(above)) {
        if (is_regular_file(above)) {
            error = failure(above, above == path ? EEXIST : ENOTDIR);
            return false;
        }
    }
    if (!path.empty()) add_folders(path);
    return true;
}

std::vector<FolderEntry> list_folder(const std::string& path) {
    // The closing slash keeps "/fuzz2" out of a listing of "/fuzz". The root already ends in one.
    std::string prefix = path == "/" ? path : path + "/";
    auto inside = [&](const std::string& other) { return other.compare(0, prefix.size(), prefix) == 0; };
    auto directly = [&](const std::string& other) { return other.find('/', prefix.size()) == std::string::npos; };
    std::vector<FolderEntry> out;
    // upper_bound starts after the prefix itself, so listing "/" does not return the root as an
    // entry with an empty name. Deeper paths share the prefix and are passed over by directly.
    for (auto at = folders.upper_bound(prefix); at != folders.end() && inside(*at); ++at)
        if (directly(*at)) out.push_back({at->substr(prefix.size()), true, false, 0});
    for (auto at = files.upper_bound(prefix); at != files.end() && inside(at->first); ++at)
        if (directly(at->first)) out.push_back({at->first.substr(prefix.size()), false, true, at->second.size()});
    // Folders and files were gathered in two passes, so they are merged into one order by name
    // here.
    std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return out;
}

// ---------------------------------------------------------------------------
// Outputs: their bytes kept aside and put in place whole at the commit.

struct OutputFile::Pending {
    std::string path;
    std::vector<uint8_t> bytes;
};

OutputFile::OutputFile(std::string path) : pending_(std::make_unique<Pending>()) { pending_->path = std::move(path); }

// Defined where Pending is complete, as unique_ptr needs to delete it. Bytes never committed are
// dropped with it.
OutputFile::~OutputFile() = default;

// Checks the parent folder and creates nothing: the path stays absent, or keeps its earlier bytes,
// until commit.
bool OutputFile::open(std::string& error) {
    const std::string& path = pending_->path;
    std::string folder = parent_of(path);
    if (!is_directory(folder)) {
        error = failure(path, is_regular_file(folder) ? ENOTDIR : ENOENT);
        return false;
    }
    return true;
}

bool OutputFile::write(const void* data, size_t size, std::string&) {
    auto bytes = static_cast<const uint8_t*>(data);
    pending_->bytes.insert(pending_->bytes.end(), bytes, bytes + size);
    return true;
}

bool OutputFile::write_zeros(uint64_t count, std::string&) {
    pending_->bytes.resize(pending_->bytes.size() + size_t(count), 0);
    return true;
}

bool OutputFile::commit(std::string& error) {
    const std::string& path = pending_->path;
    if (is_directory(path)) {
        error = failure(path, EISDIR);
        return false;
    }
    // Replaces an earlier file of that path whole. The bytes are moved out, not copied.
    files[path] = std::move(pending_->bytes);
    return true;
}
