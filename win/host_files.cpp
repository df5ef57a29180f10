// Plain read-only files of the host interface, relative to the current
// folder; the core's paths are UTF-8 (ui_text.h).
#include <windows.h>

#include <climits>

#include "core/host.h"
#include "win/ui_text.h"

struct HostFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

namespace {

// The archive handle, a loose file or two of the development layout and the
// tools' files: a few at a time, never allocated.
HostFile open_files[16];

}  // namespace

HostFile* host_file_open(const char* path) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    for (HostFile& file : open_files) {
        if (file.handle != INVALID_HANDLE_VALUE) continue;
        HANDLE handle = open_game_file(path, FILE_ATTRIBUTE_NORMAL);
        if (handle == INVALID_HANDLE_VALUE) return nullptr;
        file.handle = handle;
        return &file;
    }
    return nullptr;
}

int32_t host_file_read(HostFile* file, void* buffer, int32_t count) {
    if (file == nullptr || count <= 0) return 0;
    DWORD got = 0;
    if (!ReadFile(file->handle, buffer, DWORD(count), &got, nullptr)) return 0;
    return int32_t(got);
}

int host_file_seek(HostFile* file, int32_t offset, int whence) {
    if (file == nullptr) return 0;
    DWORD method = whence == 0 ? FILE_BEGIN : whence == 1 ? FILE_CURRENT : whence == 2 ? FILE_END : DWORD(-1);
    if (method == DWORD(-1)) return 0;
    LARGE_INTEGER current, distance, result;
    distance.QuadPart = 0;
    if (!SetFilePointerEx(file->handle, distance, &current, FILE_CURRENT)) return 0;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(file->handle, distance, &result, method)) return 0;
    if (result.QuadPart < 0 || result.QuadPart > INT32_MAX) {
        SetFilePointerEx(file->handle, current, nullptr, FILE_BEGIN);  // positions stay 32-bit
        return 0;
    }
    return 1;
}

int32_t host_file_tell(HostFile* file) {
    if (file == nullptr) return -1;
    LARGE_INTEGER distance, result;
    distance.QuadPart = 0;
    if (!SetFilePointerEx(file->handle, distance, &result, FILE_CURRENT)) return -1;
    return result.QuadPart > INT32_MAX ? -1 : int32_t(result.QuadPart);
}

// A read waits for its bytes: every read can be made at once.
int host_file_ready(HostFile*, int32_t) { return 1; }

void host_file_close(HostFile* file) {
    if (file == nullptr || file->handle == INVALID_HANDLE_VALUE) return;
    CloseHandle(file->handle);
    file->handle = INVALID_HANDLE_VALUE;
}
