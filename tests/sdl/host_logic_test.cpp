// The SDL host's command line, the language and the per-user folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "sdl/command_line.h"

namespace {

// Puts a program name in front, as in a real argv, and parses the rest. With expect_ok false the
// parser must refuse the arguments and also say why; the options are returned in both cases.
HostOptions parse(std::vector<const char*> args, bool expect_ok = true) {
    args.insert(args.begin(), "molvo");
    HostOptions options;
    std::string error;
    EXPECT_EQ(parse_command_line(int(args.size()), args.data(), &options, &error), expect_ok) << error;
    if (!expect_ok) {
        EXPECT_FALSE(error.empty());
    }
    return options;
}

TEST(CommandLine, OptionsAndTheDataFolder) {
    // -1 means that the command line did not choose, which keeps it apart from the choices 0 and
    // 1.
    EXPECT_EQ(parse({}).language, -1);
    EXPECT_EQ(parse({}).fullscreen, -1);
    EXPECT_EQ(parse({"-ru"}).language, 0);
    EXPECT_EQ(parse({"-en"}).language, 1);
    EXPECT_EQ(parse({"-ru", "-en"}).language, 1);
    EXPECT_EQ(parse({"-en", "-ru"}).language, 1) << "English wins in either order";
    EXPECT_EQ(parse({"--fullscreen"}).fullscreen, 1);
    EXPECT_EQ(parse({"--fullscreen", "--window"}).fullscreen, 0);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
    EXPECT_EQ(parse({"-en", "some/folder"}).data, "some/folder");
    // After "--" a leading dash no longer makes an option, so such a folder can still be named.
    EXPECT_EQ(parse({"--", "-odd-name"}).data, "-odd-name");
    parse({"--bogus"}, false);
    // Begins with the valid "-ru", so matching by prefix would wrongly accept it.
    parse({"-run"}, false);
    parse({"one", "two"}, false);
}

TEST(Language, FromTheLocale) {
    struct Case {
        const char* locale;
        int language;
    };
    // Only the whole language codes ru, uk and be give 0. "rus" and "bez" merely begin with one of
    // them, so comparing two letters is not enough.
    const Case cases[] = {
        {"ru_RU.UTF-8", 0}, {"uk_UA.UTF-8", 0}, {"be_BY", 0}, {"ru", 0},  {"en_GB.UTF-8", 1},
        {"C", 1},           {"POSIX", 1},       {"rus", 1},   {"bez", 1}, {"", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(language_from_locale(c.locale), c.language) << c.locale;
    // getenv returns null for a variable that is not set.
    EXPECT_EQ(language_from_locale(nullptr), 1);

    setenv("LC_ALL", "", 1);
    // LC_MESSAGES and LANG disagree on purpose: the result 0 shows that LC_MESSAGES is asked
    // first.
    setenv("LC_MESSAGES", "uk_UA.UTF-8", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(language_from_environment(), 0) << "an empty LC_ALL does not count";
    // LC_MESSAGES still says uk_UA here, so the result 1 can only come from LC_ALL.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(language_from_environment(), 1);
}

TEST(UserDataFolder, XdgThenHomeThenTheAccountsHomeElseNone) {
    // An XDG folder gets just /molvo added, while either home folder gets /.local/share/molvo.
    EXPECT_EQ(user_data_folder("/x/data", "/home/p", "/home/q"), "/x/data/molvo");
    EXPECT_EQ(user_data_folder(nullptr, "/home/p", "/home/q"), "/home/p/.local/share/molvo");
    EXPECT_EQ(user_data_folder("", "/home/p", nullptr), "/home/p/.local/share/molvo");
    EXPECT_EQ(user_data_folder("relative", "/home/p", nullptr), "/home/p/.local/share/molvo")
        << "XDG paths must be absolute";
    EXPECT_EQ(user_data_folder(nullptr, nullptr, "/home/q"), "/home/q/.local/share/molvo");
    EXPECT_EQ(user_data_folder(nullptr, "here", "/home/q"), "/home/q/.local/share/molvo") << "so must HOME";
    EXPECT_EQ(user_data_folder(nullptr, nullptr, nullptr), "") << "never the current folder";
    // Empty values count as missing; joined as they are, they would give /.local/share/molvo at
    // the root.
    EXPECT_EQ(user_data_folder("", "", ""), "");
}

// A build plays the demo beside it; an installed program, after the current
// folder, the demo that was installed with it.
TEST(DefaultDataFolders, BesideTheProgramThenHereThenTheInstalledDemo) {
    using Folders = std::vector<std::string>;
    // The last folder is found from the parent of the program's folder: /src/build leads to /src,
    // then /src/share/molvo.
    EXPECT_EQ(default_data_folders("/src/build"), (Folders{"/src/build/demo", ".", "/src/share/molvo"}));
    EXPECT_EQ(default_data_folders("/usr/local/bin"),
              (Folders{"/usr/local/bin/demo", ".", "/usr/local/share/molvo"}));
    EXPECT_EQ(default_data_folders("/usr/games"), (Folders{"/usr/games/demo", ".", "/usr/share/molvo"}));
    // The parent is the root here, and the result must not begin with two slashes.
    EXPECT_EQ(default_data_folders("/bin"), (Folders{"/bin/demo", ".", "/share/molvo"}));
    EXPECT_EQ(default_data_folders(""), (Folders{"."})) << "a program that does not know where it is";
}

TEST(Usage, SaysWhereSettingsAndSavesAreKept) {
    EXPECT_NE(usage_text("/home/p/.local/share/molvo").find("GAME.SAV"), std::string::npos);
    // The colon before and the full stop after show that the folder is printed whole, with nothing
    // added.
    EXPECT_NE(usage_text("/home/p/.local/share/molvo").find(": /home/p/.local/share/molvo.\n"), std::string::npos);
    EXPECT_NE(usage_text("").find("nowhere"), std::string::npos);
}

}  // namespace
