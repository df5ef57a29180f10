#include "core/archive.h"

HostFile* open_loose_file(const char*, const char*, const char*) { return nullptr; }
int archive_open(int) { return 0; }
void archive_close() {}
int archive_is_open() { return 0; }
int find_entry(const char*, int) { return -1; }
const ResourceEntry* archive_directory() { return nullptr; }
ResourceHandle resource_open(const char*, int, int32_t*) { return {}; }
ResourceHandle resource_open_path(const char*, int32_t*) { return {}; }
int resource_seek(ResourceHandle*, int32_t, int) { return 0; }
int32_t resource_tell(ResourceHandle*) { return 0; }
int resource_read(ResourceHandle*, void*, int32_t) { return 0; }
void resource_close(ResourceHandle* handle) { *handle = {}; }
void archive_reset() {}
