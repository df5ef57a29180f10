// The archive directory, the language rules, the loose-file layout and the
// search for GAME1.WAD, on real files in a temporary game folder.
#include "core/archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "posix/posix_host.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/game_folder_test.h"
#include "tests/support/test_host.h"

namespace {

// Writes small archives or loose files into a temporary game folder, opens them through the
// resource functions and compares the bytes, positions and handle kinds that come back. The
// outcome hangs on state outside the calls: the game folder, current_language, the open archive
// and the answers test_host gives when no archive is found. Tests therefore set these before
// archive_open and either close the archive or open it again when they change the files. Handles
// from a plain archive resource share one file position, while videos have a stream of their own,
// so several tests compare positions as well as contents.
std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

class ArchiveTest : public GameFolderTest {
protected:

    // Creates the parent folders of relative first, so that a test can name a place such as
    // source/EN/GAME1.WAD at once. The ASSERT macros leave only the function they stand in, which
    // must return void: after a failure here the calling test still runs on.
    void write(const std::string& relative, const std::vector<FixtureEntry>& entries) {
        std::string path = folder / relative;
        ASSERT_TRUE(make_folders(path.substr(0, path.rfind('/'))));
        ASSERT_TRUE(write_archive(path, entries));
    }

    // The whole resource as read through resource_open, or "<missing>".
    std::string read_resource(const char* name, int type) {
        // resource_open leaves size alone when nothing is found, so it is read only after the
        // check for NONE below.
        int32_t size = -1;
        ResourceHandle handle = resource_open(name, type, &size);
        if (handle.kind == ResourceHandle::NONE) return "<missing>";
        // The buffer takes exactly the size that resource_open reported, and the read must deliver
        // all of it. A short or failed read gives "<unreadable>", which keeps it apart from a
        // resource that was not found.
        std::string text(size_t(size), '\0');
        bool ok = resource_read(&handle, text.data(), size);
        // The handle is closed before the result is judged, so a failed read does not leave it
        // open for the tests that call this several times in a row.
        resource_close(&handle);
        return ok ? text : "<unreadable>";
    }
};

// In English (1) EN/GAME1.WAD is tried before GAME1.WAD; in Russian (0) only GAME1.WAD counts, so
// an archive in EN alone is the same as none. The text stored in each archive tells which of the
// two was opened.
TEST_F(ArchiveTest, EnglishLooksInTheEnFolderFirstAndRussianNever) {
    struct Case {
        int language;
        bool english_archive, plain_archive;
        const char* expected;
    };
    // The fields are the language, whether EN/GAME1.WAD exists, whether GAME1.WAD exists and the
    // text expected. For example {1, false, true, "plain"} is English with nothing in EN, which
    // has to fall back to the archive in the game folder.
    const Case cases[] = {
        {1, true, true, "english"}, {1, false, true, "plain"}, {1, true, false, "english"},
        {0, true, true, "plain"},   {0, true, false, "<no archive>"},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case: an archive left by the case before would be found where
        // this one needs it to be absent.
        TempFolder game;
        posix_set_game_folder(game.path().c_str());
        ASSERT_TRUE(make_folders(game / "EN"));
        // A video comes through the stream handle, the rest through the plain one: both on the same file.
        auto archive = [](const char* text) {
            // Both entries are stored under language 0, so the English cases also depend on the
            // lookup falling back to the other language inside the archive.
            return std::vector<FixtureEntry>{{"WHICH", 0, 0, bytes_of(text)}, {"WHICH", 2, 0, bytes_of(text)}};
        };
        if (c.english_archive) {
            ASSERT_TRUE(write_archive(game / "EN/GAME1.WAD", archive("english")));
        }
        if (c.plain_archive) {
            ASSERT_TRUE(write_archive(game / "GAME1.WAD", archive("plain")));
        }
        current_language = c.language;
        const bool opened = archive_open(1);
        // A failed archive_open has its own text because read_resource can also serve loose files;
        // its "<missing>" would not show whether an archive had been opened.
        EXPECT_EQ(opened ? read_resource("WHICH", RESOURCE_SCENE) : "<no archive>", c.expected) << c.language;
        EXPECT_EQ(opened ? read_resource("WHICH", RESOURCE_VIDEO) : "<no archive>", c.expected) << c.language;
        // The archive is let go before game goes out of scope and takes its folder with it.
        archive_reset();
    }
}

TEST_F(ArchiveTest, CurrentLanguageWinsAndTheOtherIsTheFallback) {
    // The third field of an entry is its language, 0 for Russian and 1 for English. BOTH is stored
    // twice under one name and type, so only the language decides which copy is read.
    write("GAME1.WAD", {{"BOTH", 1, 0, bytes_of("both-ru")},
                        {"BOTH", 1, 1, bytes_of("both-en")},
                        {"RUONLY", 1, 0, bytes_of("ru")},
                        {"ENONLY", 1, 1, bytes_of("en")}});
    for (int language : {0, 1}) {
        current_language = language;
        ASSERT_EQ(archive_open(1), 1);
        EXPECT_EQ(read_resource("BOTH", RESOURCE_IMAGE), language ? "both-en" : "both-ru");
        EXPECT_EQ(read_resource("RUONLY", RESOURCE_IMAGE), "ru");
        EXPECT_EQ(read_resource("ENONLY", RESOURCE_IMAGE), "en");
        archive_close();
    }
}

TEST_F(ArchiveTest, DirectoryLookupRules) {
    // The order of this list is the order of the directory, and find_entry returns the index in
    // it: ALIKE as a picture is 0, ALIKE as a sound 1 and Case 3. ENDS at index 4 hides AFTER at
    // index 5.
    write("GAME1.WAD", {{"ALIKE", RESOURCE_IMAGE, 0, bytes_of("picture")},
                        {"ALIKE", RESOURCE_SOUND, 0, bytes_of("sound")},
                        {"EIGHTCHR", RESOURCE_IMAGE, 0, bytes_of("eight")},
                        {"Case", RESOURCE_IMAGE, 0, bytes_of("case")},
                        {"ENDS", RESOURCE_IMAGE, 0, bytes_of("")},  // size 0 ends the directory
                        {"AFTER", RESOURCE_IMAGE, 0, bytes_of("after")}});
    ASSERT_EQ(archive_open(1), 1);
    // The second argument carries the type in its upper four bits and the language in the lower
    // ones: 0x10 is an image (type 1) in language 0, 0x30 a sound (type 3). The same name can
    // therefore stand once for each type.
    EXPECT_EQ(find_entry("ALIKE", 0x10), 0);
    EXPECT_EQ(find_entry("ALIKE", 0x30), 1);
    EXPECT_EQ(read_resource("ALIKE", RESOURCE_IMAGE), "picture");
    EXPECT_EQ(read_resource("ALIKE", RESOURCE_SOUND), "sound");
    EXPECT_EQ(read_resource("ALIKE", RESOURCE_VIDEO), "<missing>");
    EXPECT_EQ(find_entry("EIGHTCHR", 0x10), -1) << "a name field without a NUL never matches";
    // The seven letters are only the beginning of the stored EIGHTCHR. A match needs the whole
    // name with its closing NUL, so a prefix is not enough.
    EXPECT_EQ(find_entry("EIGHTCH", 0x10), -1);
    // Names are compared with their case: the stored Case is found only when spelled the same way.
    EXPECT_EQ(find_entry("CASE", 0x10), -1);
    EXPECT_EQ(find_entry("Case", 0x10), 3);
    EXPECT_EQ(find_entry("AFTER", 0x10), -1) << "entries after the first of size 0 are never found";
    EXPECT_EQ(find_entry("", 0x10), -1);

    int32_t size = 1234;
    EXPECT_EQ(resource_open("NOSUCH", RESOURCE_IMAGE, &size).kind, ResourceHandle::NONE);
    EXPECT_EQ(size, 1234) << "size_out is not written for a missing resource";
}

TEST_F(ArchiveTest, AFullDirectoryOf1024EntriesIsSearchedToTheLast) {
    std::vector<FixtureEntry> entries;
    // With all the entries in use there is no entry of size 0 to stop the search, so the count
    // itself has to end it. Each resource is one byte holding its index cut to 8 bits, which makes
    // 255 the content of R1023.
    for (int i = 0; i < DIRECTORY_ENTRIES; ++i) entries.push_back({"R" + std::to_string(i), 3, 0, {uint8_t(i)}});
    write("GAME1.WAD", entries);
    ASSERT_EQ(archive_open(1), 1);
    EXPECT_EQ(find_entry("R1023", 0x30), 1023);
    EXPECT_EQ(read_resource("R1023", RESOURCE_SOUND), std::string(1, char(1023 & 0xFF)));
}

TEST_F(ArchiveTest, VideoGoesThroughTheStreamAndLeavesTheArchiveFileAlone) {
    std::vector<uint8_t> film(100000);
    // 13 is odd, so the values run through all 256 bytes before they repeat. A read that starts a
    // few bytes off gives different data and fails the comparison.
    for (size_t i = 0; i < film.size(); ++i) film[i] = uint8_t(i * 13);
    write("GAME1.WAD", {{"PIC", 1, 0, bytes_of("0123456789")}, {"FILM", 2, 0, film}});
    ASSERT_EQ(archive_open(1), 1);

    ResourceHandle picture = resource_open("PIC", RESOURCE_IMAGE, nullptr);
    ASSERT_EQ(picture.kind, ResourceHandle::ARCHIVE);
    int32_t picture_start = resource_tell(&picture);
    // Positions in an archive count from the start of the file, and a resource begins on a sector
    // boundary. This is unlike a loose file, whose first position is 0.
    EXPECT_EQ(picture_start % SECTOR_SIZE, 0);
    char four[4];
    ASSERT_TRUE(resource_read(&picture, four, 4));
    // Four bytes into the picture, away from its start: had opening the video moved archive_file,
    // even back to the beginning of the picture, the comparison below would show it.
    int32_t picture_at = resource_tell(&picture);

    int32_t size = 0;
    ResourceHandle video = resource_open("FILM", RESOURCE_VIDEO, &size);
    ASSERT_EQ(video.kind, ResourceHandle::STREAM);
    EXPECT_EQ(size, 100000);
    EXPECT_EQ(resource_tell(&picture), picture_at) << "opening a video moved archive_file";

    int32_t video_start = resource_tell(&video);
    std::vector<uint8_t> got(film.size());
    // Origin 1 moves from the current position, here the start of the video, so the read begins at
    // film[10]. Origin 0 further down takes a position of the kind resource_tell returns, which is
    // why video_start goes in unchanged.
    ASSERT_TRUE(resource_seek(&video, 10, 1));
    ASSERT_TRUE(resource_read(&video, got.data(), 1000));
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1000, film.begin() + 10));
    ASSERT_TRUE(resource_seek(&video, video_start, 0));
    ASSERT_TRUE(resource_read(&video, got.data(), int32_t(film.size())));
    EXPECT_EQ(got, film);
    EXPECT_FALSE(resource_read(&video, got.data(), 1)) << "the range ends with the video";

    int32_t stream_at = resource_tell(&video);
    // Opening another archive resource puts archive_file at that resource's start, so the earlier
    // picture handle must not be relied on for its position after this. The stream keeps its
    // place.
    ResourceHandle again = resource_open("PIC", RESOURCE_IMAGE, nullptr);
    EXPECT_EQ(resource_tell(&again), picture_start);
    EXPECT_EQ(resource_tell(&video), stream_at) << "opening a picture moved the stream";

    resource_close(&video);
    EXPECT_EQ(video.kind, ResourceHandle::NONE);
    EXPECT_EQ(archive_is_open(), 1) << "closing an archive resource keeps the archive open";
}

