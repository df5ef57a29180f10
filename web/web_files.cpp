// Plain files and the stream handle in the browser. The game's files are
// fetched from the server beside the page (data/ under the page's folder)
// by the page's file cache (page.js, MolvoFiles): pieces of the archive are
// fetched with HTTP range requests as the game asks for them and kept, or
// the whole file in one download when the server has no range support.
//
// The core reads synchronously; a read that the cache can serve at once
// stays synchronous, and one that must wait for the network suspends the
// game (asyncify) until the bytes are there, while the browser goes on.
// A video's frames never wait: their reads answer "not yet" and the game
// goes on, its picture held, until the bytes are in; music and effects
// whose bytes are not in start when they come (host_file_ready).
#include <emscripten.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "core/game.h"
#include "core/host.h"
#include "hostkit/file_seek.h"
#include "hostkit/stream_ring.h"
#include "web/web_host.h"

// clang-format off
// 0 or more: the cache's id of the file; -1 when it cannot be had.
EM_ASYNC_JS(int, page_file_open, (const char* path), {
    return await MolvoTiming.around(MolvoFiles.open(UTF8ToString(path)));
});
EM_JS(double, page_file_size, (int id), { return MolvoFiles.size(id); });
// The bytes copied, or -1 when some of them are not in the cache yet.
EM_JS(int, page_file_read_cached, (int id, double offset, void* buffer, int count), {
    return MolvoFiles.readCached(id, offset, buffer, count);
});
// 1 when the bytes are in the cache; else 0, and they are fetched in the
// background (1 again once that has ended, whether they came or not).
EM_JS(int, page_file_ready, (int id, double offset, int count), { return MolvoFiles.bytesReady(id, offset, count); });
// end: where the archive's resource that holds offset ends (0: unknown), to
// be fetched whole.
EM_ASYNC_JS(int, page_file_read, (int id, double offset, void* buffer, int count, double end), {
    return await MolvoTiming.around(MolvoFiles.read(id, offset, buffer, count, { end }));
});
// The stream's one outstanding request: started, polled, awaited (-2: not yet;
// a negative wait has no limit).
EM_JS(void, page_request_start, (int stream, int id, double offset, void* buffer, int count), {
    MolvoFiles.startRequest(stream, id, offset, buffer, count);
});
EM_JS(int, page_request_poll, (int stream), { return MolvoFiles.pollRequest(stream); });
EM_ASYNC_JS(int, page_request_wait, (int stream, int milliseconds), {
    return await MolvoTiming.around(MolvoFiles.waitRequest(stream, milliseconds));
});
// Fetches ranges of the archive ((offset, size) pairs) at once, each in a
// request of its own, its bytes kept whole.
EM_JS(void, page_fetch_ranges, (const double* ranges, int count), {
    MolvoFiles.fetchArchiveRanges(Array.from(HEAPF64.subarray(ranges >> 3, (ranges >> 3) + 2 * count)));
});
// Starts fetching a video's bytes ahead of the game and returns once its
// first second is in.
EM_ASYNC_JS(void, page_read_ahead, (int id, double start, double size), {
    await MolvoTiming.around(MolvoFiles.readAhead(id, start, size));
});
// clang-format on

namespace {

// How long a stream read waits (or answers "not yet") for bytes that do not
// arrive before the video counts as ended: longer than on a disc, the
// network may be slow.
constexpr int STREAM_WAIT_LIMIT_MS = 10000;

// Game paths use '\'; on the server they are paths under data/.
bool server_path(const char* path, char* out, size_t size) {
    static const char prefix[] = "data/";
    size_t length = std::strlen(path);
    while (*path == '\\' || *path == '/') {
        ++path;
        --length;
    }
    if (sizeof prefix + length > size) return false;
    std::memcpy(out, prefix, sizeof prefix - 1);
    for (size_t i = 0; i <= length; ++i) out[sizeof prefix - 1 + i] = path[i] == '\\' ? '/' : path[i];
    return true;
}

int open_game_path(const char* path) {
    char url[RESOURCE_PATH_SIZE + 8];
    if (!server_path(path, url, sizeof url)) return -1;
    DataWait wait;
    return page_file_open(url);
}

// -1 for a file larger than the largest archive, whose positions no longer
// fit 32 bits: its end cannot be sought, so the game refuses such an
// archive as every host does.
int32_t file_size_of(int id) {
    double size = page_file_size(id);
    return size > ARCHIVE_MAX_BYTES ? -1 : int32_t(size);
}

// Start-up reads the title's pictures one after another: the first of
// them that must wait asks for all of them at once, so that they come in
// one round trip and without the bytes around them.
void fetch_title_at_once() {
    static bool asked = false;
    if (asked) return;
    // Nothing to ask for before the archive is open.
    std::vector<double> pairs = range_pairs(title_plan());
    if (pairs.empty()) return;
    asked = true;
    page_fetch_ranges(pairs.data(), int(pairs.size() / 2));
}

int32_t read_at(int id, int32_t offset, void* buffer, int32_t count) {
    int got = page_file_read_cached(id, offset, buffer, count);
    if (got >= 0) return got;
    fetch_title_at_once();
    DataWait wait;
    return page_file_read(id, offset, buffer, count, double(resource_end_at(offset)));
}

int next_stream_number = 1;

}  // namespace

