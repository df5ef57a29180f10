// The temporary folder and the program runner that molvo-tool and the
// tests share: what a run gives back, and what a folder leaves behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "posix/run_program.h"
#include "posix/temp_folder.h"

namespace {

// lstat looks at the name itself, so a symbolic link counts as present even when its target is
// gone.
bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

TEST(RunProgramTest, StatusOutputAndErrorOfARun) {
    struct Case {
        const char* script;
        int status;
        std::string out, err;
    } cases[] = {
        {"echo one; echo two >&2", 0, "one\n", "two\n"},
        {"printf 'no newline'; exit 3", 3, "no newline", ""},
        {"head -c 300000 /dev/zero | tr '\\0' x; head -c 300000 /dev/zero | tr '\\0' y >&2", 0,
         std::string(300000, 'x'), std::string(300000, 'y')},  // both pipes fuller than a pipe holds
        {"cat", 0, "", ""},                                    // standard input is empty
        {"kill -9 $$", 128 + 9, "", ""},
    };
    for (const Case& c : cases) {
        // Each script is a single argument to sh, so the shell does the redirecting, and out and
        // err must come back separately.
        ProgramRun run = run_program({"sh", "-c", c.script});
        EXPECT_EQ(run.status, c.status) << c.script;
        EXPECT_EQ(run.out, c.out) << c.script;
        EXPECT_EQ(run.err, c.err) << c.script;
        // An exit status such as 3 is a normal end and leaves error empty; the run ended by signal
        // 9 gives 128 + 9 = 137 and must explain itself in error.
        EXPECT_EQ(run.error.empty(), c.status < 128) << c.script << ": " << run.error;
    }
}

TEST(RunProgramTest, LinesGoToTheHandlerTheLastOneWithoutItsNewline) {
    std::vector<std::string> lines;
    ProgramOptions options;
    options.on_line = [&](const std::string& line) { lines.push_back(line); };
    // The program gets the backslashes as written and printf turns them into three newlines, which
    // makes four lines, the empty third one included.
    ProgramRun run = run_program({"printf", "a\\nbb\\n\\nlast"}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "bb", "", "last"}));
    // With a handler set, the output goes to it alone and out stays empty.
    EXPECT_EQ(run.out, "");
}

TEST(RunProgramTest, ArgumentsReachTheProgramAsTheyAreWithTheGivenEnvironment) {
    // The options hold only a pointer to this list, so it has to live until the run is over.
    const std::vector<std::string> environment = {"MOLVO_WORD=two words", "PATH=/usr/bin:/bin"};
    ProgramOptions options;
    options.environment = &environment;
    // The word after the script becomes $0, so "$@" holds the last three arguments. printf repeats
    // its format for each value, and HOME is not in the given environment, which leaves the empty
    // value before the final bar.
    ProgramRun run = run_program({"sh", "-c", "printf '%s|' \"$@\" \"$MOLVO_WORD\" \"$HOME\"", "sh", "$HOME", "a b", "*"},
                                 options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "$HOME|a b|*|two words||");
}

TEST(RunProgramTest, AProgramThatIsNotThereDoesNotStart) {
    // The first name has no slash and is searched for on PATH; the second is a path of its own.
    for (const char* name : {"molvo-no-such-program", "/no/such/folder/program"}) {
        ProgramRun run = run_program({name});
        EXPECT_EQ(run.status, -1) << name;
        EXPECT_NE(run.error.find("not found"), std::string::npos) << run.error;
        EXPECT_FALSE(program_available(name)) << name;
    }
    EXPECT_TRUE(program_available("sh"));
    EXPECT_FALSE(program_available("."));  // a folder on PATH is no program
}

TEST(TempFolderTest, FolderIsPrivateAndGoesWithItsFilesButNotWhatTheyLinkTo) {
    // Declared outside the inner block, so the link's target still exists while the other folder
    // is being removed.
    TempFolder outside("molvo-outside");
    ASSERT_TRUE(outside.ok());
    std::FILE* kept = std::fopen((outside / "kept.txt").c_str(), "w");
    ASSERT_NE(kept, nullptr);
    std::fclose(kept);
    std::string path;
    {
        TempFolder folder("molvo-scratch");
        ASSERT_TRUE(folder.ok());
        path = folder.path();
        EXPECT_NE(path.find("/molvo-scratch-"), std::string::npos) << path;
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0755), 0);
        std::FILE* file = std::fopen((folder / "sub/file").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        // A removal that went through this link would delete kept.txt as well.
        ASSERT_EQ(::symlink(outside.path().c_str(), (folder / "link").c_str()), 0);
    }
    // The folder's destructor has run at the end of the block above.
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(exists(outside / "kept.txt"));
}

}  // namespace