// The directory is checked against the file before anything is played: an
// archive cut short, with its head overwritten or all zero is damaged and
// does not open.
TEST_F(ArchiveTest, ADamagedArchiveDoesNotOpenAndSaysWhy) {
    std::vector<uint8_t> good = build_archive({{"GOOD", 3, 0, bytes_of("fine")}, {"MORE", 1, 0, bytes_of("data")}});
    // Two ways to damage a copy of good: cut keeps its first size bytes, patched overwrites a few
    // bytes and leaves the length alone. Both need their offsets to lie inside good, as nothing
    // checks them.
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
    auto patched = [&](size_t at, std::vector<uint8_t> patch) {
        std::vector<uint8_t> bytes = good;
        std::copy(patch.begin(), patch.end(), bytes.begin() + at);
        return bytes;
    };
    std::vector<uint8_t> text_head = good;
    // 4000 bytes are 250 directory entries of 16 bytes. Letters read as sectors and sizes give
    // places far beyond this short file, so the first entry is already refused.
    for (size_t i = 0; i < 4000; ++i) text_head[i] = uint8_t("The quick brown fox. "[i % 21]);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ArchiveDamage damage;
    } cases[] = {
        {"sound", good, ArchiveDamage::NONE},
        {"empty", {}, ArchiveDamage::SHORT_DIRECTORY},
        {"cut inside the directory", cut(DIRECTORY_BYTES - 1), ArchiveDamage::SHORT_DIRECTORY},
        {"cut inside the last resource", cut(good.size() - 2048 + 3), ArchiveDamage::PAST_END},
        {"all zero", std::vector<uint8_t>(DIRECTORY_BYTES), ArchiveDamage::NO_ENTRIES},
        {"a head of text", text_head, ArchiveDamage::PAST_END},
        {"a sector past 2 GiB", patched(16 + 9, {0xFF, 0xFF, 0xFF}), ArchiveDamage::PAST_END},
        {"a size past the file", patched(12, {0x00, 0x00, 0x01, 0x00}), ArchiveDamage::PAST_END},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_file(folder / "GAME1.WAD", c.bytes));
        // The first case leaves a good archive open. The next one must therefore not only be
        // refused but also leave no archive open, which archive_is_open checks below.
        EXPECT_EQ(archive_open(1), c.damage == ArchiveDamage::NONE);
        EXPECT_EQ(archive_damage(), c.damage);
        EXPECT_EQ(archive_is_open(), c.damage == ArchiveDamage::NONE);
        EXPECT_EQ(test_host.disc_prompts, 0) << "a damaged archive is there: no disc is asked for";
    }
    ASSERT_EQ(::unlink((folder / "GAME1.WAD").c_str()), 0);
    EXPECT_EQ(archive_open(1), 0);
    EXPECT_EQ(archive_damage(), ArchiveDamage::NONE) << "missing is not damaged";
}

