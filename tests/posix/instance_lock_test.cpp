// One game at a time on a folder of saves: a second game finds the lock
// held, a game that died leaves none behind, and a folder where no lock can
// be made does not stop the game.
#include "posix/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "posix/temp_folder.h"

namespace {

// What take_instance_lock gives in another process, as a second game would see it.
InstanceLock lock_in_another_process(const std::string& folder) {
    pid_t child = ::fork();
    if (child == 0) _exit(int(take_instance_lock(folder)));
    int status = 0;
    ::waitpid(child, &status, 0);
    return InstanceLock(WEXITSTATUS(status));
}

TEST(InstanceLock, ASecondGameFindsItHeldUntilTheFirstLetsItGo) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    ASSERT_EQ(take_instance_lock(folder.path()), InstanceLock::TAKEN);
    EXPECT_EQ(lock_in_another_process(folder.path()), InstanceLock::HELD_ELSEWHERE);
    release_instance_lock();
    EXPECT_EQ(lock_in_another_process(folder.path()), InstanceLock::TAKEN);
}

TEST(InstanceLock, AGameThatWasKilledLeavesNoLockBehind) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        char taken = take_instance_lock(folder.path()) == InstanceLock::TAKEN ? 1 : 0;
        (void)!::write(ready[1], &taken, 1);
        ::pause();
        _exit(0);
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 1);
    EXPECT_EQ(take_instance_lock(folder.path()), InstanceLock::HELD_ELSEWHERE);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(take_instance_lock(folder.path()), InstanceLock::TAKEN);
    release_instance_lock();
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(InstanceLock, NoLockWhereNoneCanBeMade) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(take_instance_lock(folder / "missing"), InstanceLock::UNAVAILABLE);
    ASSERT_EQ(::symlink("/nowhere", (folder / "molvo.lock").c_str()), 0);
    EXPECT_EQ(take_instance_lock(folder.path()), InstanceLock::UNAVAILABLE) << "a link is never followed";
}

}  // namespace