std::vector<double> range_pairs(const std::vector<PrefetchRange>& ranges) {
    std::vector<double> pairs;
    for (const PrefetchRange& range : ranges) {
        pairs.push_back(double(range.offset));
        pairs.push_back(double(range.size));
    }
    return pairs;
}

// ---------------------------------------------------------------------------
// Plain files.

struct HostFile {
    int id;
    int32_t size;
    int32_t position;
};

HostFile* host_file_open(const char* path) {
    if (!path) return nullptr;
    int id = open_game_path(path);
    if (id < 0) return nullptr;
    return new (std::nothrow) HostFile{id, file_size_of(id), 0};
}

int32_t host_file_read(HostFile* file, void* buffer, int32_t count) {
    if (!file || !buffer || count <= 0 || file->position >= file->size) return 0;
    count = std::min(count, file->size - file->position);
    int32_t got = read_at(file->id, file->position, buffer, count);
    if (got > 0) file->position += got;
    return std::max(got, 0);
}

int host_file_seek(HostFile* file, int32_t offset, int whence) {
    return file && file_seek(&file->position, file->size, offset, whence) ? 1 : 0;
}

int32_t host_file_tell(HostFile* file) { return file ? file->position : -1; }

// On the virtual clock every read waits, as a video's does, so that the
// frames are those of a disc.
int host_file_ready(HostFile* file, int32_t count) {
    if (!file || count <= 0 || file->position >= file->size || on_virtual_clock()) return 1;
    return page_file_ready(file->id, file->position, std::min(count, file->size - file->position));
}

void host_file_close(HostFile* file) { delete file; }

// ---------------------------------------------------------------------------
// The stream handle: the ring decides, the page's cache carries out its
// requests one at a time.

struct StreamHandle {
    int id = -1;
    int number = 0;  // the page's name for this stream's request
    // Once a video's range is set, a read whose bytes are on their way
    // answers "not yet" and the frame loop goes on (on the real clock);
    // since when it has.
    bool video = false;
    double not_yet_since = -1;
    StreamRing ring;

    int32_t not_yet() {
        const double now = emscripten_get_now();
        if (not_yet_since < 0) not_yet_since = now;
        return now - not_yet_since < STREAM_WAIT_LIMIT_MS ? STREAM_NOT_YET : 0;
    }

    void issue() {
        StreamRequest next;
        if (stream_ring_request(&ring, &next)) page_request_start(number, id, next.offset, next.buffer, next.size);
    }

    // Collects the outstanding request if it has finished, or once it
    // finishes within milliseconds; true when one was collected.
    bool collect(int milliseconds) {
        if (ring.pending == 0) return false;
        int bytes = page_request_poll(number);
        if (bytes == -2 && milliseconds > 0) {
            DataWait wait;
            bytes = page_request_wait(number, milliseconds);
        }
        if (bytes == -2) return false;
        stream_ring_complete(&ring, bytes);
        return true;
    }
};

StreamHandle* stream_open(const char* path) {
    int id = path ? open_game_path(path) : -1;
    if (id < 0) return nullptr;
    StreamHandle* stream = new (std::nothrow) StreamHandle;
    if (!stream) return nullptr;
    stream->id = id;
    stream->number = next_stream_number++;
    // Nothing is asked for before the first read or seek: the archive's
    // stream opens at its start, which no video reads.
    stream_ring_reset(&stream->ring, file_size_of(id));
    return stream;
}

void stream_set_range(StreamHandle* stream, int32_t start, int32_t size) {
    if (!stream) return;
    stream_ring_set_range(&stream->ring, start, size);
    stream->video = true;
    stream->not_yet_since = -1;
    DataWait wait;
    page_read_ahead(stream->id, start, size);
}

int stream_seek(StreamHandle* stream, int32_t offset, int whence) {
    if (!stream) return 0;
    stream_ring_seek(&stream->ring, offset, whence);
    stream->collect(0);
    stream->issue();
    return 0;
}

int32_t stream_tell(StreamHandle* stream) { return stream ? stream->ring.pos : 0; }

int32_t stream_read(StreamHandle* stream, void* buffer, int32_t element_size, int32_t count) {
    if (!stream || !buffer || element_size <= 0 || count <= 0) return 0;
    int64_t total = int64_t(element_size) * count;
    if (total > STREAM_MAX_READ) return 0;
    double deadline = emscripten_get_now() + STREAM_WAIT_LIMIT_MS;
    for (;;) {
        switch (stream_ring_status(&stream->ring, int32_t(total))) {
            case STREAM_NEVER:
                return 0;
            case STREAM_READY:
                stream_ring_take(&stream->ring, buffer, int32_t(total));
                stream->collect(0);
                // Before a video's range the stream reads only the directory.
                if (stream->video) stream->issue();
                stream->not_yet_since = -1;
                return count;
            case STREAM_WAIT:
                break;
        }
        stream->issue();
        if (stream->ring.pending == 0) return 0;
        if (stream->video && !on_virtual_clock()) {
            if (!stream->collect(0)) return stream->not_yet();
        } else {
            int left = int(deadline - emscripten_get_now());
            if (left <= 0 || !stream->collect(left)) return 0;
        }
        if (stream_ring_stalled(&stream->ring)) return 0;  // the server gives no more bytes
    }
}

void stream_close(StreamHandle* stream) {
    if (!stream) return;
    // The outstanding request writes into the ring: let it land first.
    if (stream->ring.pending) {
        DataWait wait;
        page_request_wait(stream->number, -1);
    }
    delete stream;
}
