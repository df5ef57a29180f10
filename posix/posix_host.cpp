// Plain files, the read-ahead stream handle and user files on Linux.
#include "posix/posix_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "core/game.h"
#include "hostkit/stream_ring.h"
#include "posix/regular_file.h"

namespace {

// Set by posix_set_game_folder and read by posix_host_path on each call, so a change affects later
// opens but not files already open.
std::string game_folder;
int32_t stream_wait_limit_ms = 3000;

// Reads count bytes at offset, retrying short reads; the number that
// arrived. at_end becomes true when the file ended before
// count bytes (a read error leaves it false).
int32_t read_at(int fd, void* buffer, int32_t count, int64_t offset, bool& at_end) {
    int32_t done = 0;
    while (done < count) {
        ssize_t got = ::pread(fd, static_cast<uint8_t*>(buffer) + done, size_t(count - done),
                              off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) at_end = true;
        if (got <= 0) break;
        done += int32_t(got);
    }
    return done;
}

}  // namespace

void posix_set_game_folder(const char* folder) { game_folder = folder ? folder : ""; }

int posix_host_path(const char* path, char* out, size_t size) {
    if (!path || !out || size == 0) return 0;
    // A game path from the root of its drive ("\\GAME1.WAD", the empty
    // installation source of Windows) stays in the game folder: the game
    // never looks at the root of the file system.
    bool from_root = path[0] == '\\';
    while (*path == '\\' || (from_root && *path == '/')) ++path;
    std::string result;
    if (path[0] != '/' && !game_folder.empty()) {
        result = game_folder;
        if (result.back() != '/') result += '/';
    }
    for (const char* c = path; *c; ++c) result += *c == '\\' ? '/' : *c;
    if (result.size() + 1 > size) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return 1;
}

std::string posix_damaged_archive_text() {
    char shown[PATH_MAX];
    if (!posix_host_path(game_archive_path(), shown, sizeof shown)) shown[0] = 0;
    char text[PATH_MAX + 128];
    game_damaged_text(shown, text, sizeof text);
    return text;
}

// ---------------------------------------------------------------------------
// Plain files.

struct HostFile {
    int fd;
};

HostFile* host_file_open(const char* path) {
    char host_path[PATH_MAX];
    if (!posix_host_path(path, host_path, sizeof host_path)) return nullptr;
    int fd = open_regular_file(host_path, O_RDONLY);
    if (fd < 0) return nullptr;
    HostFile* file = new (std::nothrow) HostFile{fd};
    // The descriptor has no owner yet when the allocation fails, so it is closed here.
    if (!file) ::close(fd);
    return file;
}

int32_t host_file_read(HostFile* file, void* buffer, int32_t count) {
    if (!file || count <= 0) return 0;
    int32_t done = 0;
    while (done < count) {
        ssize_t got = ::read(file->fd, static_cast<uint8_t*>(buffer) + done, size_t(count - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += int32_t(got);
    }
    return done;
}

// whence counts from the start (0), the current position (1) or the end (2); the result is 1 on
// success, otherwise 0. In a 100-byte file, offset -10 with whence 2 lands on 90.
int host_file_seek(HostFile* file, int32_t offset, int whence) {
    if (!file) return 0;
    int64_t base = 0;
    if (whence == 1) {
        base = ::lseek(file->fd, 0, SEEK_CUR);
    } else if (whence == 2) {
        struct stat info;
        if (::fstat(file->fd, &info) != 0) return 0;
        base = info.st_size;
    } else if (whence != 0) {
        return 0;
    }
    // The sum is made in 64 bits so it cannot overflow before the range check. The upper limit
    // keeps positions within what host_file_tell can return, and base < 0 catches a failed lseek.
    int64_t target = base + offset;
    if (base < 0 || target < 0 || target > INT32_MAX) return 0;
    return ::lseek(file->fd, off_t(target), SEEK_SET) == off_t(target);
}

int32_t host_file_tell(HostFile* file) {
    if (!file) return -1;
    off_t position = ::lseek(file->fd, 0, SEEK_CUR);
    return position < 0 || position > INT32_MAX ? -1 : int32_t(position);
}

// A read waits for its bytes: every read can be made at once.
int host_file_ready(HostFile*, int32_t) { return 1; }

void host_file_close(HostFile* file) {
    if (!file) return;
    ::close(file->fd);
    delete file;
}

// ---------------------------------------------------------------------------
// The stream handle: the ring decides, a reader thread carries out its
// requests one at a time.

struct StreamHandle {
    int fd = -1;
    // Used without the mutex, so only the game's thread may touch it; the reader works from its
    // own copy of a request.
    StreamRing ring;

    std::thread reader;
    std::mutex mutex;
    std::condition_variable wake;  // to the reader: a request or stop
    std::condition_variable done;  // to the game: a request finished
    bool stop = false;
    bool requested = false;        // a request is handed to the reader
    bool finished = false;         // ... and has finished with result bytes
    StreamRequest request{};
    int32_t result = 0;
    bool result_at_end = false;    // the read met the end of the file

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || (requested && !finished); });
            if (stop) break;
            StreamRequest job = request;
            lock.unlock();
            bool at_end = false;
            int32_t got = read_at(fd, job.buffer, job.size, job.offset, at_end);
            lock.lock();
            result = got;
            result_at_end = at_end;
            finished = true;
            done.notify_all();
        }
    }

    // Hands the ring's next request to the reader, if it has one.
    void issue() {
        StreamRequest next;
        if (!stream_ring_request(&ring, &next)) return;
        std::lock_guard lock(mutex);
        // The single slot is overwritten without a check, so the ring must not offer a request
        // while an earlier one is still outstanding.
        request = next;
        requested = true;
        finished = false;
        wake.notify_one();
    }

    // Collects the outstanding request when it finishes within wait; true
    // when one was collected.
    bool collect(std::chrono::steady_clock::time_point until) {
        if (ring.pending == 0) return false;
        int32_t bytes;
        bool at_end;
        {
            std::unique_lock lock(mutex);
            if (!done.wait_until(lock, until, [this] { return finished; })) return false;
            requested = false;
            finished = false;
            bytes = result;
            at_end = result_at_end;
        }
        // The end of a file that shrank under the game is not a stall.
        if (at_end)
            stream_ring_complete_at_end(&ring, bytes);
        else
            stream_ring_complete(&ring, bytes);
        return true;
    }
};