TEST_F(ArchiveTest, TheEntryAtFaultIsNamedAndTheSizeLimitIsTheOneOfEveryPosition) {
    ResourceEntry directory[DIRECTORY_ENTRIES] = {};
    // Fills one entry as it lies in the file: a name with its NUL and the sector as three bytes,
    // lowest first. The untouched entries stay zero, so the first one after those set here has
    // size 0 and ends the directory.
    auto entry = [&](int i, uint32_t sector, uint32_t size) {
        std::memcpy(directory[i].name, "X", 2);
        directory[i].sector[0] = uint8_t(sector);
        directory[i].sector[1] = uint8_t(sector >> 8);
        directory[i].sector[2] = uint8_t(sector >> 16);
        directory[i].size = size;
    };
    entry(0, 8, 100);
    entry(1, 9, 2048);
    // Any value other than -1 and 1 would do: it shows that the call itself writes the index, and
    // writes -1 when no entry is at fault.
    int32_t at = 7;
    EXPECT_EQ(archive_directory_damage(directory, 9 * 2048 + 2048, &at), ArchiveDamage::NONE);
    EXPECT_EQ(at, -1);
    // The second entry ends at 9 * 2048 + 2048 = 20480. A file of just that size holds it, one of
    // 20479 bytes does not, and the index reported is then 1.
    EXPECT_EQ(archive_directory_damage(directory, 9 * 2048 + 2047, &at), ArchiveDamage::PAST_END);
    EXPECT_EQ(at, 1);
    // The last entry ends at the last byte an int32_t position reaches.
    entry(1, 9, uint32_t(INT32_MAX - 9 * 2048));
    EXPECT_EQ(archive_directory_damage(directory, INT32_MAX, &at), ArchiveDamage::NONE);
    EXPECT_EQ(archive_directory_damage(directory, int64_t(INT32_MAX) + 1, &at), ArchiveDamage::TOO_LARGE);
    EXPECT_EQ(archive_directory_damage(directory, -1, &at), ArchiveDamage::TOO_LARGE) << "a size the host cannot give";
}

