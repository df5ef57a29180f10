// Rules of the installer and the uninstaller that need no Windows: texts
// with the title put in, destination folders, the folders to create, the
// progress bar's whole MiB, and whether a folder from the registry may be
// removed with everything in it. Compiled natively for the unit tests too.
#pragma once

#include <cstddef>
#include <cstdint>

// text with every "%P" replaced by title, one after the other, into out.
// false (out "") when the result does not fit capacity bytes.
bool put_title(const char* text, const char* title, char* out, size_t capacity);

// The destination that Browse proposes for a chosen folder: the folder, a
// backslash unless it ends with one, and "Molvo" ("D:\" gives "D:\Molvo",
// "D:\Games" gives "D:\Games\Molvo"). false (out "") when it does not fit.
bool browse_destination(const char* chosen, char* out, size_t capacity);

// The install folder: the destination text followed by a backslash. false
// (out "") when it does not fit, or the text is empty.
bool install_folder(const char* destination, char* out, size_t capacity);

// Calls make(prefix) for the path cut at every backslash from its fourth
// character on (C:\Games\Molvo\ gives C:\Games, then C:\Games\Molvo).
// path is changed for a moment and put back.
void for_each_folder_prefix(char* path, void (*make)(const char* prefix, void* context), void* context);

// The progress bar counts whole MiB; its range is taken to 16 bits.
constexpr int32_t progress_position(int64_t bytes) { return int32_t(bytes / 1048576); }
constexpr uint16_t progress_range(int64_t total_bytes) { return uint16_t(total_bytes / 1048576); }

// Characters that the command interpreter would treat specially inside or
// around a quoted argument.
bool has_shell_special(const char* text);

// Folders the uninstaller must never remove: each is protected itself and
// so are its ancestors; with subtree set, everything below it too (the
// Windows folder).
struct ProtectedFolder {
    const char* path;  // without a trailing backslash; nullptr or "" is skipped
    bool subtree;
};

// Decides whether the "InstallLocation" value names a folder that may be
// handed to the command interpreter for removal. It must be an absolute
// path with a drive letter ("X:\...") below the drive root, without "." or
// ".." parts, '/' or any shell-special character, fit capacity, and not be
// a protected folder (nor an ancestor of one, nor inside a subtree one).
// On success folder_out holds it without its trailing backslash. Whether
// the folder holds the installed executable is the caller's to check.
bool removable_install_folder(const char* install_location, const ProtectedFolder* protected_folders,
                              size_t protected_count, char* folder_out, size_t capacity);
