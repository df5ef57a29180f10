// The DOS file system of the simulated PC: drive C: on a host folder, names
// matched without regard to case, new ones written in capitals.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "pcsim/machine.h"
#include "posix/regular_file.h"

namespace pcsim {

namespace {

// Serves the program's file calls from a folder on the host. Each call first lets the machine
// advance with step(); those that take a path then map it through split_path and host_path before
// any POSIX call sees it. Open files live in the machine's files table, whose index is the handle
// the program holds and where -1 marks a free slot: take_handle fills a slot, handle_fd looks one
// up, and closing frees it. Calls that return a handle, a byte count or a position fail with -1,
// those on folders and names with 0.
bool split_path(const char* path, std::vector<std::string>& parts) {
    Machine& mc = m();
    std::string text = path ? path : "";
    if (text.size() >= 2 && text[1] == ':') {
        if (text[0] != 'C' && text[0] != 'c') return false;
        text.erase(0, 2);
    }
    std::string full;
    // Without a leading separator the path is relative, even after a drive prefix: with \GAME as
    // current folder, "C:DATA\X" becomes \GAME\DATA\X.
    if (!text.empty() && (text[0] == '\\' || text[0] == '/')) full = text;
    else full = mc.current_folder + "\\" + text;
    std::string part;
    auto flush = [&] {
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            // At the root there is nothing left to drop, so "\..\A" gives just A.
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char c : full) {
        if (c == '\\' || c == '/') flush();
        else part += c;
    }
    // The last name has no separator after it and is still waiting in part.
    flush();
    return true;
}

int take_handle(int fd) {
    Machine& mc = m();
    // Handles 0 to 4 are not given out, since DOS keeps them for its standard devices. When the
    // table is full the descriptor is closed here, so callers need not clean up.
    for (int i = 5; i < FILE_HANDLES; ++i)
        if (mc.files[i] < 0) {
            mc.files[i] = fd;
            return i;
        }
    ::close(fd);
    return -1;
}

// A number outside the table gives -1 just like a free slot, so callers need a single check.
int handle_fd(int handle) {
    Machine& mc = m();
    return handle >= 0 && handle < FILE_HANDLES ? mc.files[handle] : -1;
}

}  // namespace

// The host path; existing names are matched without regard to case, new
// ones are written in capitals as DOS does.
bool host_path(const char* path, std::string& out) {
    std::vector<std::string> parts;
    if (!split_path(path, parts)) return false;
    std::string result = m().config.c_drive;
    for (const std::string& part : parts) {
        std::string name;
        if (DIR* dir = ::opendir(result.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                // If the host folder holds two names that differ only in case, the first one
                // listed wins. A folder that cannot be opened matches nothing, and the part is
                // written in capitals.
                if (::strcasecmp(entry->d_name, part.c_str()) == 0) {
                    name = entry->d_name;
                    break;
                }
            }
            ::closedir(dir);
        }
        if (name.empty()) {
            name = part;
            for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        }
        result += "/" + name;
    }
    out = result;
    return true;
}

void close_all_files() {
    Machine& mc = m();
    for (int& f : mc.files)
        if (f >= 0) {
            ::close(f);
            // Marking the slot free makes a second call harmless; both the end of a run and the
            // release of the machine come through here.
            f = -1;
        }
}

}  // namespace pcsim

using namespace pcsim;

// ---------------------------------------------------------------------------
// dos/pc.h: the DOS file services

int pc_file_open(const char* path, int mode) {
    step();
    std::string host;
    if (!host_path(path, host)) return -1;
    // A FIFO or a device is refused at once instead of waiting in the open.
    int access = mode == PC_OPEN_WRITE ? O_WRONLY : mode == 2 ? O_RDWR : O_RDONLY;
    int fd = open_regular_file(host.c_str(), access);
    if (fd < 0) return -1;
    return take_handle(fd);
}

int pc_file_create(const char* path) {
    step();
    std::string host;
    if (!host_path(path, host)) return -1;
    // An existing file is emptied, also when the program spells its name in another case, because
    // host_path has already found the host's spelling.
    int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    return take_handle(fd);
}

int32_t pc_file_read(int handle, void* buffer, int32_t count) {
    step();
    int fd = handle_fd(handle);
    if (fd < 0 || count < 0) return -1;
    int32_t done = 0;
    // One read may deliver less than asked, so the loop goes on until the count is reached or the
    // file ends; at the end of the file the result is 0. An error after some bytes reports those
    // bytes instead of -1.
    while (done < count) {
        ssize_t got = ::read(fd, static_cast<uint8_t*>(buffer) + done, size_t(count - done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done ? done : -1;
        if (got == 0) break;
        done += int32_t(got);
    }
    return done;
}

int32_t pc_file_write(int handle, const void* buffer, int32_t count) {
    step();
    int fd = handle_fd(handle);
    if (fd < 0 || count < 0) return -1;
    // A full disk takes what still fits, as DOS does.
    int64_t& free_bytes = m().config.disk_free;
    // A negative disk_free means no limit. With 100 bytes free, a write of 300 is cut to 100 and
    // the next one returns 0.
    if (free_bytes >= 0) {
        if (count > free_bytes) count = int32_t(free_bytes);
        free_bytes -= count;
    }
    int32_t done = 0;
    while (done < count) {
        ssize_t put = ::write(fd, static_cast<const uint8_t*>(buffer) + done, size_t(count - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return done ? done : -1;
        done += int32_t(put);
    }
    return done;
}

int32_t pc_file_seek(int handle, int32_t offset, int whence) {
    step();
    int fd = handle_fd(handle);
    if (fd < 0 || whence < 0 || whence > 2) return -1;
    off_t position = ::lseek(fd, offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
    // The result is a signed 32-bit number, so a position beyond 2 GiB - 1 is reported as a
    // failure.
    return position < 0 || position > INT32_MAX ? -1 : int32_t(position);
}

void pc_file_close(int handle) {
    step();
    Machine& mc = m();
    int fd = handle_fd(handle);
    if (fd < 0) return;
    ::close(fd);
    // From here on take_handle may give the same number to another file.
    mc.files[handle] = -1;
}

int pc_make_folder(const char* path) {
    step();
    std::string host;
    if (!host_path(path, host)) return 0;
    return ::mkdir(host.c_str(), 0755) == 0 ? 1 : 0;
}


int pc_remove_folder(const char* path) {
    step();
    std::string host;
    if (!host_path(path, host)) return 0;
    return ::rmdir(host.c_str()) == 0 ? 1 : 0;
}

int pc_file_delete(const char* path) {
    step();
    std::string host;
    struct stat info;
    // lstat does not follow a symbolic link, so a link is refused like a folder: only regular
    // files are deleted.
    if (!host_path(path, host) || ::lstat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return ::unlink(host.c_str()) == 0 ? 1 : 0;
}

// Both names go through the case-blind match, so renaming a.txt to A.TXT finds the file itself as
// the target and returns 0.
int pc_file_rename(const char* from, const char* to) {
    step();
    std::string host_from, host_to;
    struct stat info;
    if (!host_path(from, host_from) || !host_path(to, host_to)) return 0;
    // DOS does not rename over an existing name.
    if (::lstat(host_from.c_str(), &info) != 0 || ::lstat(host_to.c_str(), &info) == 0) return 0;
    return ::rename(host_from.c_str(), host_to.c_str()) == 0 ? 1 : 0;
}

int pc_folder_exists(const char* path) {
    step();
    std::string host;
    struct stat info;
    // Unlike the delete, stat follows links, so a link to a folder counts as a folder.
    return host_path(path, host) && ::stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}