TEST_F(ArchiveTest, AnArchiveOf2GiBIsTooLargeAndOneByteLessOpens) {
    for (int64_t size : {int64_t(INT32_MAX), int64_t(INT32_MAX) + 1}) {
        SCOPED_TRACE(size);
        // Written anew in each round and then stretched, so the directory stays valid and the
        // length alone decides. INT32_MAX is 2147483647, one byte short of 2 GiB.
        write("GAME1.WAD", {{"GOOD", 3, 0, bytes_of("fine")}});
        ASSERT_EQ(::truncate((folder / "GAME1.WAD").c_str(), off_t(size)), 0);  // sparse
        bool fits = size <= ARCHIVE_MAX_BYTES;
        EXPECT_EQ(archive_open(1), fits ? 1 : 0);
        EXPECT_EQ(archive_damage(), fits ? ArchiveDamage::NONE : ArchiveDamage::TOO_LARGE);
        if (fits) {
            EXPECT_EQ(read_resource("GOOD", RESOURCE_SOUND), "fine");
        }
        archive_close();
    }
}

// The file changed under the game: a read inside a resource fails, the
// resource is missing and the failure is told once for the run.
TEST_F(ArchiveTest, AReadThatFailsInsideAResourceIsToldOnce) {
    write("GAME1.WAD", {{"FIRST", 3, 0, bytes_of("kept")}, {"LAST", 3, 0, std::vector<uint8_t>(5000, 7)}});
    ASSERT_EQ(archive_open(1), 1);
    EXPECT_EQ(read_resource("FIRST", RESOURCE_SOUND), "kept");
    EXPECT_EQ(archive_take_read_failure(), 0);

    // A read past the end of a resource is the resource's own fault.
    int32_t size = 0;
    ResourceHandle first = resource_open("FIRST", RESOURCE_SOUND, &size);
    char past[16];
    // Moves from the start of FIRST by its whole size, so the next read begins where the resource
    // ends. It must fail because of the resource's range, and such a failure is not recorded as
    // one of the file.
    ASSERT_EQ(resource_seek(&first, size, 1), 1);
    ::truncate((folder / "GAME1.WAD").c_str(), off_t(DIRECTORY_BYTES + 10));
    EXPECT_EQ(resource_read(&first, past, 16), 0);
    EXPECT_EQ(archive_take_read_failure(), 0);

    // The shortened file keeps 10 bytes after the directory. The 4 bytes of FIRST are among them,
    // while LAST starts a sector later and has nothing left, so its read fails inside its own
    // range. archive_take_read_failure hands that over once; the second failure is no longer told.
    EXPECT_EQ(read_resource("LAST", RESOURCE_SOUND), "<unreadable>");
    EXPECT_EQ(archive_take_read_failure(), 1);
    EXPECT_EQ(read_resource("LAST", RESOURCE_SOUND), "<unreadable>");
    EXPECT_EQ(archive_take_read_failure(), 0) << "told once";
    EXPECT_EQ(read_resource("FIRST", RESOURCE_SOUND), "kept");
}

