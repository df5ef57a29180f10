// molvo-tool's captions: a list imported into a layout and exported back
// from it or from its archive, refused lines, and what check says of a
// caption without its sound or too long for the view.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixtures_archive.h"
#include "tests/support/fixtures_wave.h"
#include "tests/tools/tool_run.h"

namespace {

// ASSERT_TRUE returns only from this helper, so a failed write is recorded as a failure but the
// calling test still goes on.
void write_text(const std::string& path, const std::string& text) {
    ASSERT_TRUE(write_file(path, std::vector<uint8_t>(text.begin(), text.end())));
}

// The bytes are returned unchanged, so a stray carriage return or a lost final newline shows up in
// the comparisons.
std::string file_text(const std::string& path) {
    std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

const char* const RUSSIAN_LIST =
    "# the crab on the shore\n"
    "CRAB   Щёлк-щёлк! Кто идёт?\r\n"
    "\n"
    "LAMP\tБез масла\\nлампа не горит \\\\ никак\n";

TEST(ToolCaptions, ImportWritesOneFilePerCaptionAndExportGivesTheListBack) {
    TempFolder dir;
    write_text(dir / "ru.txt", RUSSIAN_LIST);
    write_text(dir / "en.txt", "CRAB Click-click! Who goes there?\n");
    // Without --lang the captions are the Russian ones and go straight into CAP/; with --lang en
    // they go into CAP/EN/. Both languages can therefore hold a CRAB side by side.
    ToolRun ru = run_tool({"import-captions", dir / "ru.txt", dir.path()});
    ASSERT_EQ(ru.status, 0) << ru.err;
    EXPECT_NE(ru.out.find("2 captions written"), std::string::npos) << ru.out;
    ASSERT_EQ(run_tool({"import-captions", dir / "en.txt", dir.path(), "--lang", "en"}).status, 0);
    EXPECT_EQ(file_text(dir / "CAP/CRAB.TXT"), "Щёлк-щёлк! Кто идёт?\n");
    EXPECT_EQ(file_text(dir / "CAP/LAMP.TXT"), "Без масла\nлампа не горит \\ никак\n");
    EXPECT_EQ(file_text(dir / "CAP/EN/CRAB.TXT"), "Click-click! Who goes there?\n");

    // Export gives back the captions, not the bytes of the imported list. The comment and the
    // blank line are gone, one space follows each name, lines end in a plain newline, and the line
    // break and backslash are escaped again.
    const std::string russian_back = "CRAB Щёлк-щёлк! Кто идёт?\nLAMP Без масла\\nлампа не горит \\\\ никак\n";
    ToolRun out = run_tool({"export-captions", dir.path()});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, russian_back);

    // The same from the packed archive, into a file.
    ASSERT_EQ(run_tool({"pack", dir.path(), dir / "GAME1.WAD"}).status, 0);
    // A second path makes export write there; without one, as in the last check of this test, the
    // list goes to standard output.
    ToolRun packed = run_tool({"export-captions", dir / "GAME1.WAD", dir / "back.txt", "--lang", "en"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(file_text(dir / "back.txt"), "CRAB Click-click! Who goes there?\n");
    EXPECT_EQ(run_tool({"export-captions", dir / "GAME1.WAD"}).out, russian_back);
}

TEST(ToolCaptions, ImportRefusesBadLinesAndWritesNothing) {
    TempFolder dir;
    write_text(dir / "list.txt",
               "GOOD fine\n"
               "TOOLONGNAME text\n"
               "EMPTY\n"
               "BROKEN \xD0 text\n"
               "GOOD again\n");
    ToolRun r = run_tool({"import-captions", dir / "list.txt", dir.path()});
    EXPECT_EQ(r.status, 1);
    for (const char* message : {"line 2: the resource name 'TOOLONGNAME' is longer than 7 characters",
                                "line 3: 'EMPTY' has no text", "line 4: not UTF-8 at byte 0",
                                "line 5: 'GOOD' is given twice", "4 problems, nothing written"})
        EXPECT_NE(r.err.find(message), std::string::npos) << message << "\n" << r.err;
    EXPECT_FALSE(file_exists(dir / "CAP/GOOD.TXT"));
    // Status 2 marks a wrong command line and status 1 bad content. The list is still the bad one
    // here, so the unknown language has to win over its problems.
    EXPECT_EQ(run_tool({"import-captions", dir / "list.txt", dir.path(), "--lang", "de"}).status, 2);
}

TEST(ToolCaptions, CheckReportsACaptionWithoutItsSoundOrTooLongForTheView) {
    std::string long_text;
    // Forty times 12 characters make 480, far beyond what three lines of the view can show.
    for (int i = 0; i < 40; ++i) long_text += "слово слово ";
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // An entry is name, type, language and data. Type 3 is a sound and 4 a caption; language 0 is
    // Russian and 1 English.
    std::vector<FixtureEntry> entries = {
        {"KNOCK", 3, 0, make_wave_from_samples(test_signal(800, 300, 5000))},
        {"KNOCK", 4, 0, text("Тук-тук.")},
        {"KNOCK", 4, 1, text(long_text)},
        {"GHOST", 4, 0, text("Никого.")},
        {"GHOST", 4, 1, text("Nobody is there.")},
        {"ODD", 4, 0, text("bad \xFF byte")},
        {"ODD", 3, 1, make_wave_from_samples(test_signal(800, 300, 5000))},
    };
    TempFolder dir;
    ASSERT_TRUE(write_loose_layout(dir.path(), entries));
    // The same entries are checked first as loose files and then packed. The archive goes into a
    // folder of its own, so the second check cannot see the loose files.
    for (bool archive : {false, true}) {
        std::string data = dir.path();
        const char* prefix = "CAP/EN/KNOCK.TXT";
        if (archive) {
            ASSERT_TRUE(make_folders(dir / "packed"));
            ASSERT_EQ(run_tool({"pack", dir.path(), dir / "packed/GAME1.WAD"}).status, 0);
            data = dir / "packed";
            prefix = "GAME1.WAD: KNOCK (caption, en)";
        }
        ToolRun r = run_tool({"check", data});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(std::string(prefix) + ": too long for three lines of the view"), std::string::npos)
            << r.out;
        // GHOST has captions in both languages and no sound at all, so a single message speaks for
        // both games.
        EXPECT_NE(r.out.find("caption GHOST has no sound GHOST to go with (neither the Russian nor the English game)"),
                  std::string::npos)
            << r.out;
        // Only the English sound: a Russian game reads no EN/ folder, but an archive's other language.
        EXPECT_EQ(r.out.find("caption ODD has no sound ODD to go with (the Russian game)") != std::string::npos,
                  !archive)
            << r.out;
        // "bad " fills bytes 0 to 3, which puts the 0xFF at byte 4.
        EXPECT_NE(r.out.find("the text is not UTF-8 at byte 4"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Тук"), std::string::npos) << "the Russian KNOCK is fine\n" << r.out;
        // KNOCK has only a Russian sound, and that is enough for its English caption too: no
        // missing sound may be reported for it.
        EXPECT_EQ(r.out.find("caption KNOCK"), std::string::npos) << r.out;
    }
}

}  // namespace
