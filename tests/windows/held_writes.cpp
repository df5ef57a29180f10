// Preloaded into Wine by the Wine tests (LD_PRELOAD): while the file named
// by MOLVO_HOLD_GATE exists, a write into a file whose path contains
// MOLVO_HOLD_MATCH waits, so that a test can hold a save in the middle of
// its write and see what the program does meanwhile. Every other write
// goes through at once.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool names_a_held_file(int fd) {
    const char* match = std::getenv("MOLVO_HOLD_MATCH");
    if (match == nullptr || match[0] == '\0') return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    return std::strstr(path, match) != nullptr;
}

void wait_at_gate(int fd) {
    const char* gate = std::getenv("MOLVO_HOLD_GATE");
    if (gate == nullptr || access(gate, F_OK) != 0 || !names_a_held_file(fd)) return;
    while (access(gate, F_OK) == 0) usleep(20000);
}

template <typename Function>
Function next_definition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    static auto real = next_definition<ssize_t (*)(int, const void*, size_t)>("write");
    wait_at_gate(fd);
    return real(fd, bytes, count);
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    static auto real = next_definition<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    wait_at_gate(fd);
    return real(fd, bytes, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset) {
    static auto real = next_definition<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    wait_at_gate(fd);
    return real(fd, bytes, count, offset);
}
