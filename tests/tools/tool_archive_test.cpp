// molvo-tool pack, unpack and list, and the command line of every command.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/archive.h"
#include "core/byte_reader.h"
#include "core/host.h"
#include "posix/posix_host.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/test_host.h"
#include "tests/tools/tool_run.h"

// POSIX leaves it to the program to declare this; posix_spawn below hands it to the child.
extern char** environ;

namespace {

// The values step by 7 and wrap at 256, so seed 1 gives 1, 8, 15 and so on. As 7 is odd, the
// pattern repeats only after 256 bytes, which makes shifted data show. Different seeds tell
// entries apart.
std::vector<uint8_t> bytes_of(size_t size, uint8_t seed) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; i++) out[i] = uint8_t(seed + i * 7);
    return out;
}

// Each entry is name, type, language and bytes. TITLE is the one resource stored in both
// languages, INTRO and MUS1 each appear under two types, and the sizes fall on, just below and
// just above a 2048-byte sector.
std::vector<FixtureEntry> sample_layout() {
    return {
        {"GAME", 0, 0, bytes_of(5200, 1)},
        {"TITLE", 1, 0, bytes_of(2048, 2)},   // exactly one sector
        {"TITLE", 1, 1, bytes_of(2049, 3)},   // one byte into the next
        {"FONT", 1, 1, bytes_of(1, 4)},       // English only
        {"INTRO", 2, 0, bytes_of(70000, 5)},
        {"MUS1", 3, 0, bytes_of(2047, 6)},
        {"INTRO", 3, 0, bytes_of(333, 7)},    // a sound named like a video
        {"MUS1", 4, 1, bytes_of(40, 8)},      // a caption, English only
    };
}

