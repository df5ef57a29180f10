// The Linux file layer: game paths, plain files, the read-ahead stream
// handle on a real file and its reader thread, user files.
#include "posix/posix_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/stream_ring.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/test_host.h"

namespace {

// Byte i is the low eight bits of i ^ (i >> 9) ^ (i >> 17), so the pattern changes from one
// 512-byte block to the next: byte 0 is 0, byte 512 is 1 and byte 2048 is 4. A plain counter would
// look the same at each multiple of 256 and would hide a read that came from the wrong block.
std::vector<uint8_t> numbered_bytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i ^ (i >> 9) ^ (i >> 17));
    return bytes;
}

// The game folder, the language and the wait limit are global to the process, so SetUp gives them
// known values and TearDown puts them back for whatever test runs next. The tests here change all
// three along the way.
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

// A relative game path gets the game folder in front and its backslashes turned into slashes. A
// path that begins with a slash or a backslash counts as absolute, so only its separators change.
TEST_F(PosixHostTest, GamePathsBecomeHostPaths) {
    char out[256];
    ASSERT_EQ(posix_host_path("IMG\\EN\\TITLE.BMP", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), folder / "IMG/EN/TITLE.BMP");
    ASSERT_EQ(posix_host_path("/abs/x\\y.bin", out, sizeof out), 1);
    EXPECT_STREQ(out, "/abs/x/y.bin");
    ASSERT_EQ(posix_host_path("\\GAME1.WAD", out, sizeof out), 1);
    EXPECT_STREQ(out, "/GAME1.WAD");
    // With an empty game folder the path stays relative and gains no leading slash, which would
    // make it absolute.
    posix_set_game_folder("");
    ASSERT_EQ(posix_host_path("SND\\MUS1.WAV", out, sizeof out), 1);
    EXPECT_STREQ(out, "SND/MUS1.WAV");
    EXPECT_EQ(posix_host_path("SND\\MUS1.WAV", out, 12), 0) << "12 bytes cannot hold 12 characters and a NUL";
    // A path that does not fit leaves an empty string behind, not a shortened name that could open
    // another file.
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
    // The last argument is the whence value: 0 counts from the start, 1 from the current position
    // and 2 from the end. From 10, a step of 5 lands on 15.
    EXPECT_EQ(host_file_seek(file, 5, 1), 1);
    EXPECT_EQ(host_file_tell(file), 15);
    EXPECT_EQ(host_file_seek(file, 0, 2), 1);
    EXPECT_EQ(host_file_tell(file), 1000);
    // The position is 1000 here, so the step would end at -1.
    EXPECT_EQ(host_file_seek(file, -1001, 1), 0) << "before the start";
    EXPECT_EQ(host_file_seek(file, 0, 7), 0) << "unknown whence";
    EXPECT_EQ(host_file_seek(file, 990, 0), 1);
    EXPECT_EQ(host_file_read(file, buffer, 2000), 10) << "a short read at the end returns what there was";
    // The read began at 990, so the tenth byte it gave is the last of the file, number 999.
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

// Language 1 finds the file in the EN folder and language 0 the one beside that folder. The two
// files hold different letters, so the bytes read tell which was opened.
TEST_F(PosixHostTest, StreamFollowsTheEnglishRule) {
    ASSERT_TRUE(make_folders(folder / "src/EN"));
    ASSERT_TRUE(write_file(folder / "src/EN/GAME1.WAD", {'e', 'n'}));
    ASSERT_TRUE(write_file(folder / "src/GAME1.WAD", {'r', 'u'}));
    std::string source = folder / "src";
    for (int language : {0, 1}) {
        current_language = language;
        StreamHandle* stream = stream_open(source.c_str(), "GAME1", "WAD");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream_tell(stream), 0);
        char text[2];
        ASSERT_EQ(stream_read(stream, text, 2, 1), 1);
        EXPECT_EQ(std::string(text, 2), language ? "en" : "ru");
        stream_close(stream);
    }
    EXPECT_EQ(stream_open(source.c_str(), "GAME2", "WAD"), nullptr);
}

