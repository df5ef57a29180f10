// The file operations of core/host.h for core tests built as WebAssembly
// and run under node (-sNODERAWFS: the machine's files): plain files and a
// stream handle that reads at once, without a thread, as node's WebAssembly
// has none. Game paths are taken from the folder posix_set_game_folder
// names, as the Linux host layer takes them.
#include <cstdio>
#include <string>

#include "core/host.h"
#include "posix/posix_host.h"

namespace {

std::string game_folder;

std::string host_path(const char* path) {
    std::string out;
    for (const char* c = path; *c; ++c) out += *c == '\\' ? '/' : *c;
    if (out.empty() || out[0] == '/') return out;
    return game_folder.empty() ? out : game_folder + "/" + out;
}

}  // namespace

void posix_set_game_folder(const char* folder) { game_folder = folder ? folder : ""; }

struct HostFile {
    std::FILE* file;
};

HostFile* host_file_open(const char* path) {
    std::FILE* file = path ? std::fopen(host_path(path).c_str(), "rb") : nullptr;
    return file ? new HostFile{file} : nullptr;
}

int32_t host_file_read(HostFile* file, void* buffer, int32_t count) {
    if (!file || count <= 0) return 0;
    return int32_t(std::fread(buffer, 1, size_t(count), file->file));
}

int host_file_seek(HostFile* file, int32_t offset, int whence) {
    const int origin = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    return file && whence >= 0 && whence <= 2 && std::fseek(file->file, offset, origin) == 0 ? 1 : 0;
}

int32_t host_file_tell(HostFile* file) { return file ? int32_t(std::ftell(file->file)) : -1; }
int host_file_ready(HostFile*, int32_t) { return 1; }

void host_file_close(HostFile* file) {
    if (!file) return;
    std::fclose(file->file);
    delete file;
}

struct StreamHandle {
    HostFile file;
    int32_t end;  // reading stops here
};

StreamHandle* stream_open(const char* path) {
    HostFile* file = host_file_open(path);
    if (!file) return nullptr;
    StreamHandle* stream = new StreamHandle{*file, INT32_MAX};
    delete file;
    return stream;
}

void stream_set_range(StreamHandle* stream, int32_t start, int32_t size) {
    if (stream) stream->end = start + size;
}

int stream_seek(StreamHandle* stream, int32_t offset, int whence) {
    if (stream) host_file_seek(&stream->file, offset, whence);
    return 0;
}

int32_t stream_tell(StreamHandle* stream) { return stream ? host_file_tell(&stream->file) : 0; }

int32_t stream_read(StreamHandle* stream, void* buffer, int32_t element_size, int32_t count) {
    if (!stream || element_size <= 0 || count <= 0) return 0;
    const int64_t total = int64_t(element_size) * count;
    if (stream_tell(stream) + total > stream->end || total > INT32_MAX) return 0;
    return host_file_read(&stream->file, buffer, int32_t(total)) == total ? count : 0;
}

void stream_close(StreamHandle* stream) {
    if (!stream) return;
    std::fclose(stream->file.file);
    delete stream;
}
