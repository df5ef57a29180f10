// The resource archive (directory of 1024 entries) and the loose-file layout.
#include "core/archive.h"

#include <cstring>

#include "core/byte_reader.h"

// Finds the game's resources in a WAD archive or, while none is open, in loose files, and hands
// out one handle type for both. archive_open opens the same file twice, loads the directory and
// refuses a damaged one; resource_open then looks up an entry and positions the shared handle, and
// the seek, tell and read functions act on whichever kind they are given. Archive handles are
// borrowed from the single archive state, so they stop being usable once archive_close has run. A
// failed read inside a resource leaves a flag that archive_take_read_failure reports once.
int64_t entry_offset(const ResourceEntry& entry) {
    return int64_t(load_u24le(entry.sector)) * SECTOR_SIZE;
}

namespace {

// archive_file doubles as the open flag. archive_close leaves directory, damage, path and the read
// flags as they were, so damage and path can still be asked for after a refused open.
struct ArchiveState {
    HostFile* archive_file = nullptr;
    StreamHandle* stream = nullptr;
    int32_t file_size = 0;
    ArchiveDamage damage = ArchiveDamage::NONE;
    char path[RESOURCE_PATH_SIZE] = {};  // the game path of archive_file
    int32_t read_failed = 0;          // a read inside a resource failed
    int32_t read_failure_told = 0;
    ResourceEntry directory[DIRECTORY_ENTRIES] = {};
};

ArchiveState archive;

struct LooseKind {
    const char* folder;
    const char* extension;
};

// Indexed by ResourceType, so the order must follow that enum.
constexpr LooseKind loose_kinds[RESOURCE_TYPES] = {
    {nullptr, "SEQ"}, {"IMG", "BMP"}, {"FMV", "AVI"}, {"SND", "WAV"}, {"CAP", "TXT"}};

// Appends text to a path of at most RESOURCE_PATH_SIZE - 1 characters.
bool append(char* out, size_t& length, const char* text) {
    size_t add = std::strlen(text);
    // The >= keeps one byte for the NUL, which the copy below takes along as add + 1. When the
    // text does not fit, out and length stay as they were.
    if (length + add >= size_t(RESOURCE_PATH_SIZE)) return false;
    std::memcpy(out + length, text, add + 1);
    length += add;
    return true;
}

// The size of an open loose file (seeks to the end and back to 0), or -1.
int32_t loose_size(HostFile* file) {
    if (!host_file_seek(file, 0, 2)) return -1;
    int32_t size = host_file_tell(file);
    if (!host_file_seek(file, 0, 0)) return -1;
    return size;
}

// A handle on an open loose file (none when file is none or cannot be measured).
ResourceHandle loose_handle(HostFile* file, int32_t* size_out) {
    ResourceHandle handle;
    if (!file) return handle;
    int32_t size = loose_size(file);
    if (size < 0) {
        // This function takes over the file, and the caller gets only an empty handle back, so a
        // file that cannot be measured has to be closed here.
        host_file_close(file);
        return handle;
    }
    if (size_out) *size_out = size;
    handle.kind = ResourceHandle::LOOSE;
    handle.file = file;
    handle.end = size;
    return handle;
}

bool name_matches(const ResourceEntry& entry, const char* name) {
    // A name field without a NUL inside its 8 bytes never matches.
    size_t length = strnlen(entry.name, sizeof entry.name);
    // The length test comes first: it proves that the field holds a NUL, without which strcmp
    // would read on into key.
    return length < sizeof entry.name && std::strcmp(entry.name, name) == 0;
}

// Summed in 64 bits: the highest 24-bit sector already starts near 34 GB, and a wrapped sum could
// slip under the file size in the checks.
int64_t entry_end(const ResourceEntry& entry) {
    return entry_offset(entry) + int64_t(entry.size);
}

// Reads the directory from the stream handle and checks it against the size
// of archive_file.
ArchiveDamage read_directory() {
    int32_t size = loose_size(archive.archive_file);
    archive.file_size = size < 0 ? 0 : size;
    if (size >= 0 && size < DIRECTORY_BYTES) return ArchiveDamage::SHORT_DIRECTORY;
    uint8_t bytes[DIRECTORY_BYTES];
    if (size >= 0 && stream_read(archive.stream, bytes, DIRECTORY_BYTES, 1) != 1)
        return ArchiveDamage::SHORT_DIRECTORY;  // it ended while it was read
    ByteReader reader(bytes, sizeof bytes);
    for (ResourceEntry& entry : archive.directory) {
        reader.read_bytes(entry.name, sizeof entry.name);
        entry.key = reader.read_u8();
        reader.read_bytes(entry.sector, sizeof entry.sector);
        entry.size = reader.read_u32le();
    }
    return archive_directory_damage(archive.directory, size, nullptr);
}

}  // namespace

