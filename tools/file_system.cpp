// molvo-tool's files on the file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/tool.h"
#include "tools/tool_files.h"

// An open regular file. input_open creates it, the caller owns it, and input_close closes the
// descriptor and frees it.
struct InputFile {
    std::string path;
    int fd;
    uint64_t size;
};

InputFile* input_open(const std::string& path, std::string& error) {
    // O_NONBLOCK: a FIFO or a device is refused at once instead of waiting
    // for a writer; regular files then read as usual.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = path + ": " + strerror(errno);
        return nullptr;
    }
    // Checks the open descriptor, not the path, so the file examined is the one that will be read
    // even if the path is replaced meanwhile. The size is the one at this moment.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        close(fd);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = path + ": " + strerror(errno);
        close(fd);
        return nullptr;
    }
    return new InputFile{path, fd, uint64_t(st.st_size)};
}

uint64_t input_size(const InputFile* file) { return file->size; }

// Gathers partial reads until count bytes are in or the file ends, so a result below count means
// end of file. pread takes its own offset and moves no shared position, which lets callers read in
// any order.
int64_t input_read(InputFile* file, uint64_t offset, void* buffer, size_t count, std::string& error) {
    auto bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = pread(file->fd, bytes + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = file->path + ": " + strerror(errno);
            return -1;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return int64_t(done);
}

void input_close(InputFile* file) {
    if (!file) return;
    close(file->fd);
    delete file;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Makes the missing parents first: for "a/b/c" it calls itself with "a/b", which calls itself with
// "a". The test slash > 0 ends the recursion at a child of the root.
bool make_directories(const std::string& path, std::string& error) {
    if (path.empty() || is_directory(path)) return true;
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_directories(path.substr(0, slash), error)) return false;
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        error = path + ": " + strerror(errno);
        return false;
    }
    return true;
}

std::vector<FolderEntry> list_folder(const std::string& path) {
    std::vector<FolderEntry> out;
    DIR* dir = opendir(path.c_str());
    // A folder that cannot be opened gives the same empty list as an empty one.
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        std::string child = join_path(path, e->d_name);
        // stat follows links, so a linked folder counts as a folder, and a link that leads nowhere
        // is left out.
        if (stat(child.c_str(), &st) != 0) continue;
        out.push_back({e->d_name, S_ISDIR(st.st_mode), S_ISREG(st.st_mode), uint64_t(st.st_size)});
    }
    closedir(dir);
    // readdir promises no order; sorting by name makes the result the same on every run.
    std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return out;
}