uint32_t u32(const std::vector<uint8_t>& d, size_t at) {
    // Each byte is widened before the shift, since a top byte of 128 or more shifted by 24 would
    // not fit a signed int.
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// Gives an empty vector both when the resource is not found and when reading fails. The sample
// entries all hold at least one byte, so neither case can pass for a match.
std::vector<uint8_t> read_resource(const char* name, int type) {
    int32_t size = -1;
    ResourceHandle h = resource_open(name, type, &size);
    if (h.kind == ResourceHandle::NONE) return {};
    std::vector<uint8_t> out(static_cast<size_t>(size));
    bool ok = resource_read(&h, out.data(), size) != 0;
    resource_close(&h);
    return ok ? out : std::vector<uint8_t>{};
}

TEST(ToolPack, TheGameFindsEveryResourceOfThePackedArchive) {
    TempFolder dir;
    ASSERT_TRUE(write_loose_layout(dir / "layout", sample_layout()));
    ASSERT_TRUE(make_folders(dir / "game"));
    ToolRun r = run_tool({"pack", dir / "layout", dir / "game/GAME1.WAD"});
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<uint8_t> wad = read_file(dir / "game/GAME1.WAD");
    ASSERT_EQ(wad.size() % 2048, 0u);
    // Sorted by type, language and name; each on its own sector.
    const char* order[][2] = {{"GAME", "\x00"}, {"TITLE", "\x10"}, {"FONT", "\x11"}, {"TITLE", "\x11"},
                              {"INTRO", "\x20"}, {"INTRO", "\x30"}, {"MUS1", "\x30"}, {"MUS1", "\x41"}};
    // The directory takes 1024 entries of 16 bytes, 16384 in all, and the first data follows it.
    // From here on, end is the byte after the previous entry's data.
    uint64_t end = 16384;
    for (size_t i = 0; i < 8; i++) {
        const uint8_t* e = &wad[16 * i];
        EXPECT_STREQ(reinterpret_cast<const char*>(e), order[i][0]) << i;
        // The key byte holds the type in its high four bits and the language in its low four: the
        // English TITLE is type 1, language 1, so 0x11.
        EXPECT_EQ(e[8], uint8_t(order[i][1][0])) << i;
        uint32_t sector = e[9] | e[10] << 8 | e[11] << 16;
        // Data starts at the next sector boundary at or after the previous end. GAME's 5200 bytes
        // end at 21584, so the Russian TITLE starts at 22528, sector 11. Its 2048 bytes end
        // exactly at 24576, so FONT follows at sector 12 without a gap.
        EXPECT_EQ(uint64_t(sector) * 2048, (end + 2047) / 2048 * 2048) << i;
        end = uint64_t(sector) * 2048 + u32(wad, 16 * i + 12);
    }
    // The ninth directory entry has size 0: nothing is listed after the eight.
    EXPECT_EQ(u32(wad, 16 * 8 + 12), 0u);

    test_host_reset();
    archive_reset();
    posix_set_game_folder((dir / "game").c_str());
    for (int language : {0, 1}) {
        current_language = language;
        ASSERT_EQ(archive_open(1), 1);
        for (const FixtureEntry& e : sample_layout()) {
            // Only the TITLE of the current language can be found by name. Entries stored in one
            // language are expected under both settings, so FONT, English only, must also be found
            // when the game is in Russian.
            bool other_language_wins = e.name == "TITLE" && e.language != language;
            if (other_language_wins) continue;
            EXPECT_EQ(read_resource(e.name.c_str(), e.type), e.bytes) << e.name << " type " << e.type;
        }
        archive_close();
    }
    // The folder and language are global and would otherwise carry over into later tests.
    posix_set_game_folder("");
    archive_reset();
    current_language = 0;
}

TEST(ToolPack, UnpackThenPackGivesTheSameBytes) {
    TempFolder dir;
    ASSERT_TRUE(write_loose_layout(dir / "layout", sample_layout()));
    ASSERT_EQ(run_tool({"pack", dir / "layout", dir / "A.WAD"}).status, 0);
    ToolRun u = run_tool({"unpack", dir / "A.WAD", dir / "unpacked"});
    ASSERT_EQ(u.status, 0) << u.err;
    // An archive made by pack already has the order and places a repack would give, so unpack must
    // not print its note about differences.
    EXPECT_EQ(u.out.find("note:"), std::string::npos) << u.out;
    for (const FixtureEntry& e : sample_layout())
        EXPECT_EQ(read_file(loose_path(dir / "unpacked", e)), e.bytes) << e.name;
    ASSERT_EQ(run_tool({"pack", dir / "unpacked", dir / "B.WAD"}).status, 0);
    EXPECT_EQ(read_file(dir / "A.WAD"), read_file(dir / "B.WAD"));
}

TEST(ToolPack, UnpackWritesAnArchiveInAnyOrderAndListsWhatItCannotWrite) {
    // An archive not made by pack: its own order, plus entries that have no file.
    std::vector<FixtureEntry> entries = {
        {"SCENE2", 1, 1, bytes_of(10, 1)}, {"EIGHTCHR", 1, 0, bytes_of(5, 2)}, {"ODD", 5, 0, bytes_of(5, 3)},
        {"GAME", 0, 1, bytes_of(5120, 4)}, {"SCENE2", 1, 1, bytes_of(3, 5)},
    };
    TempFolder dir;
    ASSERT_TRUE(write_archive(dir / "X.WAD", entries));
    ToolRun u = run_tool({"unpack", dir / "X.WAD", dir / "out"});
    // Status 1 tells of the entries left out, yet the ones that have a file path are still
    // written, as the next checks show.
    EXPECT_EQ(u.status, 1);
    EXPECT_EQ(read_file(dir / "out/IMG/EN/SCENE2.BMP"), entries[0].bytes);  // the first of the two wins
    EXPECT_EQ(read_file(dir / "out/EN/GAME.SEQ"), entries[3].bytes);
    EXPECT_NE(u.err.find("EIGHTCHR"), std::string::npos) << u.err;
    // Key 80 is 5 * 16 + 0: type 5 in language 0, a type with no place in the layout.
    EXPECT_NE(u.err.find("'ODD' has key 80"), std::string::npos) << u.err;
    EXPECT_NE(u.err.find("stored twice"), std::string::npos) << u.err;
}

TEST(ToolPack, UnpackSaysWhenARepackWouldBeLaidOutDifferently) {
    TempFolder dir;
    // Pack would sort ALPHA before ZED, so this order cannot survive a repack. No content is lost,
    // so unpack notes it and still exits with 0.
    ASSERT_TRUE(write_archive(dir / "X.WAD", {{"ZED", 1, 0, bytes_of(10, 1)}, {"ALPHA", 1, 0, bytes_of(10, 2)}}));
    ToolRun u = run_tool({"unpack", dir / "X.WAD", dir / "out"});
    EXPECT_EQ(u.status, 0) << u.err;
    EXPECT_NE(u.out.find("note: the archive's order or places differ"), std::string::npos) << u.out;
}

// A sparse file of that size (it takes no room).
void sparse_file(const std::string& path, off_t size) {
    // ASSERT macros return from the function they stand in, so this helper must be void, and a
    // failure here ends the helper, not the calling test.
    ASSERT_TRUE(make_folders(path.substr(0, path.find_last_of('/'))));
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// Every case must exit with 1, name the file in its message and leave no output. BIG.AVI is too
// large by itself. EDGE.AVI fails only through the directory before it: 16384 + (2147483648 -
// 16384) is 2147483648, one above the limit of 2147483647. The two A files are distinct on a
// case-sensitive file system but name one resource.
TEST(ToolPack, RefusesWithTheFileNamed) {
    struct Case {
        std::vector<std::pair<std::string, size_t>> files;  // path below the layout, size
        std::vector<std::string> messages;
    } cases[] = {
        {{{"IMG/LONGNAME.BMP", 10}}, {"IMG/LONGNAME.BMP", "longer than 7 characters"}},
        {{{"SND/\xD0\x97\xD0\x92.WAV", 10}}, {"SND/\xD0\x97\xD0\x92.WAV", "not ASCII"}},
        {{{"SND/QUIET.WAV", 0}}, {"SND/QUIET.WAV", "empty"}},
        {{{"IMG/A.BMP", 10}, {"img/A.bmp", 12}}, {"IMG/A.BMP", "img/A.bmp", "both are the image resource 'A'"}},
        {{{"FMV/BIG.AVI", size_t(1) << 31}}, {"FMV/BIG.AVI", "2 GiB"}},
        // Reaches 2 GiB exactly: one byte more than the game opens.
        {{{"FMV/EDGE.AVI", (size_t(1) << 31) - 16384}}, {"FMV/EDGE.AVI", "2147483647 bytes"}},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        for (const auto& [path, size] : c.files) sparse_file(dir / ("layout/" + path), off_t(size));
        ToolRun r = run_tool({"pack", dir / "layout", dir / "OUT.WAD"});
        EXPECT_EQ(r.status, 1) << c.messages[0];
        for (const auto& m : c.messages) EXPECT_NE(r.err.find(m), std::string::npos) << m << " in\n" << r.err;
        EXPECT_FALSE(file_exists(dir / "OUT.WAD")) << c.messages[0];
    }
}

// Names are sorted because readdir promises no order. Names starting with a dot are skipped, and a
// folder that cannot be opened gives the same empty list as an empty one.
std::vector<std::string> folder_entries(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// pack stopped by a signal while it writes: nothing of OUT.WAD is left.
TEST(ToolPack, ASignalDuringPackLeavesNothingBehind) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        TempFolder dir;
        // The size gives pack enough to write that the signal arrives while it is still busy;
        // being sparse, the source itself costs no disk space.
        sparse_file(dir / "layout/FMV/LONG.AVI", off_t(1) << 30);
        ASSERT_TRUE(make_folders(dir / "out"));
        std::string tool = MOLVO_TOOL, layout = dir / "layout", target = dir / "out/OUT.WAD";
        // argv takes pointers to writable characters, so the strings above must stay alive and
        // unchanged until the spawn.
        char* argv[] = {tool.data(), const_cast<char*>("pack"), layout.data(), target.data(), nullptr};
        pid_t pid = 0;
        // Spawned directly because the test needs the process id while the tool is still running.
        ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
        // Signalled as soon as its part file is there, long before 1 GiB is written.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The time limit keeps the test from hanging if no part file ever shows up; the signal is
        // then sent anyway and the checks below decide.
        while (folder_entries(dir / "out").empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(::kill(pid, signal_number), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The tool has to end by the signal itself, not by an ordinary exit status, so that
        // whoever started it can see it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
        EXPECT_EQ(folder_entries(dir / "out"), std::vector<std::string>{});
    }
}

// What a killed pack left of the same output goes; another live pack's
// part, and the parts of other outputs, stay.
TEST(ToolPack, StalePartsOfTheSameOutputAreRemoved) {
    TempFolder dir;
    ASSERT_TRUE(write_loose_layout(dir / "layout", sample_layout()));
    // One name for each rule: AAAAAA is an abandoned part and must go, BBBBBB will be locked,
    // part12 lacks the six-character ending, and CCCCCC belongs to another output.
    for (const char* name : {"OUT.WAD.partAAAAAA", "OUT.WAD.partBBBBBB", "OUT.WAD.part12", "OTHER.WAD.partCCCCCC"})
        ASSERT_TRUE(write_file(dir / name, {1, 2, 3}));
    int held = ::open((dir / "OUT.WAD.partBBBBBB").c_str(), O_RDONLY);
    // The lock makes this part look like that of a pack still at work. It is held until the tool
    // has returned, as closing the descriptor drops it.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ToolRun r = run_tool({"pack", dir / "layout", dir / "OUT.WAD"});
    ::close(held);
    ASSERT_EQ(r.status, 0) << r.err;
    // The list is in byte order, which puts the lower-case layout folder last.
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"OTHER.WAD.partCCCCCC", "OUT.WAD",
                                                                     "OUT.WAD.part12", "OUT.WAD.partBBBBBB", "layout"}));
}

