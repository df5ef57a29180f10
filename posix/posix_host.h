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
#include <string>

#include "core/host.h"

// The folder that relative game paths are taken from; "" or never set: the
// current folder.
void posix_set_game_folder(const char* folder);

// The host path of a game path ('\' becomes '/', relative paths and those
// from the root of the game's drive, "\GAME1.WAD", are put under the game
// folder; a host path from the tools, "/tmp/X.BMP", stays as it is). 1, or 0
// when it does not fit size bytes.
int posix_host_path(const char* path, char* out, size_t size);

// The line that tells the player the archive was refused as damaged
// (GameEnd::DATA_DAMAGED), naming it by its path on this machine.
std::string posix_damaged_archive_text();

// Per-user files in folder ("" the current folder). Reading takes up to
// size bytes, after any write of that file still under way has finished, so
// a file reads back what was last written; it returns the number of bytes
// read, or -1 when the file cannot be opened.
int32_t posix_read_user_file(const char* folder, const char* name, void* buffer, int32_t size);
// Hands the bytes to a background writer and returns at once: 2 (its
// outcome comes from posix_user_file_written), or 0 when the folder is
// missing or cannot take new files (read-only, no permission); at exit,
// when the writer has stopped, it writes itself: 1 written, 0 not.
// The writer puts them in a new temporary file of its own beside the
// target, flushes it, renames it over the target and flushes the folder, so
// a crash leaves the old file or the new one, never a torn one; a write of
// the same file that has not started yet is replaced.
int posix_write_user_file(const char* folder, const char* name, const void* buffer, int32_t size);
// How the writes of name handed over so far went, since the last call: 1
// the last one that finished is on disk, -1 it failed, 0 none finished.
int posix_user_file_written(const char* folder, const char* name);
// Why the latest write of name that failed failed (a UserFileFailure).
int32_t posix_user_file_failure(const char* folder, const char* name);
// Waits until every write handed over so far is on disk (also run at exit).
void posix_user_files_flush();

// The local time of this machine (for host_local_time): 1, or 0 when it
// cannot be had.
int posix_local_time(HostTime* now);

// How long stream_read waits for bytes that do not arrive before it gives up
// (milliseconds; 3000 unless set).
void posix_stream_set_wait_limit(int32_t milliseconds);
