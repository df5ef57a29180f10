// Plain files and the stream handle through the DOS file services. The
// stream handle is simply a second file handle on the archive, read
// without read-ahead.
#include <cstring>

#include "dos/dos_host.h"
#include "dos/pc.h"

// Serves files opened for reading from two fixed tables of slots, in which a handle of -1 marks a
// free slot. Opening takes the first free slot and returns its address; closing frees it for
// reuse, so a pointer must not be used after its close. Host files leave the position to DOS,
// while a stream keeps its own position and byte range and, once open, moves the DOS handle only
// when it reads.
struct HostFile {
    int handle;  // DOS handle; -1 while the slot is free
};

struct StreamHandle {
    int handle;
    int32_t position;
    int32_t range_start;
    int32_t range_end;
};

namespace {

constexpr int HOST_FILES = 12;
constexpr int STREAMS = 2;
constexpr int32_t STREAM_READ_LIMIT = 16 * 1024 * 1024;

HostFile host_files[HOST_FILES] = {};
StreamHandle streams[STREAMS] = {};
bool slots_ready = false;

// The tables start zeroed, and handle 0 would count as open, so both open functions call this
// before they search for a slot.
void prepare_slots() {
    if (slots_ready) return;
    for (HostFile& f : host_files) f.handle = -1;
    for (StreamHandle& s : streams) s.handle = -1;
    slots_ready = true;
}

}  // namespace

HostFile* host_file_open(const char* path) {
    if (!path) return nullptr;
    prepare_slots();
    for (HostFile& f : host_files) {
        if (f.handle >= 0) continue;
        int handle = pc_file_open(path, PC_OPEN_READ);
        if (handle < 0) return nullptr;
        f.handle = handle;
        return &f;
    }
    return nullptr;
}

int32_t host_file_read(HostFile* file, void* buffer, int32_t count) {
    if (!file || file->handle < 0 || !buffer || count <= 0) return 0;
    int32_t got = pc_file_read(file->handle, buffer, count);
    return got > 0 ? got : 0;
}

int host_file_seek(HostFile* file, int32_t offset, int whence) {
    if (!file || file->handle < 0 || whence < 0 || whence > 2) return 0;
    return pc_file_seek(file->handle, offset, whence) >= 0 ? 1 : 0;
}

int32_t host_file_tell(HostFile* file) {
    if (!file || file->handle < 0) return -1;
    return pc_file_seek(file->handle, 0, 1);
}

// A read waits for its bytes: every read can be made at once.
int host_file_ready(HostFile*, int32_t) { return 1; }

void host_file_close(HostFile* file) {
    if (!file || file->handle < 0) return;
    pc_file_close(file->handle);
    file->handle = -1;
}

StreamHandle* stream_open(const char* path) {
    if (!path) return nullptr;
    prepare_slots();
    StreamHandle* stream = nullptr;
    for (StreamHandle& s : streams)
        if (s.handle < 0) {
            stream = &s;
            break;
        }
    if (!stream) return nullptr;
    int handle = pc_file_open(path, PC_OPEN_READ);
    if (handle < 0) return nullptr;
    int32_t size = pc_file_seek(handle, 0, 2);
    if (size < 0 || pc_file_seek(handle, 0, 0) != 0) {
        pc_file_close(handle);
        return nullptr;
    }
    *stream = StreamHandle{handle, 0, 0, size};
    return stream;
}

void stream_set_range(StreamHandle* stream, int32_t start, int32_t size) {
    if (!stream || stream->handle < 0) return;
    if (start < 0) start = 0;
    if (size < 0) size = 0;
    stream->range_start = start;
    // The sum is tested in 64 bits, and the 32-bit one is formed only if it fits: start 2147483000
    // with size 1000 ends at INT32_MAX.
    stream->range_end = int32_t(int64_t(start) + size > INT32_MAX ? INT32_MAX : start + size);
}

int stream_seek(StreamHandle* stream, int32_t offset, int whence) {
    if (!stream || stream->handle < 0) return 0;
    // Positions count from the file's first byte, not from range_start; the range is checked only
    // on reading.
    int64_t target = whence == 1 ? int64_t(stream->position) + offset : offset;
    if (target < 0) target = 0;
    if (target > INT32_MAX) target = INT32_MAX;
    stream->position = int32_t(target);
    return 0;
}

int32_t stream_tell(StreamHandle* stream) { return stream && stream->handle >= 0 ? stream->position : 0; }

int32_t stream_read(StreamHandle* stream, void* buffer, int32_t element_size, int32_t count) {
    if (!stream || stream->handle < 0 || !buffer || element_size <= 0 || count <= 0) return 0;
    int64_t total = int64_t(element_size) * count;
    if (total > STREAM_READ_LIMIT) return 0;
    // A read is all or nothing: with the range ending at 1500 and the position at 1400, ten
    // elements of 16 bytes would reach 1560, so 0 is returned and the position stays.
    if (stream->position < stream->range_start || stream->position + total > stream->range_end) return 0;
    if (pc_file_seek(stream->handle, stream->position, 0) != stream->position) return 0;
    if (pc_file_read(stream->handle, buffer, int32_t(total)) != total) return 0;
    stream->position += int32_t(total);
    return count;
}

void stream_close(StreamHandle* stream) {
    if (!stream || stream->handle < 0) return;
    pc_file_close(stream->handle);
    stream->handle = -1;
}

void dos_files_reset() {
    // With the flag still set, prepare_slots would return at once and leave the slots as they
    // were.
    slots_ready = false;
    prepare_slots();
}
