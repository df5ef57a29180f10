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

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    size_t slash = path_.find_last_of('/');
    folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
    name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

OutputFile::~OutputFile() {
    abandon();
    if (folder_fd_ >= 0) ::close(folder_fd_);
}

bool OutputFile::failed(std::string& error) {
    error = path_ + ": " + std::strerror(errno);
    abandon();
    return false;
}

void OutputFile::abandon() {
    if (!temporary_.empty()) ::unlinkat(folder_fd_, temporary_.c_str(), 0);
    free_slot(slot_);
    temporary_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool OutputFile::open(std::string& error) {
    folder_fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) return failed(error);
    std::string prefix = name_ + ".part";
    remove_unheld_temporaries(folder_fd_, prefix);
    install_handlers();
    // No signal comes between the creation and the note of the name.
    sigset_t cleaned, before;
    sigemptyset(&cleaned);
    for (int signal_number : CLEANED_SIGNALS) sigaddset(&cleaned, signal_number);
    ::sigprocmask(SIG_BLOCK, &cleaned, &before);
    fd_ = create_held_temporary(folder_fd_, prefix, 0644, temporary_);
    if (fd_ >= 0) slot_ = take_slot(folder_ + "/" + temporary_);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd_ < 0) {
        temporary_.clear();
        return failed(error);
    }
    return true;
}

bool OutputFile::write(const void* data, size_t size, std::string& error) {
    auto bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t put = ::write(fd_, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return failed(error);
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
    // Renamed while it is still held, so that no other run removes it first.
    if (::renameat(folder_fd_, temporary_.c_str(), folder_fd_, name_.c_str()) != 0) return failed(error);
    free_slot(slot_);
    temporary_.clear();
    if (::close(fd_) != 0) {
        fd_ = -1;
        return failed(error);
    }
    fd_ = -1;
    return true;
}