TEST_F(ArchiveTest, InstallationSourceAndTheDiscPrompt) {
    ASSERT_TRUE(make_folders(folder / "source"));
    test_host.install_source = folder / "source";
    // 0 is the answer of a user who gives up, which ends archive_open after a single prompt; 1 in
    // the next test means try again.
    test_host.disc_answer = 0;
    EXPECT_EQ(archive_open(1), 0) << "nothing anywhere, the user gives up";
    EXPECT_EQ(test_host.disc_prompts, 1);

    write("source/GAME1.WAD", {{"SRC", 0, 0, bytes_of("from the source")}});
    EXPECT_EQ(archive_open(1), 1);
    EXPECT_EQ(test_host.disc_prompts, 1) << "found at the source without asking";
    EXPECT_EQ(read_resource("SRC", RESOURCE_SCENE), "from the source");

    // The source still has its archive, so this shows the order: the game folder comes before the
    // installation source. archive_open also replaces the archive that is already open.
    write("GAME1.WAD", {{"SRC", 0, 0, bytes_of("beside the program")}});
    EXPECT_EQ(archive_open(1), 1);
    EXPECT_EQ(read_resource("SRC", RESOURCE_SCENE), "beside the program");
}

TEST_F(ArchiveTest, RetryReadsTheSourceAfreshAndNeverLooksHereAgain) {
    ASSERT_TRUE(make_folders(folder / "source"));
    test_host.install_source = folder / "nowhere";
    test_host.disc_answer = 1;
    // At the first prompt an archive appears beside the program, which is
    // not looked at again; at the second the installation source moves to
    // where an archive is.
    test_host.on_disc_prompt = [&](int disc) {
        EXPECT_EQ(disc, 1);
        // disc_prompts already counts the prompt being answered. After the first one the source is
        // still nowhere, so the archive just written beside the program does not help and a second
        // prompt follows.
        if (test_host.disc_prompts == 1) {
            write("GAME1.WAD", {{"WHERE", 0, 0, bytes_of("here")}});
        } else {
            write("source/GAME1.WAD", {{"WHERE", 0, 0, bytes_of("source")}});
            test_host.install_source = folder / "source";
        }
    };
    ASSERT_EQ(archive_open(1), 1);
    EXPECT_EQ(test_host.disc_prompts, 2);
    EXPECT_EQ(read_resource("WHERE", RESOURCE_SCENE), "source");
}