int resource_name_usable(const char* name) {
    if (!name) return 0;
    for (const char* c = name; *c; ++c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // fail the test for control characters.
        unsigned char ch = static_cast<unsigned char>(*c);
        if (ch < 0x20 || ch == 0x7F || ch == '/' || ch == '\\') return 0;
        if (ch == '.' && c[1] == '.') return 0;
    }
    return 1;
}

// Only name is checked for separators; folder is taken as given, because the installation source
// is passed through it. The first piece that does not fit stops the rest and empties out.
int resource_path(char* out, const char* folder, int english, const char* name, const char* extension) {
    size_t length = 0;
    out[0] = 0;
    if (!resource_name_usable(name)) return 0;
    bool ok = true;
    if (folder) ok = append(out, length, folder) && append(out, length, "\\");
    if (ok && english) ok = append(out, length, "EN\\");
    ok = ok && append(out, length, name) && append(out, length, ".") && append(out, length, extension);
    if (!ok) out[0] = 0;
    return ok ? 1 : 0;
}

// English looks in the EN folder first; Russian never looks there. The
// opening operation is a template argument, so that it is called directly:
// a host that suspends the game inside it (the browser's) then needs no
// indirect call to be able to suspend.
template <typename Handle, Handle* (*open)(const char* path)>
static Handle* open_in_language(const char* folder, const char* name, const char* extension, char* opened) {
    if (!name || !extension) return nullptr;
    char path[RESOURCE_PATH_SIZE];
    Handle* handle = nullptr;
    // current_language 1 runs english as 1, then 0; any other value runs it as 0 only. A path that
    // does not compose is skipped and the next round is still tried.
    for (int english = current_language == 1 ? 1 : 0; english >= 0 && !handle; --english)
        if (resource_path(path, folder, english, name, extension)) handle = open(path);
    if (handle && opened) std::memcpy(opened, path, sizeof path);
    return handle;
}

HostFile* open_loose_file(const char* folder, const char* name, const char* extension, char* opened) {
    return open_in_language<HostFile, host_file_open>(folder, name, extension, opened);
}

StreamHandle* open_loose_stream(const char* folder, const char* name, const char* extension) {
    return open_in_language<StreamHandle, stream_open>(folder, name, extension, nullptr);
}

namespace {

// GAME<disc>.WAD; false for a disc number without one.
bool archive_name(int disc, char (&name)[6]) {
    if (disc < 0 || disc > 9) return false;
    const char composed[6] = {'G', 'A', 'M', 'E', char('0' + disc), 0};
    std::memcpy(name, composed, sizeof name);
    return true;
}

}  // namespace

// Looks in the game's own folder, then at the installation source. The file is closed again at
// once, and the archive state is not touched.
int archive_found(int disc) {
    char name[6];
    if (!archive_name(disc, name)) return 0;
    HostFile* file = open_loose_file(nullptr, name, "WAD");
    if (!file) {
        char source[INSTALL_SOURCE_SIZE] = {};
        install_source_path(source);
        source[INSTALL_SOURCE_SIZE - 1] = 0;
        file = open_loose_file(source, name, "WAD");
    }
    if (file) host_file_close(file);
    return file ? 1 : 0;
}

