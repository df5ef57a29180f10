// The per-user files GAME.CFG and GAME.SAV in the data folder.
//
// A write hands its bytes to a writer thread and returns at once, so that a
// save never stalls a frame. The writer puts them in a new temporary file
// of its own beside the target (created exclusively, so it can never be an
// existing file or link), flushes it and moves it over the target in one
// step: a kill at any moment leaves the old file or the new one, never a
// torn one. A write of a file that has not started yet is replaced by a
// newer one of the same file; a read waits until the file's writes are done.
// How each write on the writer thread went is kept until the core asks
// (user_file_written), after the frame's work.
#include <windows.h>

#include <cstring>

#include "core/host.h"
#include "win/win_host.h"

#if defined(MOLVO_W95)
char user_data_path[PATH_CAPACITY];
#else
wchar_t user_data_path[PATH_CAPACITY];
#endif

namespace {

#if defined(MOLVO_W95)
using PathChar = char;
HANDLE create_file(const char* path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}
DWORD attributes_of(const char* path) { return GetFileAttributesA(path); }
BOOL delete_file(const char* path) { return DeleteFileA(path); }
// Windows 9x has no MoveFileEx: there the old file goes first, and a kill
// between the two steps leaves the finished temporary file.
BOOL replace_file(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return TRUE;
    if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return FALSE;
    DeleteFileA(to);
    return MoveFileA(from, to);
}
bool widen_name(const char* name, char* out) {
    size_t length = std::strlen(name);
    if (length + 1 > PATH_CAPACITY) return false;
    std::memcpy(out, name, length + 1);
    return true;
}
using FindData = WIN32_FIND_DATAA;
HANDLE find_first(const char* pattern, FindData* data) { return FindFirstFileA(pattern, data); }
BOOL find_next(HANDLE find, FindData* data) { return FindNextFileA(find, data); }
#else
using PathChar = wchar_t;
HANDLE create_file(const wchar_t* path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}
DWORD attributes_of(const wchar_t* path) { return GetFileAttributesW(path); }
BOOL delete_file(const wchar_t* path) { return DeleteFileW(path); }
BOOL replace_file(const wchar_t* from, const wchar_t* to) {
    return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}
bool widen_name(const char* name, wchar_t* out) {
    return MultiByteToWideChar(CP_ACP, 0, name, -1, out, PATH_CAPACITY) != 0;
}
using FindData = WIN32_FIND_DATAW;
HANDLE find_first(const wchar_t* pattern, FindData* data) { return FindFirstFileW(pattern, data); }
BOOL find_next(HANDLE find, FindData* data) { return FindNextFileW(find, data); }
#endif

// The data folder followed by name (and suffix); false when it does not fit.
bool user_path(const char* name, const PathChar* suffix, PathChar* out) {
    PathChar wide_name[PATH_CAPACITY];
    return widen_name(name, wide_name) &&
           path_join(out, PATH_CAPACITY, static_cast<const PathChar*>(user_data_path),
                     static_cast<const PathChar*>(wide_name)) &&
           (suffix == nullptr || path_append(out, PATH_CAPACITY, suffix));
}

template <typename Char>
void put_hex(uint32_t value, Char* out) {
    for (int i = 0; i < 8; ++i) out[i] = Char("0123456789ABCDEF"[(value >> (28 - 4 * i)) & 15]);
    out[8] = 0;
}

// The temporary files of a target are "NAME.~XXXXXXXX.tmp".
template <typename Char>
void temporary_suffix(uint32_t number, Char* out) {
    out[0] = Char('.');
    out[1] = Char('~');
    put_hex(number, out + 2);
    const char tail[] = ".tmp";
    for (size_t i = 0; i < sizeof tail; ++i) out[10 + i] = Char(tail[i]);
}

constexpr int MAX_WRITE = 1024;  // bytes; the records are 32 and 288
constexpr int SLOTS = 4;         // files written

struct WriteSlot {
    char name[16];   // "" when the slot is unused
    uint8_t bytes[MAX_WRITE];
    int32_t size;
    bool pending;    // bytes wait to be written
    bool writing;    // the writer has taken them
    bool swept;      // stale temporaries of this name were removed in this run
    int outcome;     // the last finished write: 1 on disk, -1 failed, 0 none since asked
};

CRITICAL_SECTION slots_lock;
bool lock_ready;
WriteSlot slots[SLOTS];
HANDLE writer_wake;       // auto-reset: work is pending
HANDLE writer_idle;       // manual-reset: signalled when nothing is pending or being written
HANDLE writer_thread;
volatile LONG temporary_counter;

WriteSlot* slot_of(const char* name, bool create) {
    for (WriteSlot& slot : slots)
        if (slot.name[0] != '\0' && std::strcmp(slot.name, name) == 0) return &slot;
    if (!create) return nullptr;
    for (WriteSlot& slot : slots) {
        if (slot.name[0] != '\0') continue;
        std::memcpy(slot.name, name, std::strlen(name) + 1);
        return &slot;
    }
    return nullptr;
}

bool any_work() {
    for (const WriteSlot& slot : slots)
        if (slot.pending || slot.writing) return true;
    return false;
}

// A temporary is closed a moment before it is moved over its target: only
// one written this long ago is taken for the leftover of a killed write,
// never the live one of another game on the same folder.
constexpr uint64_t STALE_AGE = 10ull * 60 * 10000000;  // 10 minutes in 100 ns

uint64_t file_time(FILETIME time) { return uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

bool is_stale(const FindData& found) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    uint64_t written = file_time(found.ftLastWriteTime);
    return file_time(now) > written && file_time(now) - written > STALE_AGE;
}

// Removes the temporary files of name that a killed write left behind.
void sweep_temporaries(const char* name) {
    PathChar star[] = {'.', '~', '*', '.', 't', 'm', 'p', 0};
    PathChar pattern[PATH_CAPACITY];
    if (!user_path(name, star, pattern)) return;
    FindData found;
    HANDLE find = find_first(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        PathChar stale[PATH_CAPACITY];
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && is_stale(found) &&
            path_join(stale, PATH_CAPACITY, static_cast<const PathChar*>(user_data_path),
                      static_cast<const PathChar*>(found.cFileName))) {
            delete_file(stale);
        }
    } while (find_next(find, &found));
    FindClose(find);
}