TEST_F(ArchiveTest, LooseFilesWithoutAnArchive) {
    // Pictures lie in IMG, with the English ones in IMG/EN, while scene data lies in the game
    // folder itself. As with archives, English falls back to the Russian file but Russian does not
    // fall back to the English one.
    ASSERT_TRUE(write_loose_layout(folder.path(), {{"FONT", 1, 0, bytes_of("font-ru")},
                                                   {"FONT", 1, 1, bytes_of("font-en")},
                                                   {"ONLYRU", 1, 0, bytes_of("only-ru")},
                                                   {"GAME", 0, 0, bytes_of("scene data")},
                                                   {"INTRO", 2, 0, bytes_of("video")},
                                                   {"MUS1", 3, 1, bytes_of("english music")}}));
    ASSERT_TRUE(file_exists(folder / "IMG/EN/FONT.BMP"));
    ASSERT_TRUE(file_exists(folder / "GAME.SEQ"));
    current_language = 1;
    EXPECT_EQ(read_resource("FONT", RESOURCE_IMAGE), "font-en");
    EXPECT_EQ(read_resource("ONLYRU", RESOURCE_IMAGE), "only-ru");
    EXPECT_EQ(read_resource("GAME", RESOURCE_SCENE), "scene data");
    EXPECT_EQ(read_resource("INTRO", RESOURCE_VIDEO), "video");
    EXPECT_EQ(read_resource("MUS1", RESOURCE_SOUND), "english music");
    current_language = 0;
    EXPECT_EQ(read_resource("FONT", RESOURCE_IMAGE), "font-ru");
    EXPECT_EQ(read_resource("MUS1", RESOURCE_SOUND), "<missing>") << "Russian never looks into EN";
    // 4 is not one of the four resource types, so there is no folder to look in and the answer is
    // missing rather than an error.
    EXPECT_EQ(read_resource("FONT", 4), "<missing>");

    ResourceHandle handle = resource_open("GAME", RESOURCE_SCENE, nullptr);
    ASSERT_EQ(handle.kind, ResourceHandle::LOOSE);
    EXPECT_EQ(resource_tell(&handle), 0) << "a loose file starts at position 0";
    resource_close(&handle);
}

