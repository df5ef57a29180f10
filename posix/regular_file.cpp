#include "posix/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int open_regular_file(const char* host_path, int access) {
    if (!host_path) return -1;
    // O_NONBLOCK: opening a FIFO or a device must not wait for a writer or
    // a carrier; what it is decides before anything is read.
    int fd = ::open(host_path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info;
    int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool read_text_file(const std::string& path, std::string& text) {
    int fd = open_regular_file(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    text.clear();
    char piece[65536];
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || text.size() + size_t(got) > size_t(TEXT_FILE_LIMIT)) ok = false;
        if (got <= 0 || !ok) break;
        text.append(piece, size_t(got));
    }
    ::close(fd);
    return ok;
}
