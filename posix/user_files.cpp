// Per-user files (GAME.CFG, GAME.SAV) on Linux: read at once, written on a
// background thread so that a save never holds up a frame.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "posix/held_temporary.h"
#include "posix/posix_host.h"
#include "posix/regular_file.h"

namespace {

// Temporary files are "<name>.tmp-XXXXXX", held by their writer until the
// rename; "<name>.tmp" is the fixed name older builds used.
constexpr const char* TEMPORARY_MARK = ".tmp";

std::string folder_or_current(const char* folder) { return folder && *folder ? folder : "."; }

std::string user_path(const std::string& folder, const char* name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A user file name is one plain file name in the folder.
bool usable_name(const char* name) {
    return name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Why a write failed, from the errno of the call that failed.
int32_t failure_of(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return USER_FILE_NO_FOLDER;
    case ENOSPC:
    case EDQUOT: return USER_FILE_DISK_FULL;
    case EROFS: return USER_FILE_READ_ONLY;
    case EACCES:
    case EPERM: return USER_FILE_NOT_ALLOWED;
    default: return USER_FILE_FAILED;
    }
}

// What can be known at once of a write: the folder is there and can take
// new files (USER_FILE_FAILED), or why not. A failure later (a full disk)
// leaves the old file in place.
bool writable_folder(const std::string& path, int32_t& failure) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        failure = failure_of(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        failure = USER_FILE_NO_FOLDER;
        return false;
    }
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
        failure = failure_of(errno);
        return false;
    }
    return true;
}

bool write_all(int fd, const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t put = ::write(fd, bytes + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += size_t(put);
    }
    return true;
}

// What killed writes of name left in the folder, unless another process
// is writing it now: the temporaries, and the fixed name older builds used.
void remove_stale_temporaries(int folder_fd, const std::string& name) {
    remove_unheld_temporaries(folder_fd, name + TEMPORARY_MARK + "-");
    remove_if_unheld(folder_fd, (name + TEMPORARY_MARK).c_str());
}

// Replaces folder/name with bytes: a new temporary file, flushed, renamed
// over the target, and the folder flushed so that the rename stays. On a
// failure, failure says why.
bool replace_file(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes,
                  int32_t& failure) {
    int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) {
        failure = failure_of(errno);
        return false;
    }
    remove_stale_temporaries(folder_fd, name);
    std::string temporary;
    int fd = create_held_temporary(folder_fd, name + TEMPORARY_MARK + "-", 0644, temporary);
    bool ok = fd >= 0;
    if (ok) {
        // Renamed before it is closed: until then it is held, and no other
        // process takes it for the leftover of a killed write.
        ok = write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0 &&
             ::renameat(folder_fd, temporary.c_str(), folder_fd, name.c_str()) == 0;
        if (!ok) {
            failure = failure_of(errno);
            ::unlinkat(folder_fd, temporary.c_str(), 0);
        }
        ::close(fd);  // after fsync nothing is left for it to report
        if (ok) ::fsync(folder_fd);
    } else {
        failure = failure_of(errno);
    }
    ::close(folder_fd);
    return ok;
}

struct UserFileJob {
    std::string folder;
    std::string name;
    std::vector<uint8_t> bytes;
    std::string path() const { return user_path(folder, name.c_str()); }
};