TEST_F(ArchiveTest, ComposedPathsThatDoNotFitOpenNothing) {
    char path[RESOURCE_PATH_SIZE];
    EXPECT_EQ(resource_path(path, "IMG", 1, "FONT", "BMP"), 1);
    EXPECT_STREQ(path, "IMG\\EN\\FONT.BMP");
    // A null folder leaves out both the folder and its separator, while an empty one keeps the
    // separator and gives a path that begins with a backslash.
    EXPECT_EQ(resource_path(path, nullptr, 1, "GAME", "SEQ"), 1);
    EXPECT_STREQ(path, "EN\\GAME.SEQ");
    EXPECT_EQ(resource_path(path, "", 0, "GAME1", "WAD"), 1);
    EXPECT_STREQ(path, "\\GAME1.WAD");

    // folder + "\" + name + ".BMP": RESOURCE_PATH_SIZE - 1 characters fit, one more does not.
    std::string fits(RESOURCE_PATH_SIZE - 1 - 1 - 4 - 4, 'd'), too_long(fits + "d");
    EXPECT_EQ(resource_path(path, fits.c_str(), 0, "NAME", "BMP"), 1);
    EXPECT_EQ(std::strlen(path), size_t(RESOURCE_PATH_SIZE - 1));
    EXPECT_EQ(resource_path(path, too_long.c_str(), 0, "NAME", "BMP"), 0);
    // A path that does not fit is emptied, not cut, so a caller that goes on using the buffer has
    // no half name in it.
    EXPECT_STREQ(path, "");

    // A file that exists under a path too long for the buffer is not opened
    // under a cut-off name either. Six folders of 50 characters: the cut
    // falls inside the sixth.
    std::string deep, host_deep;
    for (int i = 0; i < 6; ++i) {
        deep += (i ? "\\" : "") + std::string(50, char('a' + i));
        host_deep += (i ? "/" : "") + std::string(50, char('a' + i));
    }
    ASSERT_GT(deep.size() + std::strlen("\\NAME.BMP"), size_t(RESOURCE_PATH_SIZE - 1));
    ASSERT_TRUE(make_folders(folder / host_deep));
    // This file bears exactly the name a cut-off path would have, and the next one is the real
    // target. Opening either would return a file, so nullptr shows that the length was noticed
    // before anything was opened.
    ASSERT_TRUE(write_file(folder / host_deep.substr(0, RESOURCE_PATH_SIZE - 1), bytes_of("cut")));
    ASSERT_TRUE(write_file(folder / (host_deep + "/NAME.BMP"), bytes_of("whole")));
    EXPECT_EQ(open_loose_file(deep.c_str(), "NAME", "BMP"), nullptr);
}

TEST_F(ArchiveTest, ALongInstallationSourceFolderStillFindsTheArchive) {
    // The longest folder the host can give, in English, with the "EN\" rule.
    std::string source = folder.path();
    while (source.size() < size_t(INSTALL_SOURCE_SIZE - 1 - 51)) source += "/" + std::string(50, 's');
    source += "/" + std::string(INSTALL_SOURCE_SIZE - 2 - source.size(), 't');
    ASSERT_EQ(source.size(), size_t(INSTALL_SOURCE_SIZE - 1));
    write(source.substr(folder.path().size() + 1) + "/EN/GAME1.WAD", {{"SRC", 0, 1, bytes_of("far away")}});
    test_host.install_source = source;
    current_language = 1;
    ASSERT_EQ(archive_open(1), 1);
    EXPECT_EQ(test_host.disc_prompts, 0);
    EXPECT_EQ(read_resource("SRC", RESOURCE_SCENE), "far away");
}

