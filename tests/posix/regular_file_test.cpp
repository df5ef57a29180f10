// Opening only regular files, in any access mode, without waiting on the others.
#include "posix/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include "posix/temp_folder.h"

namespace {

TEST(RegularFileTest, ARegularFileOpensWithTheAccessAskedForAndBlocking) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    std::string path = folder / "GAME.CFG";
    std::ofstream(path) << "settings";
    for (int access : {O_RDONLY, O_WRONLY, O_RDWR}) {
        SCOPED_TRACE(access);
        int fd = open_regular_file(path.c_str(), access);
        ASSERT_GE(fd, 0);
        int flags = ::fcntl(fd, F_GETFL);
        EXPECT_EQ(flags & O_ACCMODE, access);
        EXPECT_EQ(flags & O_NONBLOCK, 0) << "reads and writes of a file wait as usual";
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "no program the host starts inherits it";
        ::close(fd);
    }
}

// Runs the open on another thread; one that has not returned within a few
// seconds waits on the FIFO, whose other end is then opened so that the
// thread ends and the test fails.
int open_without_waiting(const std::string& path, int access, bool& waited) {
    auto result = std::async(std::launch::async, [&] { return open_regular_file(path.c_str(), access); });
    waited = result.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
    if (waited) {
        int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        result.wait();
        if (reader >= 0) ::close(reader);
        if (writer >= 0) ::close(writer);
    }
    int fd = result.get();
    if (fd >= 0) ::close(fd);
    return fd;
}

TEST(RegularFileTest, AnythingElseIsRefusedAtOnce) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    std::string fifo = folder / "GAME.SAV";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string path;
        const char* what;
    } cases[] = {
        {fifo, "a FIFO"},
        {folder.path(), "a folder"},
        {"/dev/null", "a device"},
        {folder / "ABSENT.DAT", "a missing file"},
    };
    for (const Case& c : cases)
        for (int access : {O_RDONLY, O_WRONLY, O_RDWR}) {
            SCOPED_TRACE(std::string(c.what) + ", access " + std::to_string(access));
            bool waited = false;
            EXPECT_EQ(open_without_waiting(c.path, access, waited), -1);
            EXPECT_FALSE(waited);
        }
    EXPECT_EQ(open_regular_file(nullptr, O_RDONLY), -1);
}

}  // namespace
