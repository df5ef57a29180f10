// The resource archive GAME1.WAD and the loose-file layout.
//
// The archive starts with a directory of 1024 entries of 16 bytes; each
// resource is found by name and key (type x 16 + language), with the other
// language as fallback. The archive is held open twice: archive_file, a
// plain read handle for everything but video, and the stream handle, which
// reads ahead for video. When no archive is open, resources come from loose
// files (GAME.SEQ, IMG\, FMV\, SND\, CAP\, with EN\ first in English).
#pragma once

#include <cstdint>

#include "core/host.h"

// Captions (UTF-8 text, CAP\NAME.TXT in the loose files) are optional: data
// without them plays as before.
enum ResourceType : int {
    RESOURCE_SCENE = 0,
    RESOURCE_IMAGE = 1,
    RESOURCE_VIDEO = 2,
    RESOURCE_SOUND = 3,
    RESOURCE_CAPTION = 4,
    RESOURCE_TYPES = 5,
};

constexpr int DIRECTORY_ENTRIES = 1024;
constexpr int DIRECTORY_BYTES = DIRECTORY_ENTRIES * 16;
constexpr int32_t SECTOR_SIZE = 2048;

struct ResourceEntry {
    char name[8];       // NUL-terminated within the 8 bytes
    uint8_t key;        // type x 16 + language
    uint8_t sector[3];  // first 2048-byte sector, 24-bit little-endian
    uint32_t size;      // bytes; 0 ends the directory
};
static_assert(sizeof(ResourceEntry) == 16);
// Where the entry's data starts in the archive, in bytes.
int64_t entry_offset(const ResourceEntry& entry);

struct ResourceHandle {
    enum Kind : int { NONE, ARCHIVE, STREAM, LOOSE } kind = NONE;
    HostFile* file = nullptr;
    StreamHandle* stream = nullptr;
    int32_t end = 0;  // in the archive: the position just past the resource
};

// Whether name can name a resource: no '/', '\\', ".." and no control
// character, so that a name from scene data or a saved game never reaches a
// file outside the game's folders. Any other name is missing, in the
// archive as in the loose files. 1 or 0.
int resource_name_usable(const char* name);

// Composes folder\name.extension (no folder: name.extension; english 1:
// folder\EN\name.extension or EN\name.extension) into out, which holds
// RESOURCE_PATH_SIZE bytes. 1, or 0 (out empty) when it would not fit or
// name is not usable.
int resource_path(char* out, const char* folder, int english, const char* name, const char* extension);

// Opens folder\name.extension (no folder: name.extension), trying
// folder\EN\name.extension first when the language is English. nullptr when
// neither opens or a composed path would not fit the path buffer. opened,
// when given (RESOURCE_PATH_SIZE bytes), receives the path that opened.
HostFile* open_loose_file(const char* folder, const char* name, const char* extension, char* opened = nullptr);
// The same on a stream handle (the archive read ahead for video).
StreamHandle* open_loose_stream(const char* folder, const char* name, const char* extension);

// What the game finds wrong with an archive before it plays it. Data made
// for the game never has any of these; an archive cut short, with its
// head overwritten or all zero has one.
enum class ArchiveDamage : int32_t {
    NONE,
    SHORT_DIRECTORY,  // the file ends inside the directory
    TOO_LARGE,        // larger than ARCHIVE_MAX_BYTES (or its size cannot be had)
    NO_ENTRIES,       // the first entry has size 0: no directory at all
    PAST_END,         // an entry's data runs past the end of the file
};

// The damage of a directory (DIRECTORY_ENTRIES entries) read from a file
// of file_size bytes (-1: the size could not be had); entry_out, when
// given, receives the index of the entry at fault, or -1.
ArchiveDamage archive_directory_damage(const ResourceEntry* directory, int64_t file_size, int32_t* entry_out);

// Opens GAME<disc>.WAD here or at the installation source (asking for the
// disc while it is missing), reads its directory and checks it against the
// file. 1, or 0 when it is missing or damaged (archive_damage tells which).
int archive_open(int disc);
// Why the last archive_open found the archive unusable, NONE when it opened
// or was not found.
ArchiveDamage archive_damage();
// The game path of the archive the last archive_open opened or refused
// ("GAME1.WAD", "EN\GAME1.WAD", or below the installation source); "" when
// it found none.
const char* archive_path();
// 1 when GAME<disc>.WAD opens here or at the installation source, without
// asking for the disc.
int archive_found(int disc);
// Closes archive_file and the stream handle, each only if open.
void archive_close();
int archive_is_open();

// The index (0..1023) of the entry with that name and key, or -1.
int find_entry(const char* name, int key);

// The directory as read by archive_open (DIRECTORY_ENTRIES entries).
const ResourceEntry* archive_directory();

// Opens a resource: from the archive when it is open (video on the stream
// handle, the rest on archive_file, positioned at the resource's first byte),
// else the loose file. Kind NONE when missing; size_out is then not written.
ResourceHandle resource_open(const char* name, int type, int32_t* size_out);
// A loose file by host path (tools); positioned at 0.
ResourceHandle resource_open_path(const char* host_path, int32_t* size_out);
// whence 0 absolute, 1 relative. 1 on success, 0 on failure.
int resource_seek(ResourceHandle* handle, int32_t offset, int whence);
int32_t resource_tell(ResourceHandle* handle);
// 1 when all count bytes were read, else 0.
int resource_read(ResourceHandle* handle, void* buffer, int32_t count);
// The same for the video player, which may be told to come back later: 1,
// 0, or RESOURCE_NOT_YET when the stream handle has the bytes on their way
// (stream_read's STREAM_NOT_YET): nothing was read and the position stays.
constexpr int RESOURCE_NOT_YET = -1;
int resource_read_or_later(ResourceHandle* handle, void* buffer, int32_t count);
// 1 when count bytes from the handle's position can be read without
// waiting (host_file_ready); a stream's reads have their own "not yet".
int resource_ready(ResourceHandle* handle, int32_t count);
// Closes loose files only (the archive handles stay open); the handle becomes NONE.
void resource_close(ResourceHandle* handle);

// A read of bytes inside a resource of the archive failed (the file changed
// or went away under the game): 1 the first time it is asked after such a
// failure, then 0 for the rest of the run, so that the player is told once.
int archive_take_read_failure();

// Test helper: closes everything and forgets the directory.
void archive_reset();
