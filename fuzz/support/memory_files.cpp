// The game's files for the targets that read formats, held in memory: the
// plain files and the stream handle of core/host.h over bytes that
// fuzz_serve_file gave, read as the game reads its folder (the same paths,
// the read-ahead ring of the stream handle)
// without a call into the file system, so that a target runs thousands of
// inputs a second. The Linux file layer itself has targets of its own.
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/host.h"
#include "fuzz/support/fuzz_files.h"
#include "hostkit/file_seek.h"
#include "hostkit/stream_ring.h"

namespace {

std::map<std::string, std::vector<uint8_t>> served_files;

const std::vector<uint8_t>* served(const char* path) {
    auto found = served_files.find(path);
    return found == served_files.end() ? nullptr : &found->second;
}

}  // namespace

void fuzz_serve_file(const char* game_path, const uint8_t* data, size_t size) {
    std::vector<uint8_t>& bytes = served_files[game_path];
    bytes.clear();
    if (size > 0) bytes.assign(data, data + size);
}

// ---------------------------------------------------------------------------
// Plain files.

struct HostFile {
    const std::vector<uint8_t>* bytes;
    int32_t position;
};

HostFile* host_file_open(const char* path) {
    const std::vector<uint8_t>* bytes = path ? served(path) : nullptr;
    if (!bytes || bytes->size() > size_t(INT32_MAX)) return nullptr;
    return new HostFile{bytes, 0};
}

int32_t host_file_read(HostFile* file, void* buffer, int32_t count) {
    if (!file || count <= 0) return 0;
    int32_t left = int32_t(file->bytes->size()) - file->position;
    int32_t got = std::clamp(count, 0, std::max(left, 0));
    if (got > 0) std::memcpy(buffer, file->bytes->data() + file->position, size_t(got));
    file->position += got;
    return got;
}

int host_file_seek(HostFile* file, int32_t offset, int whence) {
    return file && file_seek(&file->position, int64_t(file->bytes->size()), offset, whence) ? 1 : 0;
}

int32_t host_file_tell(HostFile* file) { return file ? file->position : -1; }
int host_file_ready(HostFile*, int32_t) { return 1; }

void host_file_close(HostFile* file) { delete file; }

// ---------------------------------------------------------------------------
// The stream handle: the shared ring decides, and each request it makes is
// carried out when the read loop collects it.

struct StreamHandle {
    bool open = false;
    const std::vector<uint8_t>* bytes = nullptr;
    bool outstanding = false;
    StreamRequest request{};
    uint32_t clock_ms = 0;
    StreamRing ring;
};

namespace {

// The game holds one stream at a time; the rings are made once, not for
// every input.
StreamHandle streams[2];

void issue(StreamHandle* stream) {
    if (!stream->outstanding) stream->outstanding = stream_ring_request(&stream->ring, &stream->request) == 1;
}

int collect(StreamHandle* stream) {
    if (!stream->outstanding) return 0;
    stream->outstanding = false;
    const StreamRequest& request = stream->request;
    int64_t left = int64_t(stream->bytes->size()) - request.offset;
    int32_t got = int32_t(std::clamp<int64_t>(left, 0, request.size));
    if (got > 0) std::memcpy(request.buffer, stream->bytes->data() + request.offset, size_t(got));
    if (got < request.size)
        stream_ring_complete_at_end(&stream->ring, got);
    else
        stream_ring_complete(&stream->ring, got);
    return 1;
}

}  // namespace

StreamHandle* stream_open(const char* path) {
    const std::vector<uint8_t>* bytes = path ? served(path) : nullptr;
    StreamHandle* stream = std::find_if(std::begin(streams), std::end(streams), [](auto& s) { return !s.open; });
    if (!bytes || stream == std::end(streams)) return nullptr;
    stream->open = true;
    stream->bytes = bytes;
    stream->outstanding = false;
    stream_ring_reset(&stream->ring, int32_t(std::min<size_t>(bytes->size(), INT32_MAX)));
    issue(stream);
    return stream;
}

void stream_set_range(StreamHandle* stream, int32_t start, int32_t size) {
    if (stream) stream_ring_set_range(&stream->ring, start, size);
}

int stream_seek(StreamHandle* stream, int32_t offset, int whence) {
    if (!stream) return 0;
    stream_ring_seek(&stream->ring, offset, whence);
    issue(stream);
    return 0;
}

int32_t stream_tell(StreamHandle* stream) { return stream ? stream->ring.pos : 0; }

int32_t stream_read(StreamHandle* stream, void* buffer, int32_t element_size, int32_t count) {
    if (!stream || !buffer || element_size <= 0 || count <= 0) return 0;
    int64_t total = int64_t(element_size) * count;
    if (total > STREAM_MAX_READ) return 0;
    const StreamReader reader{
        stream,
        [](void* context) { issue(static_cast<StreamHandle*>(context)); },
        [](void* context, int32_t) { return collect(static_cast<StreamHandle*>(context)); },
        [](void* context) { return static_cast<StreamHandle*>(context)->clock_ms; },
        [](void* context, int32_t milliseconds) {
            static_cast<StreamHandle*>(context)->clock_ms += uint32_t(milliseconds);
        },
        3000,
    };
    return stream_ring_read(&stream->ring, buffer, int32_t(total), reader) ? count : 0;
}

void stream_close(StreamHandle* stream) {
    if (stream) stream->open = false;
}