// The odd 333 bytes leave a partial block at the end of the file. The pieces run from 1 to 100000
// bytes with a fixed seed, so a failure comes back the same way on the next run.
TEST_F(PosixHostTest, StreamReadsAWholeFileInPiecesAndAcrossRanges) {
    std::vector<uint8_t> bytes = numbered_bytes(3 * 1024 * 1024 + 333);
    ASSERT_TRUE(write_file(folder / "GAME1.WAD", bytes));
    StreamHandle* stream = stream_open(nullptr, "GAME1", "WAD");
    ASSERT_NE(stream, nullptr);

    std::mt19937 random(7);
    std::vector<uint8_t> got(bytes.size());
    int32_t at = 0;
    while (at < int32_t(bytes.size())) {
        // The minimum cuts the last piece to what is left, because a read that goes past the end
        // gives 0.
        int32_t count = std::min<int32_t>(int32_t(random() % 100000) + 1, int32_t(bytes.size()) - at);
        ASSERT_EQ(stream_read(stream, got.data() + at, count, 1), 1) << "at " << at;
        at += count;
    }
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(stream_read(stream, got.data(), 1, 1), 0) << "past the end of the file";

    // A range as a video uses it: absolute seek to its start, relative skips,
    // then a loop back to the start.
    const int32_t start = 1200 * 2048, size = 300000;
    // The range covers bytes 2457600 to 2757599 of a file of 3146061 bytes. Data follows it on
    // disk, so the later read that gives 0 at its end is stopped by the range and not by the end
    // of the file.
    stream_set_range(stream, start, size);
    // A stream seek gives 0 on success, unlike host_file_seek, which gives 1.
    EXPECT_EQ(stream_seek(stream, start, 0), 0);
    ASSERT_EQ(stream_read(stream, got.data(), 100, 8), 8);
    EXPECT_EQ(std::memcmp(got.data(), &bytes[start], 800), 0);
    stream_seek(stream, 12, 1);
    // Eight items of 100 bytes and a skip of 12 make 812 bytes past the start.
    EXPECT_EQ(stream_tell(stream), start + 812);
    ASSERT_EQ(stream_read(stream, got.data(), 4, 1), 1);
    EXPECT_EQ(std::memcmp(got.data(), &bytes[start + 812], 4), 0);
    stream_seek(stream, start, 0);
    ASSERT_EQ(stream_read(stream, got.data(), size, 1), 1);
    EXPECT_EQ(std::memcmp(got.data(), &bytes[start], size_t(size)), 0);
    EXPECT_EQ(stream_read(stream, got.data(), 1, 1), 0) << "past the end of the range";
    EXPECT_EQ(stream_read(stream, got.data(), STREAM_MAX_READ + 1, 1), 0) << "more than the ring can hold";
    // The product is 2 to the 32nd, which becomes 0 in 32 bits and would pass for a request of no
    // bytes.
    EXPECT_EQ(stream_read(stream, got.data(), 0x10000, 0x10000), 0) << "a product beyond 32 bits";
    stream_close(stream);
}

TEST_F(PosixHostTest, BytesThatNeverArriveEndTheReadWithinTheLimit) {
    std::vector<uint8_t> bytes = numbered_bytes(1024 * 1024);
    ASSERT_TRUE(write_file(folder / "GAME1.WAD", bytes));
    StreamHandle* stream = stream_open(nullptr, "GAME1", "WAD");
    ASSERT_NE(stream, nullptr);
    // The stream was opened while the file still had its full 1048576 bytes, so a read of 200000
    // looks possible to it although half of that is gone.
    ASSERT_EQ(::truncate((folder / "GAME1.WAD").c_str(), 100000), 0);  // the file shrinks under the game
    posix_stream_set_wait_limit(200);
    std::vector<uint8_t> got(200000);
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(stream_read(stream, got.data(), 200000, 1), 0);
    auto waited = std::chrono::steady_clock::now() - before;
    // The bound is far above the limit of 200 set for this read, so a slow machine does not fail
    // the test while an endless wait does.
    EXPECT_LT(waited, std::chrono::seconds(3));
    // What is there can still be read.
    stream_seek(stream, 1000, 0);
    ASSERT_EQ(stream_read(stream, got.data(), 5000, 1), 1);
    EXPECT_EQ(std::memcmp(got.data(), &bytes[1000], 5000), 0);
    stream_close(stream);
}

// A seek into the middle of the file sets the reader to work and the close follows at once, from a
// different position in each of the 20 rounds. There is nothing to compare: the test passes when
// every close returns without a crash or a hang.
TEST_F(PosixHostTest, StreamClosesWhileAReadIsOutstanding) {
    ASSERT_TRUE(write_file(folder / "GAME1.WAD", numbered_bytes(2 * 1024 * 1024)));
    for (int i = 0; i < 20; ++i) {
        StreamHandle* stream = stream_open(nullptr, "GAME1", "WAD");
        ASSERT_NE(stream, nullptr);
        stream_seek(stream, 1024 * 1024 + i * 4096, 0);
        stream_close(stream);
    }
}

TEST_F(PosixHostTest, UserFilesAreReplacedWhole) {
    std::string data = folder / "data";
    ASSERT_TRUE(make_folders(data));
    // The second text is shorter, 4 bytes with its NUL against 15, so any rest of the first would
    // show in the comparison.
    const char first[] = "first settings", second[] = "2nd";
    ASSERT_EQ(posix_write_user_file(data.c_str(), "GAME.CFG", first, sizeof first), 1);
    ASSERT_EQ(posix_write_user_file(data.c_str(), "GAME.CFG", second, sizeof second), 1);
    EXPECT_EQ(read_file(data + "/GAME.CFG"), std::vector<uint8_t>(second, second + sizeof second));
    // The temporary name beside the file must be gone once the write is done.
    EXPECT_FALSE(file_exists(data + "/GAME.CFG.tmp"));

    char buffer[32];
    // The filling makes a write past the four bytes of the file visible at buffer[4].
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(posix_read_user_file(data.c_str(), "GAME.CFG", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "2nd");
    EXPECT_EQ(buffer[4], 'x') << "only the bytes of the file are written";
    EXPECT_EQ(posix_read_user_file(data.c_str(), "GAME.SAV", buffer, sizeof buffer), 0);
    // Writing does not create a missing folder: the call gives 0 and leaves nothing on disk.
    EXPECT_EQ(posix_write_user_file((folder / "absent").c_str(), "GAME.SAV", first, sizeof first), 0);
    EXPECT_FALSE(file_exists(folder / "absent"));
}

}  // namespace