// One writer thread takes the jobs in order. Nothing is kept between runs.
struct UserFileWriter {
    std::mutex mutex;
    std::condition_variable wake;      // to the writer: a job or stop
    std::condition_variable finished;  // to waiters: a job is done
    std::deque<UserFileJob> queue;
    std::string writing;  // path of the job being written, "" none
    // Per path, how the last write that finished went (1 on disk, -1
    // failed), until the game asks.
    std::map<std::string, int> outcomes;
    // Per path, why the latest write that failed failed (immediate or behind).
    std::map<std::string, int32_t> failures;
    std::thread thread;
    bool stopped = false;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopped || !queue.empty(); });
            if (queue.empty()) break;  // stopped with nothing left
            UserFileJob job = std::move(queue.front());
            queue.pop_front();
            writing = job.path();
            lock.unlock();
            int32_t failure = USER_FILE_FAILED;
            bool written = replace_file(job.folder, job.name, job.bytes, failure);
            lock.lock();
            outcomes[writing] = written ? 1 : -1;
            if (!written) failures[writing] = failure;
            writing.clear();
            finished.notify_all();
        }
    }

    bool pending(const std::string& path) const {
        if (writing == path) return true;
        for (const UserFileJob& job : queue)
            if (job.path() == path) return true;
        return false;
    }

    // false when the writer has stopped (at exit): the caller writes itself.
    bool hand_over(UserFileJob job) {
        std::lock_guard lock(mutex);
        if (stopped) return false;
        std::string path = job.path();
        for (UserFileJob& waiting : queue)
            if (waiting.path() == path) {
                waiting.bytes = std::move(job.bytes);
                return true;
            }
        queue.push_back(std::move(job));
        if (!thread.joinable()) thread = std::thread([this] { run(); });
        wake.notify_one();
        return true;
    }

    void wait_for(const std::string& path) {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return !pending(path); });
    }

    int take_outcome(const std::string& path) {
        std::lock_guard lock(mutex);
        auto found = outcomes.find(path);
        if (found == outcomes.end()) return 0;
        int outcome = found->second;
        outcomes.erase(found);
        return outcome;
    }

    void note_failure(const std::string& path, int32_t failure) {
        std::lock_guard lock(mutex);
        failures[path] = failure;
    }

    int32_t failure(const std::string& path) {
        std::lock_guard lock(mutex);
        auto found = failures.find(path);
        return found == failures.end() ? USER_FILE_FAILED : found->second;
    }

    void wait_for_all() {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return queue.empty() && writing.empty(); });
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            stopped = true;
            wake.notify_all();
        }
        if (thread.joinable()) thread.join();
    }
};

void stop_writer_at_exit();

// Made on first use and never destroyed, so that writes handed over by
// other exit handlers still find it; exit finishes the writes first.
UserFileWriter& writer() {
    static UserFileWriter* instance = [] {
        auto* made = new UserFileWriter;
        std::atexit(stop_writer_at_exit);
        return made;
    }();
    return *instance;
}

void stop_writer_at_exit() { writer().stop(); }

}  // namespace

int32_t posix_read_user_file(const char* folder, const char* name, void* buffer, int32_t size) {
    if (!usable_name(name) || size < 0 || (size > 0 && !buffer)) return -1;
    std::string path = user_path(folder_or_current(folder), name);
    writer().wait_for(path);
    int fd = open_regular_file(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    int32_t done = 0;
    while (done < size) {
        ssize_t got = ::read(fd, static_cast<uint8_t*>(buffer) + done, size_t(size - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += int32_t(got);
    }
    ::close(fd);
    return done;
}

int posix_write_user_file(const char* folder, const char* name, const void* buffer, int32_t size) {
    if (!usable_name(name) || size < 0 || (size > 0 && !buffer)) return 0;
    UserFileJob job{folder_or_current(folder), name, {}};
    int32_t failure = USER_FILE_FAILED;
    if (!writable_folder(job.folder, failure)) {
        writer().note_failure(job.path(), failure);
        return 0;
    }
    auto bytes = static_cast<const uint8_t*>(buffer);
    job.bytes.assign(bytes, bytes + size);
    if (writer().hand_over(job)) return 2;
    if (replace_file(job.folder, job.name, job.bytes, failure)) return 1;
    writer().note_failure(job.path(), failure);
    return 0;
}

int posix_user_file_written(const char* folder, const char* name) {
    if (!usable_name(name)) return 0;
    return writer().take_outcome(user_path(folder_or_current(folder), name));
}

int32_t posix_user_file_failure(const char* folder, const char* name) {
    if (!usable_name(name)) return USER_FILE_FAILED;
    return writer().failure(user_path(folder_or_current(folder), name));
}

void posix_user_files_flush() { writer().wait_for_all(); }
