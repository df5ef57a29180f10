/*
 * Creates temporary files under an exclusive flock and deletes those whose lock is free. The lock
 * belongs to the open descriptor, so the one create_held_temporary returns must stay open while
 * the file needs protection. Cleaning lists a folder, picks names by their form and tries each
 * lock without waiting. Both sides check the file again after locking, because opening and locking
 * are separate steps.
 */
#include "posix/held_temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int SUFFIX_LENGTH = 6;
constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool is_letter_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int lock_exclusive(int fd, int how) {
    int result;
    do result = ::flock(fd, LOCK_EX | how);
    while (result != 0 && errno == EINTR);
    return result;
}

// The same file: a name that still names what fd is open on.
bool still_named(int folder_fd, const char* entry, int fd) {
    struct stat named, opened;
    return ::fstatat(folder_fd, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Whether entry is prefix + 6 letters or digits.
bool is_temporary_name(const char* entry, const std::string& prefix) {
    // With the prefix "GAME1.WAD.part" (14 characters) only names of exactly 20 pass.
    size_t length = std::strlen(entry);
    if (length != prefix.size() + SUFFIX_LENGTH || std::memcmp(entry, prefix.data(), prefix.size()) != 0) return false;
    for (size_t i = prefix.size(); i < length; ++i)
        if (!is_letter_or_digit(entry[i])) return false;
    return true;
}

}  // namespace

int create_held_temporary(int folder_fd, const std::string& prefix, int mode, std::string& name) {
    static std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        // The - 1 leaves out the string's closing zero, so the index runs from 0 to 61.
        for (int i = 0; i < SUFFIX_LENGTH; ++i) name += LETTERS[random() % (sizeof LETTERS - 1)];
        int fd = ::openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // Between the creation and the lock another process may have found
        // the file unheld and removed it: then it is made again.
        struct stat info;
        if (lock_exclusive(fd, 0) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) return fd;
        ::close(fd);
    }
    return -1;
}

void remove_if_unheld(int folder_fd, const char* entry) {
    struct stat info;
    if (::fstatat(folder_fd, entry, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode)) return;
    if (!S_ISREG(info.st_mode)) {
        ::unlinkat(folder_fd, entry, 0);
        return;
    }
    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the name since the check above.
    int fd = ::openat(folder_fd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    // Between the open and the lock the writer may have renamed its file and another may have
    // taken the name; unlinking by name alone would then remove that one.
    if (lock_exclusive(fd, LOCK_NB) == 0 && still_named(folder_fd, entry, fd)) ::unlinkat(folder_fd, entry, 0);
    ::close(fd);
}

void remove_unheld_temporaries(int folder_fd, const std::string& prefix) {
    // closedir closes the descriptor it was given, so a copy leaves the caller's folder_fd open.
    int listing = ::dup(folder_fd);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    ::rewinddir(dir);  // the copy shares its position with folder_fd
    // Names are gathered first so that no entry is removed while the folder is still being read.
    std::vector<std::string> found;
    while (dirent* entry = ::readdir(dir))
        if (is_temporary_name(entry->d_name, prefix)) found.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& entry : found) remove_if_unheld(folder_fd, entry.c_str());
}
