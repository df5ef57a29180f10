// The stream handle: the archive read ahead into the shared ring
// (hostkit/stream_ring.h), which decides every request. The 32-bit build hands
// each request to a reader thread through two auto-reset events; the 64-bit
// build keeps one overlapped read in flight.
#include <windows.h>

#include <atomic>
#include <climits>

#include "core/host.h"
#include "hostkit/stream_ring.h"
#include "win/ui_text.h"
#include "win/win_host.h"

// The closed state is file == INVALID_HANDLE_VALUE; stream_open and stream_close both test it, so
// it must be restored whenever the handle is closed.
struct StreamHandle {
    StreamRing ring;
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

// A read that makes no progress for this long gives up (a removed disc, a
// damaged archive): the caller then treats the video as ended.
constexpr int32_t GIVE_UP_MS = 3000;
// Closing waits for the outstanding read at most this long.
constexpr DWORD CLOSE_WAIT_MS = 10000;

StreamHandle the_stream;

// A read that brought fewer bytes than asked without an error met the end
// of the file (it shrank since it was opened): no wait brings the rest.
void complete(int32_t got, bool at_end) {
    if (at_end)
        stream_ring_complete_at_end(&the_stream.ring, got);
    else
        stream_ring_complete(&the_stream.ring, got);
}

#if defined(MOLVO_W95)
HANDLE request_event;
HANDLE done_event;
HANDLE reader_thread;
std::atomic<int32_t> reader_stop{0};
std::atomic<int32_t> reader_gone{1};
StreamRequest reader_request;
std::atomic<int32_t> reader_result{-1};
std::atomic<int32_t> reader_at_end{0};

DWORD WINAPI reader_main(void*) {
    for (;;) {
        WaitForSingleObject(request_event, INFINITE);
        if (reader_stop.load() || quit_requested) break;
        StreamRequest request = reader_request;
        DWORD got = 0;
        bool at_end = false;
        LARGE_INTEGER offset;
        offset.QuadPart = request.offset;
        if (SetFilePointerEx(the_stream.file, offset, nullptr, FILE_BEGIN)) {
            if (ReadFile(the_stream.file, request.buffer, DWORD(request.size), &got, nullptr))
                at_end = got < DWORD(request.size);
            else
                got = 0;
        }
        // The ring bytes are written before the count is published.
        reader_at_end.store(at_end ? 1 : 0, std::memory_order_relaxed);
        reader_result.store(int32_t(got), std::memory_order_release);
        SetEvent(done_event);
    }
    reader_gone.store(1);
    SetEvent(done_event);  // wakes a main thread that waits for a request
    return 0;
}

void start_read(const StreamRequest& request) {
    if (reader_gone.load()) {
        stream_ring_complete(&the_stream.ring, 0);  // nobody would carry it out
        return;
    }
    reader_request = request;
    // Reset before the event is signalled; afterwards it could overwrite the count of a read that
    // had already finished.
    reader_result.store(-1);
    SetEvent(request_event);
}

// Collects the outstanding request when it finishes within wait_ms.
bool collect(DWORD wait_ms) {
    if (the_stream.ring.pending == 0) return false;
    if (WaitForSingleObject(done_event, wait_ms) != WAIT_OBJECT_0) return false;
    int32_t got = reader_result.load(std::memory_order_acquire);
    complete(got < 0 ? 0 : got, got >= 0 && reader_at_end.load(std::memory_order_relaxed));
    return true;
}

void cancel_outstanding() {
    if (the_stream.ring.pending != 0 && !collect(CLOSE_WAIT_MS)) stream_ring_complete(&the_stream.ring, 0);
}

// The reader thread may block, so it uses an ordinary synchronous handle with a file pointer.
DWORD open_flags() { return FILE_ATTRIBUTE_NORMAL; }
#else
HANDLE io_event;
// Has static storage because the system writes to it for as long as a read is in flight, long
// after start_read has returned.
OVERLAPPED overlapped;

void start_read(const StreamRequest& request) {
    overlapped = OVERLAPPED{};
    overlapped.Offset = DWORD(request.offset);
    overlapped.hEvent = io_event;
    if (!ReadFile(the_stream.file, request.buffer, DWORD(request.size), nullptr, &overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
        // The read did not start: nothing is in flight, so nothing may stay pending.
        complete(0, GetLastError() == ERROR_HANDLE_EOF);
    }
}

bool collect(DWORD wait_ms) {
    if (the_stream.ring.pending == 0) return false;
    if (WaitForSingleObject(io_event, wait_ms) != WAIT_OBJECT_0) return false;
    DWORD got = 0;
    bool at_end = false;
    if (GetOverlappedResult(the_stream.file, &overlapped, &got, FALSE)) {
        at_end = got < DWORD(the_stream.ring.pending);
    } else {
        if (GetLastError() == ERROR_IO_INCOMPLETE) return false;  // still in flight
        at_end = GetLastError() == ERROR_HANDLE_EOF;
        got = 0;
    }
    complete(int32_t(got), at_end);
    return true;
}

void cancel_outstanding() {
    if (the_stream.ring.pending == 0) return;
    CancelIo(the_stream.file);
    DWORD got = 0;
    // CancelIo only asks for cancellation. TRUE waits until the system has finished with the
    // ring's buffer and the OVERLAPPED record, and the read may still have delivered bytes by
    // then.
    if (!GetOverlappedResult(the_stream.file, &overlapped, &got, TRUE)) got = 0;
    stream_ring_complete(&the_stream.ring, int32_t(got));
}

// Without the overlapped flag ReadFile would block the caller until the data arrived.
DWORD open_flags() { return FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED; }
#endif

// The ring chooses offset, size and buffer, or declines; only a granted request reaches
// start_read.
void issue() {
    StreamRequest request;
    if (stream_ring_request(&the_stream.ring, &request)) start_read(request);
}

}  // namespace

void stream_reader_start() {
#if defined(MOLVO_W95)
    the_stream.file = INVALID_HANDLE_VALUE;
    the_stream.ring.pending = 0;
    request_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    done_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    reader_stop.store(0);
    // Cleared before the thread is created: a reader that ended at once sets it to 1, and clearing
    // it later would hide that.
    reader_gone.store(0);
    reader_thread = CreateThread(nullptr, 0, reader_main, nullptr, 0, nullptr);
    if (reader_thread == nullptr) reader_gone.store(1);
#else
    the_stream.file = INVALID_HANDLE_VALUE;
    the_stream.ring.pending = 0;
    overlapped = OVERLAPPED{};
    io_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
#endif
}

void stream_reader_stop() {
#if defined(MOLVO_W95)
    if (reader_thread != nullptr) {
        // The flag goes first, since the reader checks it right after waking. The events are
        // closed only after the thread has ended, because it still uses both.
        reader_stop.store(1);
        SetEvent(request_event);
        WaitForSingleObject(reader_thread, INFINITE);
        CloseHandle(reader_thread);
        reader_thread = nullptr;
    }
    if (request_event != nullptr) CloseHandle(request_event);
    if (done_event != nullptr) CloseHandle(done_event);
    request_event = done_event = nullptr;
#else
    if (io_event != nullptr) CloseHandle(io_event);
    io_event = nullptr;
#endif
}

StreamHandle* stream_open(const char* path) {
    if (the_stream.file != INVALID_HANDLE_VALUE) stream_close(&the_stream);
    HANDLE file = path ? open_game_file(path, open_flags()) : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) size.QuadPart = 0;
    the_stream.file = file;
    stream_ring_reset(&the_stream.ring, size.QuadPart > INT32_MAX ? INT32_MAX : int32_t(size.QuadPart));
    issue();
    return &the_stream;
}

