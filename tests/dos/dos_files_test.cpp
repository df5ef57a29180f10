// Plain files and the stream handle through the DOS file services.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "core/archive.h"
#include "core/host.h"
#include "dos/dos_host.h"
#include "pcsim/pcsim.h"
#include "tests/dos/dos_machine.h"
#include "tests/support/fixtures_archive.h"

namespace {

// Checks opening, seeking, reading and closing through the plain-file calls and the stream calls,
// then the archive and language lookups that depend on GAME.INF. Before each test the fixture
// fills a folder with two clips of the same name at different depths and starts a machine
// configured with that folder. Tests add whatever else they need to the folder first, then use the
// game's own backslash paths. Offsets are checked through the data: a known byte pattern shows
// where a read really began.
class DosFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> bytes(5000);
        // Each byte is its offset times 3, modulo 256, so a single byte read back reveals a wrong
        // position: offset 60 holds 180.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 3);
        make_folders(folder / "FMV/EN");
        write_file(folder / "FMV/CLIP.AVI", bytes);
        write_file(folder / "FMV/EN/CLIP.AVI", {9, 9, 9});
        fresh_machine(test_config(folder.path()));
    }
    TempFolder folder;
};

TEST_F(DosFilesTest, PlainFilesSeekTellAndRead) {
    HostFile* file = host_file_open("FMV\\CLIP.AVI");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(host_file_seek(file, 0, 2));
    EXPECT_EQ(host_file_tell(file), 5000);
    EXPECT_TRUE(host_file_seek(file, 100, 0));
    // Relative to the current position: 100 - 40 = 60, which the byte read below confirms.
    EXPECT_TRUE(host_file_seek(file, -40, 1));
    uint8_t bytes[4];
    EXPECT_EQ(host_file_read(file, bytes, 4), 4);
    EXPECT_EQ(bytes[0], uint8_t(60 * 3));
    EXPECT_FALSE(host_file_seek(file, -1, 0));
    host_file_close(file);
    EXPECT_EQ(host_file_open("FMV\\NONE.AVI"), nullptr);
}

TEST_F(DosFilesTest, AFifoIsRefusedWithoutWaitingForAWriter) {
    std::string fifo = folder / "GAME.CFG";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Runs on a second thread because opening a FIFO for reading normally blocks until a writer
    // appears, which would hang the whole test run.
    auto opened = std::async(std::launch::async, [] {
        char byte;
        return host_file_open("GAME.CFG") == nullptr && read_user_file("GAME.CFG", &byte, 1) == -1;
    });
    if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // O_NONBLOCK makes this open fail instead of blocking when no reader is waiting. The
        // descriptor stays open until the other thread has finished.
        int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the blocked open return
        opened.wait();
        if (writer >= 0) ::close(writer);
        FAIL() << "an open waited on the FIFO";
    }
    EXPECT_TRUE(opened.get()) << "a FIFO is no file of the game's";
}

TEST_F(DosFilesTest, FilesComeFromAFixedSetOfSlots) {
    std::vector<HostFile*> open;
    // The limit of 100 ends the loop even if opening never fails; the size checks below then tell
    // a full table from a runaway one.
    for (HostFile* f; (f = host_file_open("FMV\\CLIP.AVI")) != nullptr && open.size() < 100;) open.push_back(f);
    EXPECT_GT(open.size(), 4u);
    EXPECT_LT(open.size(), 100u) << "a full table refuses the next file";
    host_file_close(open.back());
    open.pop_back();
    HostFile* again = host_file_open("FMV\\CLIP.AVI");
    EXPECT_NE(again, nullptr) << "a closed slot is used again";
    open.push_back(again);
    for (HostFile* f : open) host_file_close(f);
}

TEST_F(DosFilesTest, StreamReadsOnlyInsideItsRange) {
    StreamHandle* stream = stream_open("FMV\\CLIP.AVI");
    ASSERT_NE(stream, nullptr);
    uint8_t bytes[32];
    EXPECT_EQ(stream_read(stream, bytes, 4, 2), 2) << "the whole file until a range is set";
    EXPECT_EQ(stream_tell(stream), 8);
    // The range covers offsets 1000 to 1099, while seek and tell still count from the start of the
    // file. Reading 16 bytes and skipping 60 gives 1076, and 3 items of 8 bytes end exactly at
    // 1100.
    stream_set_range(stream, 1000, 100);
    stream_seek(stream, 1000, 0);
    EXPECT_EQ(stream_read(stream, bytes, 16, 1), 1);
    EXPECT_EQ(bytes[0], uint8_t(1000 * 3));
    stream_seek(stream, 60, 1);
    EXPECT_EQ(stream_tell(stream), 1076);
    EXPECT_EQ(stream_read(stream, bytes, 8, 3), 3) << "up to the last byte of the range";
    EXPECT_EQ(stream_read(stream, bytes, 1, 1), 0) << "past the range";
    stream_seek(stream, 999, 0);
    EXPECT_EQ(stream_read(stream, bytes, 1, 1), 0) << "before the range";
    stream_close(stream);
}

TEST_F(DosFilesTest, StreamOpensTheGamePathItIsGiven) {
    StreamHandle* stream = stream_open("FMV\\EN\\CLIP.AVI");
    ASSERT_NE(stream, nullptr);
    uint8_t bytes[4] = {};
    EXPECT_EQ(stream_read(stream, bytes, 3, 1), 1);
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(stream_read(stream, bytes, 1, 1), 0) << "the English file has 3 bytes";
    stream_close(stream);
    EXPECT_EQ(stream_open("FMV\\NONE.AVI"), nullptr);
}

TEST_F(DosFilesTest, ArchiveIsFoundAtTheSourceFolderOfGameInf) {
    make_folders(folder / "CD");
    ASSERT_TRUE(write_archive(folder / "CD/GAME1.WAD", {{"TITLE", 1, 0, solid_bmp(4, 4, 1)}}));
    // The folder path starts at byte 4, after the 4-byte language field, and the remaining zeros
    // end the string.
    std::vector<uint8_t> inf(68, 0);
    inf[4] = 'C';
    inf[5] = ':';
    inf[6] = '\\';
    inf[7] = 'C';
    inf[8] = 'D';
    write_file(folder / "GAME.INF", inf);
    ASSERT_TRUE(read_game_inf());
    EXPECT_TRUE(archive_open(1));
    EXPECT_GE(find_entry("TITLE", 16), 0);
    archive_close();
}

TEST_F(DosFilesTest, GameInfLanguageIsEnglishOnlyForTheNumberOne) {
    // The field is a little-endian 32-bit number; anything but 0 and 1 is
    // damage, which plays in Russian.
    const struct {
        // Kept as raw bytes in file order: {1, 0, 0, 1} is 0x01000001, which a reader checking
        // only the first byte would take for 1.
        uint8_t field[4];
        int32_t language;
    } cases[] = {
        {{0, 0, 0, 0}, 0}, {{1, 0, 0, 0}, 1}, {{2, 0, 0, 0}, 0}, {{1, 0, 0, 1}, 0}, {{0, 0, 0, 1}, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> inf(68, 0);
        std::copy(std::begin(c.field), std::end(c.field), inf.begin());
        write_file(folder / "GAME.INF", inf);
        // Starts from the opposite language, so a read that left the variable alone would fail,
        // even where 0 is expected.
        current_language = 1 - c.language;
        ASSERT_TRUE(read_game_inf());
        EXPECT_EQ(current_language, c.language) << int(c.field[0]) << " " << int(c.field[3]);
    }
}

}  // namespace