void posix_stream_set_wait_limit(int32_t milliseconds) { stream_wait_limit_ms = std::max(milliseconds, 0); }

StreamHandle* stream_open(const char* path) {
    char host_path[PATH_MAX];
    if (!path || !posix_host_path(path, host_path, sizeof host_path)) return nullptr;
    int fd = open_regular_file(host_path, O_RDONLY);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return nullptr;
    }
    StreamHandle* stream = new (std::nothrow) StreamHandle;
    if (!stream) {
        ::close(fd);
        return nullptr;
    }
    stream->fd = fd;
    // Bytes beyond a signed 32-bit position cannot be addressed.
    stream_ring_reset(&stream->ring, int32_t(std::min<int64_t>(info.st_size, INT32_MAX)));
    stream->reader = std::thread([stream] { stream->run(); });
    stream->issue();
    return stream;
}

void stream_set_range(StreamHandle* stream, int32_t start, int32_t size) {
    if (stream) stream_ring_set_range(&stream->ring, start, size);
}

int stream_seek(StreamHandle* stream, int32_t offset, int whence) {
    if (!stream) return 0;
    stream_ring_seek(&stream->ring, offset, whence);
    // Takes in a request that has already finished, without waiting, so that issue can then ask
    // for data at the new position.
    stream->collect(std::chrono::steady_clock::now());
    stream->issue();
    return 0;
}

int32_t stream_tell(StreamHandle* stream) { return stream ? stream->ring.pos : 0; }

int32_t stream_read(StreamHandle* stream, void* buffer, int32_t element_size, int32_t count) {
    if (!stream || !buffer || element_size <= 0 || count <= 0) return 0;
    // Widened first, since two large 32-bit factors could overflow before the limit is tested.
    int64_t total = int64_t(element_size) * count;
    if (total > STREAM_MAX_READ) return 0;
    using clock = std::chrono::steady_clock;
    const StreamReader reader{
        stream,
        [](void* context) { static_cast<StreamHandle*>(context)->issue(); },
        [](void* context, int32_t wait_ms) {
            return int(static_cast<StreamHandle*>(context)->collect(clock::now() + std::chrono::milliseconds(wait_ms)));
        },
        [](void*) {
            // Cut to 32 bits, the clock wraps after about 49.7 days, so only differences between
            // two values mean anything.
            return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(clock::now().time_since_epoch()).count());
        },
        [](void*, int32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); },
        stream_wait_limit_ms,
    };
    // All or nothing: element_size 4 and count 256 ask for 1024 bytes and return 256 or 0, never a
    // partial count.
    return stream_ring_read(&stream->ring, buffer, int32_t(total), reader) ? count : 0;
}

void stream_close(StreamHandle* stream) {
    if (!stream) return;
    {
        std::lock_guard lock(stream->mutex);
        stream->stop = true;
        stream->wake.notify_all();
    }
    // The reader may still be inside a read, which stop does not interrupt. Closing fd or deleting
    // the handle before the join would pull them from under it.
    if (stream->reader.joinable()) stream->reader.join();
    ::close(stream->fd);
    delete stream;
}

int posix_local_time(HostTime* now) {
    const std::time_t seconds = std::time(nullptr);
    std::tm local;
    if (seconds == std::time_t(-1) || !localtime_r(&seconds, &local)) return 0;
    *now = HostTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
    return 1;
}
