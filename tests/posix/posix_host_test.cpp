// The Linux file layer: game paths, plain files, the read-ahead stream
// handle on a real file and its reader thread, user files.
#include "posix/posix_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/stream_ring.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/test_host.h"

// A disk that takes its time: while flushes are held, fsync (this test
// program's own, in place of the C library's) waits.
std::atomic<bool> hold_flushes{false};
std::atomic<int> held_flushes{0};

extern "C" int fsync(int fd) {
    if (hold_flushes.load()) {
        ++held_flushes;
        while (hold_flushes.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return int(::syscall(SYS_fsync, fd));
}

namespace {

std::vector<uint8_t> numbered_bytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i ^ (i >> 9) ^ (i >> 17));
    return bytes;
}

class PosixHostTest : public ::testing::Test {
protected:
    TempFolder folder;
    void SetUp() override {
        test_host_reset();
        current_language = 0;
        posix_set_game_folder(folder.path().c_str());
        posix_stream_set_wait_limit(3000);
    }
    void TearDown() override {
        current_language = 0;
        posix_set_game_folder("");
        posix_stream_set_wait_limit(3000);
    }
};

TEST_F(PosixHostTest, GamePathsBecomeHostPaths) {
    char out[256];
    ASSERT_EQ(posix_host_path("IMG\\EN\\TITLE.BMP", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), folder / "IMG/EN/TITLE.BMP");
    ASSERT_EQ(posix_host_path("/abs/x\\y.bin", out, sizeof out), 1);
    EXPECT_STREQ(out, "/abs/x/y.bin");
    ASSERT_EQ(posix_host_path("\\GAME1.WAD", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), folder / "GAME1.WAD") << "never the root of the file system";
    posix_set_game_folder("");
    ASSERT_EQ(posix_host_path("SND\\MUS1.WAV", out, sizeof out), 1);
    EXPECT_STREQ(out, "SND/MUS1.WAV");
    EXPECT_EQ(posix_host_path("SND\\MUS1.WAV", out, 12), 0) << "12 bytes cannot hold 12 characters and a NUL";
    EXPECT_STREQ(out, "");
}

TEST_F(PosixHostTest, PlainFiles) {
    ASSERT_TRUE(make_folders(folder / "IMG/EN"));
    ASSERT_TRUE(write_file(folder / "IMG/EN/X.BMP", numbered_bytes(1000)));
    HostFile* file = host_file_open("IMG\\EN\\X.BMP");
    ASSERT_NE(file, nullptr);
    uint8_t buffer[2000];
    EXPECT_EQ(host_file_read(file, buffer, 10), 10);
    EXPECT_EQ(host_file_tell(file), 10);
    EXPECT_EQ(host_file_seek(file, 5, 1), 1);
    EXPECT_EQ(host_file_tell(file), 15);
    EXPECT_EQ(host_file_seek(file, 0, 2), 1);
    EXPECT_EQ(host_file_tell(file), 1000);
    EXPECT_EQ(host_file_seek(file, -1001, 1), 0) << "before the start";
    EXPECT_EQ(host_file_seek(file, 0, 7), 0) << "unknown whence";
    EXPECT_EQ(host_file_seek(file, 990, 0), 1);
    EXPECT_EQ(host_file_read(file, buffer, 2000), 10) << "a short read at the end returns what there was";
    EXPECT_EQ(buffer[9], numbered_bytes(1000)[999]);
    EXPECT_EQ(host_file_read(file, buffer, 1), 0);
    host_file_close(file);

    EXPECT_EQ(host_file_open("IMG\\NOPE.BMP"), nullptr);
    EXPECT_EQ(host_file_open("IMG"), nullptr) << "a folder is not a file";
    posix_set_game_folder("/nonexistent-folder");
    file = host_file_open((folder / "IMG/EN/X.BMP").c_str());
    EXPECT_NE(file, nullptr) << "an absolute path ignores the game folder";
    host_file_close(file);
}

TEST_F(PosixHostTest, StreamOpensAGamePathOrAnAbsolutePath) {
    ASSERT_TRUE(make_folders(folder / "src/EN"));
    ASSERT_TRUE(write_file(folder / "src/EN/GAME1.WAD", {'e', 'n'}));
    for (std::string path : {std::string("src\\EN\\GAME1.WAD"), folder / "src/EN/GAME1.WAD"}) {
        StreamHandle* stream = stream_open(path.c_str());
        ASSERT_NE(stream, nullptr) << path;
        EXPECT_EQ(stream_tell(stream), 0);
        char text[2];
        ASSERT_EQ(stream_read(stream, text, 2, 1), 1);
        EXPECT_EQ(std::string(text, 2), "en");
        stream_close(stream);
    }
    EXPECT_EQ(stream_open("src\\GAME1.WAD"), nullptr);
}

TEST_F(PosixHostTest, StreamReadsAWholeFileInPiecesAndAcrossRanges) {
    std::vector<uint8_t> bytes = numbered_bytes(3 * 1024 * 1024 + 333);
    ASSERT_TRUE(write_file(folder / "GAME1.WAD", bytes));
    StreamHandle* stream = stream_open("GAME1.WAD");
    ASSERT_NE(stream, nullptr);

    std::mt19937 random(7);
    std::vector<uint8_t> got(bytes.size());
    int32_t at = 0;
    while (at < int32_t(bytes.size())) {
        int32_t count = std::min<int32_t>(int32_t(random() % 100000) + 1, int32_t(bytes.size()) - at);
        ASSERT_EQ(stream_read(stream, got.data() + at, count, 1), 1) << "at " << at;
        at += count;
    }
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(stream_read(stream, got.data(), 1, 1), 0) << "past the end of the file";

    // A range as a video uses it: absolute seek to its start, relative skips,
    // then a loop back to the start.
    const int32_t start = 1200 * 2048, size = 300000;
    stream_set_range(stream, start, size);
    EXPECT_EQ(stream_seek(stream, start, 0), 0);
    ASSERT_EQ(stream_read(stream, got.data(), 100, 8), 8);
    EXPECT_EQ(std::memcmp(got.data(), &bytes[start], 800), 0);
    stream_seek(stream, 12, 1);
    EXPECT_EQ(stream_tell(stream), start + 812);
    ASSERT_EQ(stream_read(stream, got.data(), 4, 1), 1);
    EXPECT_EQ(std::memcmp(got.data(), &bytes[start + 812], 4), 0);
    stream_seek(stream, start, 0);
    ASSERT_EQ(stream_read(stream, got.data(), size, 1), 1);
    EXPECT_EQ(std::memcmp(got.data(), &bytes[start], size_t(size)), 0);
    EXPECT_EQ(stream_read(stream, got.data(), 1, 1), 0) << "past the end of the range";
    EXPECT_EQ(stream_read(stream, got.data(), STREAM_MAX_READ + 1, 1), 0) << "more than the ring can hold";
    EXPECT_EQ(stream_read(stream, got.data(), 0x10000, 0x10000), 0) << "a product beyond 32 bits";
    stream_close(stream);
}

// The end of a file that shrank under the game is not a stall: the read
// gives up at once, far within the wait limit for bytes that are slow.
TEST_F(PosixHostTest, TheEndOfAFileThatShrankEndsTheReadAtOnce) {
    std::vector<uint8_t> bytes = numbered_bytes(1024 * 1024);
    ASSERT_TRUE(write_file(folder / "GAME1.WAD", bytes));
    StreamHandle* stream = stream_open("GAME1.WAD");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(::truncate((folder / "GAME1.WAD").c_str(), 100000), 0);  // the file shrinks under the game
    posix_stream_set_wait_limit(60000);
    std::vector<uint8_t> got(200000);
    auto before = std::chrono::steady_clock::now();
    for (int read = 0; read < 3; ++read) EXPECT_EQ(stream_read(stream, got.data(), 200000, 1), 0);
    auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_LT(waited, std::chrono::seconds(20)) << "it waited for the limit";
    // What is there can still be read.
    stream_seek(stream, 1000, 0);
    ASSERT_EQ(stream_read(stream, got.data(), 5000, 1), 1);
    EXPECT_EQ(std::memcmp(got.data(), &bytes[1000], 5000), 0);
    stream_close(stream);
}

TEST_F(PosixHostTest, StreamClosesWhileAReadIsOutstanding) {
    ASSERT_TRUE(write_file(folder / "GAME1.WAD", numbered_bytes(2 * 1024 * 1024)));
    for (int i = 0; i < 20; ++i) {
        StreamHandle* stream = stream_open("GAME1.WAD");
        ASSERT_NE(stream, nullptr);
        stream_seek(stream, 1024 * 1024 + i * 4096, 0);
        stream_close(stream);
    }
}

TEST_F(PosixHostTest, UserFilesAreReplacedWhole) {
    std::string data = folder / "data";
    ASSERT_TRUE(make_folders(data));
    const char first[] = "first settings", second[] = "2nd";
    ASSERT_EQ(posix_write_user_file(data.c_str(), "GAME.CFG", first, sizeof first), 2);
    ASSERT_EQ(posix_write_user_file(data.c_str(), "GAME.CFG", second, sizeof second), 2);
    posix_user_files_flush();
    EXPECT_EQ(read_file(data + "/GAME.CFG"), std::vector<uint8_t>(second, second + sizeof second));
    EXPECT_FALSE(file_exists(data + "/GAME.CFG.tmp"));

    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(posix_read_user_file(data.c_str(), "GAME.CFG", buffer, sizeof buffer), int32_t(sizeof second));
    EXPECT_STREQ(buffer, "2nd");
    EXPECT_EQ(buffer[4], 'x') << "only the bytes of the file are written";
    EXPECT_EQ(posix_read_user_file(data.c_str(), "GAME.SAV", buffer, sizeof buffer), -1);
    EXPECT_EQ(posix_write_user_file((folder / "absent").c_str(), "GAME.SAV", first, sizeof first), 0);
    EXPECT_FALSE(file_exists(folder / "absent"));
}

// A write that fails says why as far as the system tells: no folder (or a
// file where the folder should be), or no reason known (GAME.SAV a folder).
TEST_F(PosixHostTest, AFailedWriteTellsItsReason) {
    const std::string data = folder / "data", plain_file = folder / "file";
    ASSERT_TRUE(make_folders(data + "/GAME.SAV"));
    ASSERT_TRUE(write_file(plain_file, {1}));
    EXPECT_EQ(posix_write_user_file((folder / "absent").c_str(), "GAME.CFG", "cfg", 3), 0);
    EXPECT_EQ(posix_user_file_failure((folder / "absent").c_str(), "GAME.CFG"), USER_FILE_NO_FOLDER);
    EXPECT_EQ(posix_write_user_file(plain_file.c_str(), "GAME.CFG", "cfg", 3), 0);
    EXPECT_EQ(posix_user_file_failure(plain_file.c_str(), "GAME.CFG"), USER_FILE_NO_FOLDER);
    ASSERT_EQ(posix_write_user_file(data.c_str(), "GAME.SAV", "save", 4), 2);
    posix_user_files_flush();
    ASSERT_EQ(posix_user_file_written(data.c_str(), "GAME.SAV"), -1);
    EXPECT_EQ(posix_user_file_failure(data.c_str(), "GAME.SAV"), USER_FILE_FAILED);
}

// Runs open_something on another thread; if it has not returned within a
// few seconds it is blocked on the FIFO at fifo_path, which a writer then
// opens so that the thread can finish and the test can fail.
template <typename Open>
bool returns_without_waiting(const std::string& fifo_path, Open open_something) {
    auto result = std::async(std::launch::async, open_something);
    if (result.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
    int unblock = ::open(fifo_path.c_str(), O_WRONLY | O_NONBLOCK);
    result.wait();
    if (unblock >= 0) ::close(unblock);
    return false;
}

TEST_F(PosixHostTest, FifosAreRefusedWithoutBlocking) {
    std::string data = folder / "data";
    ASSERT_TRUE(make_folders(data));
    ASSERT_TRUE(make_folders(folder / "SND"));
    for (const std::string& path : {data + "/GAME.CFG", data + "/GAME.SAV.tmp", folder / "SND/MUS1.WAV",
                                    folder / "GAME1.WAD"})
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
    char buffer[32];
    EXPECT_TRUE(returns_without_waiting(data + "/GAME.CFG", [&] {
        EXPECT_EQ(posix_read_user_file(data.c_str(), "GAME.CFG", buffer, sizeof buffer), -1);
    })) << "GAME.CFG";
    EXPECT_TRUE(returns_without_waiting(folder / "SND/MUS1.WAV", [&] {
        EXPECT_EQ(host_file_open("SND\\MUS1.WAV"), nullptr);
    })) << "a loose sound";
    EXPECT_TRUE(returns_without_waiting(folder / "GAME1.WAD", [&] {
        EXPECT_EQ(stream_open("GAME1.WAD"), nullptr);
    })) << "the archive's stream";
    // A FIFO where an older build put its temporary file is a stale
    // temporary: it is removed, never opened.
    EXPECT_TRUE(returns_without_waiting(data + "/GAME.SAV.tmp", [&] {
        EXPECT_EQ(posix_write_user_file(data.c_str(), "GAME.SAV", "save", 4), 2);
        posix_user_files_flush();
    })) << "the save";
    EXPECT_EQ(read_file(data + "/GAME.SAV"), (std::vector<uint8_t>{'s', 'a', 'v', 'e'}));
    EXPECT_FALSE(file_exists(data + "/GAME.SAV.tmp"));
}

// Names of every entry in a folder.
std::vector<std::string> folder_entries(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(PosixHostTest, SavesNeverWriteThroughALinkAndLeaveNoTemporaries) {
    std::string data = folder / "data";
    ASSERT_TRUE(make_folders(data));
    const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
    ASSERT_TRUE(write_file(folder / "precious", precious));
    // Links where temporaries of a killed write would be, old and new style,
    // and GAME.CFG itself a link.
    for (const char* name : {"GAME.SAV.tmp", "GAME.SAV.tmp-AbC123", "GAME.CFG"})
        ASSERT_EQ(::symlink((folder / "precious").c_str(), (data + "/" + name).c_str()), 0) << name;
    ASSERT_TRUE(write_file(data + "/GAME.SAV.tmp-zzzzzz", {1, 2, 3}));  // a torn temporary
    ASSERT_TRUE(write_file(data + "/GAME.SAVE", {9}));                  // no temporary of ours

    ASSERT_EQ(posix_write_user_file(data.c_str(), "GAME.SAV", "new save", 8), 2);
    ASSERT_EQ(posix_write_user_file(data.c_str(), "GAME.CFG", "cfg", 3), 2);
    posix_user_files_flush();
    EXPECT_EQ(read_file(folder / "precious"), precious) << "no link is followed";
    EXPECT_EQ(folder_entries(data), (std::vector<std::string>{"GAME.CFG", "GAME.SAV", "GAME.SAVE"}));
    struct stat info;
    ASSERT_EQ(::lstat((data + "/GAME.CFG").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link named GAME.CFG is replaced by the file";
    EXPECT_EQ(read_file(data + "/GAME.SAV"), (std::vector<uint8_t>{'n', 'e', 'w', ' ', 's', 'a', 'v', 'e'}));
}

// How a write behind the game went is told once: a failure (GAME.SAV a
// folder, which no file can replace), then a write that reached the disk.
TEST_F(PosixHostTest, HowAWriteBehindTheGameWentIsToldOnce) {
    std::string data = folder / "data";
    ASSERT_TRUE(make_folders(data + "/GAME.SAV"));
    EXPECT_EQ(posix_user_file_written(data.c_str(), "GAME.SAV"), 0) << "nothing written yet";
    ASSERT_EQ(posix_write_user_file(data.c_str(), "GAME.SAV", "save", 4), 2);
    posix_user_files_flush();
    EXPECT_EQ(posix_user_file_written(data.c_str(), "GAME.SAV"), -1);
    EXPECT_EQ(posix_user_file_written(data.c_str(), "GAME.SAV"), 0);
    EXPECT_EQ(folder_entries(data), std::vector<std::string>{"GAME.SAV"}) << "no temporary is left";
    ASSERT_EQ(::rmdir((data + "/GAME.SAV").c_str()), 0);
    ASSERT_EQ(posix_write_user_file(data.c_str(), "GAME.SAV", "save", 4), 2);
    posix_user_files_flush();
    EXPECT_EQ(posix_user_file_written(data.c_str(), "GAME.SAV"), 1);
    EXPECT_EQ(posix_user_file_written(data.c_str(), "GAME.CFG"), 0) << "each file for itself";
}

// Another game writing into the same folder holds its temporary: it is
// never taken for the leftover of a killed write. One that nobody holds is.
TEST_F(PosixHostTest, AnotherGamesLiveTemporaryIsNeverRemoved) {
    std::string data = folder / "data";
    ASSERT_TRUE(make_folders(data));
    ASSERT_TRUE(write_file(data + "/GAME.SAV.tmp-Live01", {1}));
    ASSERT_TRUE(write_file(data + "/GAME.SAV.tmp-Dead01", {2}));
    int held = ::open((data + "/GAME.SAV.tmp-Live01").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_EQ(posix_write_user_file(data.c_str(), "GAME.SAV", "save", 4), 2);
    posix_user_files_flush();
    EXPECT_EQ(posix_user_file_written(data.c_str(), "GAME.SAV"), 1);
    EXPECT_EQ(folder_entries(data), (std::vector<std::string>{"GAME.SAV", "GAME.SAV.tmp-Live01"}));
    ::close(held);
}

TEST_F(PosixHostTest, AWriteReadsBackAtOnceAndTheLastOneStays) {
    std::string data = folder / "data";
    ASSERT_TRUE(make_folders(data));
    // Each save read back at once (F5 then F9) gives that save, never an
    // older or a torn one, while the writes run behind.
    std::vector<uint8_t> save(288);
    for (int round = 0; round < 40; ++round) {
        std::fill(save.begin(), save.end(), uint8_t(round));
        ASSERT_EQ(posix_write_user_file(data.c_str(), "GAME.SAV", save.data(), int32_t(save.size())), 2);
        if (round % 4 == 3) {
            std::vector<uint8_t> back(288, 0xEE);
            ASSERT_EQ(posix_read_user_file(data.c_str(), "GAME.SAV", back.data(), int32_t(back.size())), 288);
            ASSERT_EQ(back, save) << "round " << round;
        }
    }
    posix_user_files_flush();
    EXPECT_EQ(read_file(data + "/GAME.SAV"), save);
    EXPECT_EQ(folder_entries(data), std::vector<std::string>{"GAME.SAV"});
}

TEST_F(PosixHostTest, ASaveDoesNotWaitForTheDiskAndTheLastOfSeveralStays) {
    std::string data = folder / "data";
    ASSERT_TRUE(make_folders(data));
    const std::vector<uint8_t> first(288, 1), second(288, 2), third(288, 3);
    auto save = [&](const std::vector<uint8_t>& bytes) {
        return std::async(std::launch::async, [&data, &bytes] {
            return posix_write_user_file(data.c_str(), "GAME.SAV", bytes.data(), int32_t(bytes.size()));
        });
    };
    auto returned_at_once = [](std::future<int>& write) {
        return write.wait_for(std::chrono::seconds(5)) == std::future_status::ready && write.get() == 2;
    };
    hold_flushes = true;
    held_flushes = 0;
    // F5 while the disk is slow: the game goes on at once.
    auto write = save(first);
    bool went_on = returned_at_once(write);
    for (int waited = 0; went_on && held_flushes == 0 && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Two more F5 while the first is being written: they wait behind it.
    auto again = save(second);
    went_on = went_on && returned_at_once(again);
    auto last = save(third);
    went_on = went_on && returned_at_once(last);
    EXPECT_FALSE(file_exists(data + "/GAME.SAV")) << "a save shows before its flush";
    hold_flushes = false;
    ASSERT_TRUE(went_on) << "a save waited for the disk";
    posix_user_files_flush();
    EXPECT_EQ(read_file(data + "/GAME.SAV"), third);
    EXPECT_EQ(folder_entries(data), std::vector<std::string>{"GAME.SAV"});
}

TEST_F(PosixHostTest, UserFileNamesAreOneFileInTheFolder) {
    std::string data = folder / "data";
    ASSERT_TRUE(make_folders(data + "/sub"));
    for (const char* name : {"", "..", "sub/GAME.SAV", "../GAME.SAV"}) {
        EXPECT_EQ(posix_write_user_file(data.c_str(), name, "x", 1), 0) << name;
        char byte;
        EXPECT_EQ(posix_read_user_file(data.c_str(), name, &byte, 1), -1) << name;
    }
    posix_user_files_flush();
    EXPECT_EQ(folder_entries(data), std::vector<std::string>{"sub"});
    EXPECT_FALSE(file_exists(folder / "GAME.SAV"));
}

}  // namespace