// Why a write failed, from the error of the call that failed.
int32_t failure_of(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return USER_FILE_DISK_FULL;
    case ERROR_WRITE_PROTECT: return USER_FILE_READ_ONLY;
    case ERROR_ACCESS_DENIED: return USER_FILE_NOT_ALLOWED;
    case ERROR_PATH_NOT_FOUND: return USER_FILE_NO_FOLDER;
    default: return USER_FILE_FAILED;
    }
}

// Why the latest write that failed failed, here or on the writer thread
// (the core asks at once when it hears of a failure, so it is that one's).
volatile LONG latest_failure = USER_FILE_FAILED;

void note_failure(int32_t failure) { InterlockedExchange(&latest_failure, failure); }

// The whole write of one file: temporary, flush, replace. On a failure,
// failure says why.
bool write_file(const char* name, const uint8_t* bytes, int32_t size, int32_t& failure) {
    PathChar target[PATH_CAPACITY];
    PathChar temporary[PATH_CAPACITY];
    if (!user_path(name, nullptr, target)) return false;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        uint32_t number = GetCurrentProcessId() * 2654435761u ^ GetTickCount() ^
                          uint32_t(InterlockedIncrement(&temporary_counter)) * 40503u;
        PathChar suffix[16];
        temporary_suffix(number, suffix);
        if (!user_path(name, suffix, temporary)) return false;
        file = create_file(temporary, GENERIC_WRITE, 0, CREATE_NEW);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            failure = failure_of(GetLastError());
            return false;
        }
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool ok = WriteFile(file, bytes, DWORD(size), &put, nullptr) && put == DWORD(size);
    // A short write without an error is a full disk.
    if (!ok) failure = put < DWORD(size) && GetLastError() == ERROR_SUCCESS ? USER_FILE_DISK_FULL : failure_of(GetLastError());
    ok = FlushFileBuffers(file) && ok;
    ok = CloseHandle(file) && ok;
    if (ok && !replace_file(temporary, target)) {
        failure = failure_of(GetLastError());
        ok = false;
    }
    if (!ok) delete_file(temporary);
    return ok;
}

bool write_now(const char* name, const uint8_t* bytes, int32_t size) {
    int32_t failure = USER_FILE_FAILED;
    if (write_file(name, bytes, size, failure)) return true;
    note_failure(failure);
    return false;
}