// Opens the stream first, then archive_file from the folder where the stream was found, so that
// both read the same file. A refusal after that goes through archive_close, which keeps damage and
// path for the caller to ask about.
int archive_open(int disc) {
    archive_close();
    archive.damage = ArchiveDamage::NONE;
    archive.read_failed = 0;
    archive.read_failure_told = 0;
    archive.path[0] = 0;
    char name[6];
    if (!archive_name(disc, name)) return 0;

    char source[INSTALL_SOURCE_SIZE] = {};
    const char* folder = nullptr;
    archive.stream = open_loose_stream(nullptr, name, "WAD");
    // Each round fetches the installation source again and tries only there, until ask_for_disc
    // returns 0. folder stays nullptr when the stream opened at the first try.
    while (!archive.stream) {
        install_source_path(source);
        source[INSTALL_SOURCE_SIZE - 1] = 0;
        folder = source;
        archive.stream = open_loose_stream(folder, name, "WAD");
        if (archive.stream) break;
        if (!ask_for_disc(disc)) return 0;
    }

    archive.archive_file = open_loose_file(folder, name, "WAD", archive.path);
    if (!archive.archive_file) {
        archive_close();
        return 0;
    }
    archive.damage = read_directory();
    if (archive.damage != ArchiveDamage::NONE) {
        archive_close();
        return 0;
    }
    return 1;
}

ArchiveDamage archive_damage() { return archive.damage; }

const char* archive_path() { return archive.path; }

ArchiveDamage archive_directory_damage(const ResourceEntry* directory, int64_t file_size, int32_t* entry_out) {
    if (entry_out) *entry_out = -1;
    if (file_size >= 0 && file_size < DIRECTORY_BYTES) return ArchiveDamage::SHORT_DIRECTORY;
    if (file_size < 0 || file_size > ARCHIVE_MAX_BYTES) return ArchiveDamage::TOO_LARGE;
    if (directory[0].size == 0) return ArchiveDamage::NO_ENTRIES;
    // Stops at the first entry of size 0, as find_entry does, so what lies after it is neither
    // checked nor found. An entry at sector 3 with 100 bytes ends at 6144 + 100 = 6244 and needs a
    // file at least that long.
    for (int32_t i = 0; i < DIRECTORY_ENTRIES && directory[i].size != 0; ++i) {
        if (entry_end(directory[i]) <= file_size) continue;
        if (entry_out) *entry_out = i;
        return ArchiveDamage::PAST_END;
    }
    return ArchiveDamage::NONE;
}

void archive_close() {
    if (archive.archive_file) host_file_close(archive.archive_file);
    if (archive.stream) stream_close(archive.stream);
    archive.archive_file = nullptr;
    archive.stream = nullptr;
    archive.file_size = 0;
}

int archive_is_open() { return archive.archive_file != nullptr; }

const ResourceEntry* archive_directory() { return archive.directory; }

int find_entry(const char* name, int key) {
    if (!name) return -1;
    for (int i = 0; i < DIRECTORY_ENTRIES; ++i) {
        const ResourceEntry& entry = archive.directory[i];
        if (entry.size == 0) break;
        if (entry.key == key && name_matches(entry, name)) return i;
    }
    return -1;
}

ResourceHandle resource_open(const char* name, int type, int32_t* size_out) {
    ResourceHandle handle;
    if (!resource_name_usable(name) || type < 0 || type >= RESOURCE_TYPES) return handle;

    if (archive.archive_file) {
        // An English image has key 1 x 16 + 1 = 17; if there is none, the ^ 1 turns the language
        // over and 16 is tried.
        int i = find_entry(name, type * 16 + current_language);
        if (i < 0) i = find_entry(name, type * 16 + (current_language ^ 1));
        if (i < 0) return handle;
        const ResourceEntry& entry = archive.directory[i];
        // A resource that does not lie inside the archive (or beyond a
        // signed 32-bit position) counts as missing.
        int64_t offset = entry_offset(entry);
        int64_t end = entry_end(entry);
        if (end > archive.file_size) return handle;
        // The test above bounds end by the 32-bit file size, so this cast and those of offset and
        // size below lose nothing.
        handle.end = int32_t(end);

        if (type == RESOURCE_VIDEO) {
            stream_set_range(archive.stream, int32_t(offset), int32_t(entry.size));
            stream_seek(archive.stream, int32_t(offset), 0);
            handle.kind = ResourceHandle::STREAM;
            handle.stream = archive.stream;
        } else {
            if (!host_file_seek(archive.archive_file, int32_t(offset), 0)) {
                // The entry was just found to lie inside the file, so a failed seek counts as a
                // failure of the archive and not merely as a missing resource.
                archive.read_failed = 1;
                return ResourceHandle{};
            }
            handle.kind = ResourceHandle::ARCHIVE;
            // Borrowed, not owned: handles of this kind share the one position of archive_file, so
            // opening another moves the place where an earlier one reads.
            handle.file = archive.archive_file;
        }
        if (size_out) *size_out = int32_t(entry.size);
        return handle;
    }

    return loose_handle(open_loose_file(loose_kinds[type].folder, name, loose_kinds[type].extension), size_out);
}

