#include "tools/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#include "posix/held_temporary.h"

namespace {

// The temporaries being written, for the signal handlers: a fixed table
// that a handler can read without taking a lock or allocating.
constexpr int SLOTS = 8;
struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};
Slot slots[SLOTS];

constexpr int CLEANED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void remove_temporaries_and_die(int signal_number) {
    for (Slot& slot : slots)
        if (slot.used.load()) ::unlink(slot.path);
    // SA_RESETHAND put the default action back: the signal, blocked while
    // this runs, ends the program as it would have.
    ::raise(signal_number);
}

// Installs the handlers once, for the signals that would end the program
// now (one that is ignored stays ignored).
void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signal_number : CLEANED_SIGNALS) {
        struct sigaction current {};
        if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = remove_temporaries_and_die;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_number, &action, nullptr);
    }
}

int take_slot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < SLOTS; ++i) {
        if (slots[i].used.load()) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].used.store(true);
        return i;
    }
    return -1;
}

void free_slot(int& slot) {
    if (slot >= 0) slots[slot].used.store(false);
    slot = -1;
}

}  // namespace

struct OutputFile::Pending {
    std::string path;
    std::string folder;     // where path is
    std::string name;       // its name there
    std::string temporary;  // name in folder, "" when none
    int folder_fd = -1;
    int fd = -1;
    int slot = -1;  // where the signal handlers find the temporary

    bool failed(std::string& error) {
        error = path + ": " + std::strerror(errno);
        abandon();
        return false;
    }

    void abandon() {
        if (!temporary.empty()) ::unlinkat(folder_fd, temporary.c_str(), 0);
        free_slot(slot);
        temporary.clear();
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

OutputFile::OutputFile(std::string path) : pending_(std::make_unique<Pending>()) {
    Pending& p = *pending_;
    p.path = std::move(path);
    size_t slash = p.path.find_last_of('/');
    p.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.path.substr(0, slash);
    p.name = slash == std::string::npos ? p.path : p.path.substr(slash + 1);
}

OutputFile::~OutputFile() {
    pending_->abandon();
    if (pending_->folder_fd >= 0) ::close(pending_->folder_fd);
}

bool OutputFile::open(std::string& error) {
    Pending& p = *pending_;
    p.folder_fd = ::open(p.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (p.folder_fd < 0) return p.failed(error);
    std::string prefix = p.name + ".part";
    remove_unheld_temporaries(p.folder_fd, prefix);
    install_handlers();
    // No signal comes between the creation and the note of the name.
    sigset_t cleaned, before;
    sigemptyset(&cleaned);
    for (int signal_number : CLEANED_SIGNALS) sigaddset(&cleaned, signal_number);
    ::sigprocmask(SIG_BLOCK, &cleaned, &before);
    p.fd = create_held_temporary(p.folder_fd, prefix, 0644, p.temporary);
    if (p.fd >= 0) p.slot = take_slot(p.folder + "/" + p.temporary);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (p.fd < 0) {
        p.temporary.clear();
        return p.failed(error);
    }
    return true;
}

bool OutputFile::write(const void* data, size_t size, std::string& error) {
    auto bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t put = ::write(pending_->fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return pending_->failed(error);
        bytes += put;
        size -= size_t(put);
    }
    return true;
}

bool OutputFile::write_zeros(uint64_t count, std::string& error) {
    static const std::vector<uint8_t> zeros(65536, 0);
    while (count > 0) {
        size_t piece = count < zeros.size() ? size_t(count) : zeros.size();
        if (!write(zeros.data(), piece, error)) return false;
        count -= piece;
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    Pending& p = *pending_;
    // Renamed while it is still held, so that no other run removes it first.
    if (::renameat(p.folder_fd, p.temporary.c_str(), p.folder_fd, p.name.c_str()) != 0) return p.failed(error);
    free_slot(p.slot);
    p.temporary.clear();
    if (::close(p.fd) != 0) {
        p.fd = -1;
        return p.failed(error);
    }
    p.fd = -1;
    return true;
}