void stream_set_range(StreamHandle* stream, int32_t start, int32_t size) {
    stream_ring_set_range(&stream->ring, start, size);
}

int stream_seek(StreamHandle* stream, int32_t offset, int whence) {
    stream_ring_seek(&stream->ring, offset, whence);
    // Only whence 0 starts a read here; after other seeks the next request comes from stream_read.
    if (whence == 0) issue();
    return 0;
}

int32_t stream_tell(StreamHandle* stream) { return stream->ring.pos; }

int32_t stream_read(StreamHandle* stream, void* buffer, int32_t element_size, int32_t count) {
    if (element_size <= 0 || count <= 0) return 0;
    // Multiplied in 64 bits: 65536 elements of 65536 bytes would wrap to 0 in 32 bits and slip
    // past the limit below.
    int64_t total = int64_t(element_size) * count;
    if (total > STREAM_MAX_READ) return 0;
    // The ring drives the waiting through these callbacks. They ignore the context pointer because
    // the stream is global.
    const StreamReader reader{
        nullptr,
        [](void*) { issue(); },
        [](void*, int32_t wait_ms) { return int(collect(DWORD(wait_ms))); },
        [](void*) { return uint32_t(GetTickCount()); },
        [](void*, int32_t milliseconds) { Sleep(DWORD(milliseconds)); },
        GIVE_UP_MS,
    };
    // All or nothing: the result is the full count or 0, not a partial count.
    return stream_ring_read(&stream->ring, buffer, int32_t(total), reader) ? count : 0;
}

void stream_close(StreamHandle* stream) {
    if (stream->file == INVALID_HANDLE_VALUE) return;
    // Must come before CloseHandle, since the outstanding read uses this handle.
    cancel_outstanding();
    CloseHandle(stream->file);
    stream->file = INVALID_HANDLE_VALUE;
}