// A large entry is copied a piece at a time: the tool never holds it whole.
TEST(ToolPack, UnpackCopiesALargeEntryInPieces) {
    constexpr uint32_t size = 192u << 20;
    TempFolder dir;
    ASSERT_TRUE(write_archive(dir / "X.WAD", {{"GAME", 0, 0, bytes_of(100, 1)}}));
    std::vector<uint8_t> wad = read_file(dir / "X.WAD");
    // Bytes 12 to 15 of the first directory entry are its size. Patching it and then stretching
    // the file gives a 192 MiB entry without building one in memory; the added part reads as
    // zeros.
    store_u32le(&wad[12], size);
    ASSERT_TRUE(write_file(dir / "X.WAD", wad));
    ASSERT_EQ(::truncate((dir / "X.WAD").c_str(), off_t(16384 + size)), 0);
    ToolRun u = run_tool({"unpack", dir / "X.WAD", dir / "out"});
    ASSERT_EQ(u.status, 0) << u.err;
    struct stat info;
    ASSERT_EQ(::stat((dir / "out/GAME.SEQ").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, off_t(size));
    struct rusage usage;
    // On Linux ru_maxrss for children is in kilobytes and is the largest of all children waited
    // for so far, so tools run by earlier tests in this process count too. The bound is half the
    // entry, 98304 kilobytes.
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, long(size / 2 / 1024)) << "kilobytes resident at most";
}