DWORD WINAPI writer_main(void*) {
    for (;;) {
        WaitForSingleObject(writer_wake, INFINITE);
        for (;;) {
            EnterCriticalSection(&slots_lock);
            WriteSlot* taken = nullptr;
            for (WriteSlot& slot : slots) {
                if (!slot.pending) continue;
                slot.pending = false;
                slot.writing = true;
                taken = &slot;
                break;
            }
            if (taken == nullptr) {
                SetEvent(writer_idle);
                LeaveCriticalSection(&slots_lock);
                break;
            }
            // The bytes are copied out, so a newer write may fill the slot meanwhile.
            static uint8_t bytes[MAX_WRITE];
            char name[sizeof taken->name];
            int32_t size = taken->size;
            bool sweep = !taken->swept;
            taken->swept = true;
            std::memcpy(bytes, taken->bytes, size_t(size));
            std::memcpy(name, taken->name, sizeof name);
            LeaveCriticalSection(&slots_lock);

            if (sweep) sweep_temporaries(name);
            bool written = write_now(name, bytes, size);

            EnterCriticalSection(&slots_lock);
            taken->writing = false;
            taken->outcome = written ? 1 : -1;
            LeaveCriticalSection(&slots_lock);
        }
    }
}

bool start_writer() {
    if (writer_thread != nullptr) return true;
    if (!lock_ready) {
        InitializeCriticalSection(&slots_lock);
        lock_ready = true;
    }
    writer_wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    writer_idle = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    if (writer_wake != nullptr && writer_idle != nullptr)
        writer_thread = CreateThread(nullptr, 0, writer_main, nullptr, 0, nullptr);
    return writer_thread != nullptr;
}

// Waits until no write of name (nullptr: of any file) is pending or under way.
void wait_for_writes(const char* name) {
    if (writer_thread == nullptr) return;
    for (;;) {
        EnterCriticalSection(&slots_lock);
        WriteSlot* slot = name != nullptr ? slot_of(name, false) : nullptr;
        bool busy = name != nullptr ? slot != nullptr && (slot->pending || slot->writing) : any_work();
        if (busy) ResetEvent(writer_idle);
        if (busy) SetEvent(writer_wake);
        LeaveCriticalSection(&slots_lock);
        if (!busy) return;
        WaitForSingleObject(writer_idle, 50);
    }
}

bool is_folder(const PathChar* path) {
    if (path[0] == 0) return true;  // the current folder
    DWORD attributes = attributes_of(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int32_t read_user_file(const char* name, void* buffer, int32_t size) {
    if (name == nullptr || size < 0) return -1;
    wait_for_writes(name);
    PathChar path[PATH_CAPACITY];
    if (!user_path(name, nullptr, path)) return -1;
    HANDLE file = create_file(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return -1;
    // Only a file on a disk is read (not a pipe, a device or a folder).
    bool regular = GetFileType(file) == FILE_TYPE_DISK;
    DWORD got = 0;
    if (regular && !ReadFile(file, buffer, DWORD(size), &got, nullptr)) got = 0;
    CloseHandle(file);
    return regular ? int32_t(got) : -1;
}

int write_user_file(const char* name, const void* buffer, int32_t size) {
    if (name == nullptr || name[0] == '\0' || std::strlen(name) >= sizeof(WriteSlot{}.name) || size < 0 ||
        size > MAX_WRITE || (size > 0 && buffer == nullptr)) {
        return 0;
    }
    if (!is_folder(user_data_path)) {
        note_failure(USER_FILE_NO_FOLDER);
        return 0;
    }
    if (!start_writer()) {
        // No thread: write here and now, still through a temporary file.
        sweep_temporaries(name);
        return write_now(name, static_cast<const uint8_t*>(buffer), size) ? 1 : 0;
    }
    EnterCriticalSection(&slots_lock);
    WriteSlot* slot = slot_of(name, true);
    if (slot != nullptr) {
        std::memcpy(slot->bytes, buffer, size_t(size));
        slot->size = size;
        slot->pending = true;
        ResetEvent(writer_idle);
        SetEvent(writer_wake);
    }
    LeaveCriticalSection(&slots_lock);
    if (slot == nullptr) note_failure(USER_FILE_FAILED);
    return slot != nullptr ? 2 : 0;
}

void user_files_flush() { wait_for_writes(nullptr); }

int user_file_written(const char* name) {
    if (writer_thread == nullptr || name == nullptr) return 0;
    EnterCriticalSection(&slots_lock);
    WriteSlot* slot = slot_of(name, false);
    int outcome = slot != nullptr ? slot->outcome : 0;
    if (slot != nullptr) slot->outcome = 0;
    LeaveCriticalSection(&slots_lock);
    return outcome;
}

int32_t user_file_failure(const char*) { return int32_t(latest_failure); }