TEST_F(ArchiveTest, OpenPathTakesAHostPathAsItStands) {
    ASSERT_TRUE(write_file(folder / "plain.bin", bytes_of("abcdef")));
    // With no game folder set, the file can be found only if the path is used as given.
    posix_set_game_folder("");
    int32_t size = 0;
    ResourceHandle handle = resource_open_path((folder / "plain.bin").c_str(), &size);
    ASSERT_EQ(handle.kind, ResourceHandle::LOOSE);
    EXPECT_EQ(size, 6);
    char text[3];
    ASSERT_TRUE(resource_seek(&handle, 2, 0));
    // Reading starts at offset 2 and stops at 5 of 6, so the next read of 3 bytes has only the f
    // left and fails as a whole.
    ASSERT_TRUE(resource_read(&handle, text, 3));
    EXPECT_EQ(std::string(text, 3), "cde");
    EXPECT_FALSE(resource_read(&handle, text, 3)) << "only one byte is left";
    resource_close(&handle);
    EXPECT_EQ(resource_open_path((folder / "absent.bin").c_str(), &size).kind, ResourceHandle::NONE);
}

TEST_F(ArchiveTest, NamesThatArePathsAreMissingInLooseFilesAndTheArchive) {
    // The game folder is folder/game; each name below would reach a file
    // that exists, inside the folder or outside it, if it went into a path.
    std::string game = folder / "game";
    posix_set_game_folder(game.c_str());
    ASSERT_TRUE(make_folders(game + "/SND") && make_folders(game + "/IMG/SUB"));
    struct Case {
        const char* name;
        int type;
        const char* reached;  // the file the composed path would open
    } cases[] = {
        {"../../x", RESOURCE_SOUND, "x.WAV"},             // outside the game folder
        {"..\\..\\x", RESOURCE_SOUND, "x.WAV"},
        {"../x", RESOURCE_IMAGE, "game/x.BMP"},
        {"SUB/X", RESOURCE_IMAGE, "game/IMG/SUB/X.BMP"},
        {"SUB\\X", RESOURCE_IMAGE, "game/IMG/SUB/X.BMP"},
        {"..", RESOURCE_IMAGE, "game/IMG/...BMP"},
        {"X\x01", RESOURCE_IMAGE, "game/IMG/X\x01.BMP"},
        {"X\x7F", RESOURCE_IMAGE, "game/IMG/X\x7F.BMP"},
    };
    // The targets really exist, so "<missing>" below comes from the name being refused and not
    // from an absent file.
    for (const Case& c : cases) ASSERT_TRUE(write_file(folder / c.reached, bytes_of("reached")));
    ASSERT_TRUE(write_file(game + "/IMG/A.B.BMP", bytes_of("a dot")));
    for (const Case& c : cases) {
        EXPECT_EQ(resource_name_usable(c.name), 0) << c.name;
        EXPECT_EQ(read_resource(c.name, c.type), "<missing>") << c.name;
        char path[RESOURCE_PATH_SIZE];
        EXPECT_EQ(resource_path(path, "IMG", 0, c.name, "BMP"), 0) << c.name;
    }
    EXPECT_EQ(read_resource("A.B", RESOURCE_IMAGE), "a dot") << "one dot is a name like any other";
    EXPECT_EQ(open_loose_stream("FMV", "../../x", "WAV"), nullptr);

    // In the archive the same names are never found, though entries hold them.
    std::vector<FixtureEntry> entries;
    // Each name has at most seven characters and so fits the name field with its NUL. The lookup
    // cannot fail for want of a terminator; it is the rule for names that keeps these entries from
    // being found.
    for (const Case& c : cases) entries.push_back({c.name, c.type, 0, bytes_of("stored")});
    entries.push_back({"A.B", RESOURCE_IMAGE, 0, bytes_of("stored")});
    write("game/GAME1.WAD", entries);
    ASSERT_EQ(archive_open(1), 1);
    for (const Case& c : cases) EXPECT_EQ(read_resource(c.name, c.type), "<missing>") << c.name;
    EXPECT_EQ(read_resource("A.B", RESOURCE_IMAGE), "stored");
}

}  // namespace
