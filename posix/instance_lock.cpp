/*
 * Holds a flock through the descriptor in lock_file, which both functions share: taking stores it,
 * and closing it gives the lock up.
 */
#include "posix/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

int lock_file = -1;

}  // namespace

InstanceLock take_instance_lock(const std::string& folder) {
    // A second open of the same file conflicts even within one process, so keeping the old lock
    // would yield HELD_ELSEWHERE.
    release_instance_lock();
    int file = ::open((folder + "/molvo.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (file < 0) return InstanceLock::UNAVAILABLE;
    int result;
    while ((result = ::flock(file, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        bool elsewhere = errno == EWOULDBLOCK;
        ::close(file);
        return elsewhere ? InstanceLock::HELD_ELSEWHERE : InstanceLock::UNAVAILABLE;
    }
    lock_file = file;
    return InstanceLock::TAKEN;
}

void release_instance_lock() {
    if (lock_file >= 0) ::close(lock_file);
    lock_file = -1;
}
