// The Linux host layer shared by the native hosts, the tools and the tests.
//
// Provides the plain file operations (host_file_*) and the stream handle
// (stream_*) of core/host.h. Game paths use '\' between folders; here it
// becomes '/', and a relative path is taken from the game folder. The
// stream handle reads ahead on a background thread.
//
// It does not define the other host operations (poll, wait, present, audio,
// sound lock, user files, disc prompt, installation source): each host does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/host.h"

// The folder that relative game paths are taken from; "" or never set: the
// current folder.
void posix_set_game_folder(const char* folder);
const char* posix_game_folder();

// The host path of a game path ('\' becomes '/', relative paths are put
// under the game folder). 1, or 0 when it does not fit size bytes.
int posix_host_path(const char* path, char* out, size_t size);

// Per-user files in folder ("" the current folder): 1 on success, 0 on failure.
// Reading takes up to size bytes.
int posix_read_user_file(const char* folder, const char* name, void* buffer, int32_t size);
// Writes a temporary file beside the target and renames it over, so a crash
// never leaves a damaged file.
int posix_write_user_file(const char* folder, const char* name, const void* buffer, int32_t size);

// How long stream_read waits for bytes that do not arrive before it gives up
// (milliseconds; 3000 unless set).
void posix_stream_set_wait_limit(int32_t milliseconds);