ResourceHandle resource_open_path(const char* host_path, int32_t* size_out) {
    if (!host_path) return ResourceHandle{};
    return loose_handle(host_file_open(host_path), size_out);
}

// Absolute offsets count from the start of the file, not of the resource, so 0 on an archive
// handle is the archive's first byte. Whence 2 is refused, as the end would be the archive's too.
int resource_seek(ResourceHandle* handle, int32_t offset, int whence) {
    if (!handle || (whence != 0 && whence != 1)) return 0;
    switch (handle->kind) {
        case ResourceHandle::STREAM:
            stream_seek(handle->stream, offset, whence);
            return 1;
        case ResourceHandle::ARCHIVE:
        case ResourceHandle::LOOSE:
            return host_file_seek(handle->file, offset, whence);
        default:
            return 0;
    }
}

int32_t resource_tell(ResourceHandle* handle) {
    if (!handle) return -1;
    switch (handle->kind) {
        case ResourceHandle::STREAM: return stream_tell(handle->stream);
        case ResourceHandle::ARCHIVE:
        case ResourceHandle::LOOSE: return host_file_tell(handle->file);
        default: return -1;
    }
}

// A read of count bytes from at failed: when they lie inside the resource,
// the file changed under the game (a read past the resource is the
// resource's own fault, a missing resource).
static void note_failed_read(const ResourceHandle* handle, int64_t at, int32_t count) {
    if (at >= 0 && at + count <= handle->end) archive.read_failed = 1;
}

int resource_read_or_later(ResourceHandle* handle, void* buffer, int32_t count) {
    if (!handle || count < 0) return 0;
    if (count == 0) return handle->kind != ResourceHandle::NONE;
    switch (handle->kind) {
        case ResourceHandle::STREAM: {
            const int32_t read = stream_read(handle->stream, buffer, count, 1);
            if (read == 1) return 1;
            // Returned before any failure is noted, since bytes still on their way are no sign of
            // a changed file.
            if (read == STREAM_NOT_YET) return RESOURCE_NOT_YET;
            note_failed_read(handle, stream_tell(handle->stream), count);
            return 0;
        }
        case ResourceHandle::ARCHIVE:
        case ResourceHandle::LOOSE: {
            int32_t got = host_file_read(handle->file, buffer, count);
            if (got == count) return 1;
            // A short read has moved the position on by got: asked for 100 at 6144 and given 40,
            // tell says 6184, and taking off 40 gives back the start.
            note_failed_read(handle, int64_t(host_file_tell(handle->file)) - got, count);
            return 0;
        }
        default:
            return 0;
    }
}

int resource_ready(ResourceHandle* handle, int32_t count) {
    // Anything but a plain file answers 1, even a missing handle, so that a caller waiting on this
    // goes on to the read and gets the real result there.
    if (!handle || (handle->kind != ResourceHandle::ARCHIVE && handle->kind != ResourceHandle::LOOSE)) return 1;
    return host_file_ready(handle->file, count);
}

int resource_read(ResourceHandle* handle, void* buffer, int32_t count) {
    // RESOURCE_NOT_YET is -1, which a caller testing for non-zero would take for success; here it
    // becomes 0.
    return resource_read_or_later(handle, buffer, count) == 1 ? 1 : 0;
}

void resource_close(ResourceHandle* handle) {
    if (!handle) return;
    // The other kinds belong to the archive state and stay open. Emptying the handle below makes a
    // second close do nothing.
    if (handle->kind == ResourceHandle::LOOSE && handle->file) host_file_close(handle->file);
    *handle = ResourceHandle{};
}

int archive_take_read_failure() {
    if (!archive.read_failed || archive.read_failure_told) return 0;
    // read_failed stays set; this flag is what silences later calls, until archive_open or
    // archive_reset clears both.
    archive.read_failure_told = 1;
    return 1;
}

void archive_reset() {
    // Closing comes first, as the fresh state overwrites the pointers that archive_close needs.
    archive_close();
    archive = ArchiveState{};
}
