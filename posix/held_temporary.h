// Temporary files that their writer holds from creation to rename, so that
// a program cleaning up what killed writes left behind never removes the
// live temporary of another process (two games on one user folder, two
// packs of one archive). POSIX.
//
// A temporary is named prefix + 6 letters or digits ("GAME.SAV.tmp-a1B2c3",
// "GAME1.WAD.partX7y8Z9") and is locked (flock, exclusive) by the process
// that writes it until it has been renamed or removed and closed.
#pragma once

#include <string>

// Creates a new temporary prefix + 6 characters in the folder (never an
// existing file or a link) with mode, locked and still in the folder once
// the lock is held. Its descriptor (write-only), or -1; name receives its
// name in the folder.
int create_held_temporary(int folder_fd, const std::string& prefix, int mode, std::string& name);

// Removes entry from the folder unless a process holds it: a regular file
// that can be locked at once, or anything in its place that is not a
// regular file or a folder (a link goes, never its target).
void remove_if_unheld(int folder_fd, const char* entry);

// remove_if_unheld for every temporary of prefix in the folder.
void remove_unheld_temporaries(int folder_fd, const std::string& prefix);