TEST(ToolPack, RefusesMoreThan1024Resources) {
    TempFolder dir;
    std::vector<FixtureEntry> entries;
    // The names S0 to S1024 stay within the 7-character limit, so the number of entries is what
    // pack has to refuse.
    for (int i = 0; i < 1025; i++) entries.push_back({"S" + std::to_string(i), 3, 0, {1}});
    ASSERT_TRUE(write_loose_layout(dir / "layout", entries));
    ToolRun r = run_tool({"pack", dir / "layout", dir / "OUT.WAD"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("more than the 1024 entries"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(dir / "OUT.WAD"));
    // 1024 fill the directory exactly.
    std::remove(loose_path(dir / "layout", entries.back()).c_str());
    EXPECT_EQ(run_tool({"pack", dir / "layout", dir / "OUT.WAD"}).status, 0);
}

TEST(ToolList, ShowsNameTypeLanguageOffsetAndSize) {
    TempFolder dir;
    ASSERT_TRUE(write_archive(dir / "X.WAD", {{"TITLE", 1, 1, bytes_of(77, 1)}, {"MUS1", 3, 0, bytes_of(5, 1)},
                                              {"CRAB", 4, 1, bytes_of(9, 1)}}));
    ToolRun text = run_tool({"list", dir / "X.WAD"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The name is padded to 8 characters and the type to 7, each followed by a space, so the
    // spacing is part of what is checked.
    EXPECT_NE(text.out.find("TITLE    image   en"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("16384"), std::string::npos);
    EXPECT_NE(text.out.find("MUS1     sound   ru"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("CRAB     caption en"), std::string::npos) << text.out;
    ToolRun json = run_tool({"list", "--json", dir / "X.WAD"});
    ASSERT_EQ(json.status, 0);
    // The first entry's data follows the directory at 16384, which is sector 8 of 2048 bytes; key
    // 17 is type 1 * 16 + language 1.
    EXPECT_NE(json.out.find(R"({"name": "TITLE", "type": 1, "type_name": "image", "language": 1, "key": 17, )"
                            R"("sector": 8, "offset": 16384, "size": 77})"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(R"("name": "MUS1", "type": 3)"), std::string::npos);
    EXPECT_EQ(run_tool({"list", dir / "missing.WAD"}).status, 1);
}

TEST(ToolCommandLine, HelpUsageErrorsAndExitCodes) {
    const char* commands[] = {"pack",         "unpack",       "list",         "compile",         "decompile",
                              "check",        "import-image", "import-sound", "import-video",    "import-captions",
                              "export-captions", "decode"};
    for (const char* c : commands) {
        ToolRun help = run_tool({c, "--help"});
        EXPECT_EQ(help.status, 0) << c;
        // Searching backwards from position 0 can only match at the very start, so nothing may be
        // printed before the usage line.
        EXPECT_EQ(help.out.rfind(std::string("Usage: molvo-tool ") + c, 0), 0u) << c << ": " << help.out;
        ToolRun none = run_tool({c});
        // Status 2 stands for a wrong command line, kept apart from 1, which a command gives when
        // its work fails.
        EXPECT_EQ(none.status, 2) << c;
        EXPECT_NE(none.err.find(std::string("molvo-tool ") + c + ":"), std::string::npos) << none.err;
        EXPECT_EQ(run_tool({c, "--bogus", "a", "b"}).status, 2) << c;
    }
    EXPECT_EQ(run_tool({}).status, 2);
    EXPECT_EQ(run_tool({"frobnicate"}).status, 2);
    ToolRun overview = run_tool({"--help"});
    EXPECT_EQ(overview.status, 0);
    for (const char* c : commands) EXPECT_NE(overview.out.find(c), std::string::npos) << c;
}

// A file named with terminal escape codes never reaches the terminal as
// codes; a Cyrillic name prints as itself.
TEST(ToolCommandLine, NamesArePrintedEscapedAndCyrillicAsItself) {
    TempFolder dir;
    // The first two hold the raw ESC byte of terminal sequences, one that sets a window title and
    // ends in BEL, one that clears the screen. The third is UTF-8 text that must come through
    // unchanged.
    const std::string title = "\x1B]2;owned\x07", clear = "\x1B[2J", cyrillic = "\xD0\xB4\xD0\xB0\xD0\xBD";
    ASSERT_TRUE(write_loose_layout(dir / "layout", sample_layout()));
    ASSERT_TRUE(write_file(dir / ("layout/IMG/" + clear + ".BMP"), bytes_of(10, 1)));
    ASSERT_TRUE(make_folders(dir / cyrillic));
    struct Case {
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {{"check", dir / title}, "\\x1B]2;owned\\x07: not a folder"},
        {{"list", dir / (title + ".WAD")}, "\\x1B]2;owned\\x07.WAD"},
        {{"pack", dir / "layout", dir / "OUT.WAD"}, "IMG/\\x1B[2J.BMP"},
        {{"list", dir / (cyrillic + "/X.WAD")}, cyrillic + "/X.WAD"},
    };
    // Every run is meant to fail, the Cyrillic one because its archive does not exist, so that the
    // name ends up in an error message.
    for (const Case& c : cases) {
        ToolRun r = run_tool(c.args);
        EXPECT_EQ(r.status, 1) << c.shown;
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
        std::string printed = r.out + r.err;
        // Output and errors are searched together: neither stream may carry a raw ESC or BEL byte.
        EXPECT_EQ(printed.find_first_of("\x1B\x07"), std::string::npos) << printed;
    }
}

// Opens the FIFO for writing if the commands have not returned within a
// few seconds, so that a command blocked on it finishes and the test fails
// instead of hanging.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::string path)
        : path_(std::move(path)), thread_([this] {
              std::unique_lock lock(mutex_);
              // The wait gives up the mutex while it sleeps. It returns true as soon as finish()
              // sets done_, and the thread then ends without having fired.
              if (done_cv_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) return;
              fired_ = true;
              for (;;) {  // keep unblocking until the commands are done
                  // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody reads
                  // it, so the watchdog cannot block itself. When a reader is waiting, the open
                  // lets it go on and the close gives it end of file.
                  int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) ::close(fd);
                  if (done_cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; })) return;
              }
          }) {}
    ~FifoWatchdog() { finish(); }
    // Can be called twice, by the test and again by the destructor, since the second call finds
    // nothing to join. fired_ is read after the join, when the thread can no longer change it.
    bool finish() {
        {
            // Set under the mutex, so the change cannot fall between the thread's test of done_
            // and its going to sleep, which would lose the wake-up.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        return !fired_;
    }

private:
    std::string path_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    bool fired_ = false;
    // Declared last so that the path, mutex, condition variable and flags exist before the thread
    // starts using them.
    std::thread thread_;
};

TEST(ToolInputs, AFifoIsRefusedWithoutWaitingForAWriter) {
    TempFolder dir;
    std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Layouts whose resources are FIFOs, for pack and check.
    ASSERT_TRUE(make_folders(dir / "layout/IMG"));
    // A regular game file, so that pack has the FIFO behind TITLE.BMP to refuse. The symbolic
    // links check that the target is judged, not the link.
    ASSERT_TRUE(write_file(dir / "layout/GAME.SEQ", bytes_of(5120, 0)));
    ASSERT_EQ(::symlink(fifo.c_str(), (dir / "layout/IMG/TITLE.BMP").c_str()), 0);
    ASSERT_TRUE(make_folders(dir / "checked"));
    ASSERT_EQ(::symlink(fifo.c_str(), (dir / "checked/GAME.SEQ").c_str()), 0);
    FifoWatchdog watchdog(fifo);
    const std::vector<std::vector<std::string>> runs = {
        {"compile", fifo, dir / "OUT.SEQ"}, {"decompile", fifo},          {"list", fifo},
        {"unpack", fifo, dir / "out"},       {"decode", fifo, dir / "o.png"}, {"import-image", fifo, dir / "O.BMP"},
        {"pack", dir / "layout", dir / "P.WAD"},  {"import-captions", fifo, dir.path()}, {"export-captions", fifo},
    };
    for (const auto& args : runs) {
        ToolRun r = run_tool(args);
        EXPECT_EQ(r.status, 1) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << args[0] << ": " << r.err;
    }
    // Run apart from the others because only its exit status is checked, not the wording of its
    // message.
    ToolRun check = run_tool({"check", dir / "checked"});
    EXPECT_EQ(check.status, 1) << check.out << check.err;
    // Finishing here, after the last command, turns a blocked open into a test failure: the result
    // is false once the watchdog had to step in.
    EXPECT_TRUE(watchdog.finish()) << "a command waited on the FIFO";
    EXPECT_FALSE(file_exists(dir / "OUT.SEQ") || file_exists(dir / "P.WAD"));
}

}  // namespace
