#include "posix/posix_host.h"

struct HostFile {};
struct StreamHandle {};

void posix_set_game_folder(const char*) {}
const char* posix_game_folder() { return ""; }
int posix_host_path(const char*, char*, size_t) { return 0; }
int posix_read_user_file(const char*, const char*, void*, int32_t) { return 0; }
int posix_write_user_file(const char*, const char*, const void*, int32_t) { return 0; }
void posix_stream_set_wait_limit(int32_t) {}
HostFile* host_file_open(const char*) { return nullptr; }
int32_t host_file_read(HostFile*, void*, int32_t) { return 0; }
int host_file_seek(HostFile*, int32_t, int) { return 0; }
int32_t host_file_tell(HostFile*) { return 0; }
void host_file_close(HostFile*) {}
StreamHandle* stream_open(const char*, const char*, const char*) { return nullptr; }
void stream_set_range(StreamHandle*, int32_t, int32_t) {}
int stream_seek(StreamHandle*, int32_t, int) { return 0; }
int32_t stream_tell(StreamHandle*) { return 0; }
int32_t stream_read(StreamHandle*, void*, int32_t, int32_t) { return 0; }
void stream_close(StreamHandle*) {}
