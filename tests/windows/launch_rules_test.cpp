// The start-up decisions of the Windows builds: role, installer name, language.
#include "win/setup/launch_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int find_calls;
bool installed;

bool fake_find_installed() {
    ++find_calls;
    return installed;
}

struct RoleCase {
    const char* command_line;
    const char* module_path;
    bool installed;
    LaunchRole role;
    bool asks_for_installed_copy;
};

TEST(LaunchRules, DispatchOrder) {
    const RoleCase cases[] = {
        // "-uninst" beats every other switch and an installer name, without looking for a copy.
        {"-uninst -run -setup", "C:\\Games\\Setup_x64.exe", true, LaunchRole::UNINSTALL, false},
        {"x-uninstx", "C:\\Games\\MOLVO_x64.exe", false, LaunchRole::UNINSTALL, false},
        {"-run", "C:\\Games\\Setup_W95.exe", true, LaunchRole::LAUNCH_INSTALLED, true},
        // "-run" with no installed copy goes on as if it were absent.
        {"-run", "C:\\Games\\Setup_W95.exe", false, LaunchRole::INSTALL, true},
        {"-run -setup", "C:\\Games\\MOLVO_x64.exe", false, LaunchRole::INSTALL, true},
        {"-run", "C:\\Games\\MOLVO_x64.exe", false, LaunchRole::GAME, true},
        {"-setup", "C:\\Games\\MOLVO_x64.exe", true, LaunchRole::INSTALL, false},
        {"", "D:\\SETUP.EXE", true, LaunchRole::INSTALL, false},
        {"", "C:\\Games\\MySetup.exe", true, LaunchRole::GAME, false},
        // Switches are case-sensitive.
        {"-UNINST -Setup -RUN", "C:\\Games\\MOLVO_x64.exe", true, LaunchRole::GAME, false},
        // A path without a backslash is never an installer name.
        {"", "Setup_x64.exe", true, LaunchRole::GAME, false},
        {nullptr, "C:\\MOLVO_W95.exe", true, LaunchRole::GAME, false},
    };
    for (const RoleCase& c : cases) {
        SCOPED_TRACE(std::string(c.command_line ? c.command_line : "(none)") + " / " + c.module_path);
        char path[260];
        std::strcpy(path, c.module_path);
        find_calls = 0;
        installed = c.installed;
        EXPECT_EQ(choose_role(c.command_line, path, fake_find_installed), c.role);
        EXPECT_EQ(find_calls, c.asks_for_installed_copy ? 1 : 0);
    }
}

TEST(LaunchRules, SetupNameCutsThePathToItsFolder) {
    struct Case {
        const char* path;
        bool setup;
        const char* after;
    };
    const Case cases[] = {
        {"C:\\Games\\Setup_W95.exe", true, "C:\\Games"},
        {"C:\\Games\\Setup_x64.exe", true, "C:\\Games"},
        {"E:\\SETUP.EXE", true, "E:"},
        {"C:\\Setup Files\\setup", true, "C:\\Setup Files"},
        // The folder is cut off whatever the answer.
        {"C:\\Games\\MySetup.exe", false, "C:\\Games"},
        {"C:\\Games\\SETU.EXE", false, "C:\\Games"},
        {"C:\\Games\\", false, "C:\\Games"},
        // Only A to Z are lowered: a byte above 127 stays, and the name still counts.
        {"C:\\\xC0\\SETUP\xC0.EXE", true, "C:\\\xC0"},
        // Without a backslash nothing changes.
        {"SETUP.EXE", false, "SETUP.EXE"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char path[260];
        std::strcpy(path, c.path);
        EXPECT_EQ(is_setup_name(path), c.setup);
        EXPECT_STREQ(path, c.after);
    }
}

TEST(LaunchRules, SetupNameLowersTheNameInPlace) {
    char path[] = "C:\\Dir\\SETUP_X64.EXE";
    ASSERT_TRUE(is_setup_name(path));
    EXPECT_STREQ(path + std::strlen(path) + 1, "setup_x64.exe");
}

TEST(LaunchRules, LanguageOfTheSystemOrUser) {
    const struct {
        uint32_t id;
        int language;
    } cases[] = {
        {0x0419, LANGUAGE_RUSSIAN},  {0x0422, LANGUAGE_RUSSIAN},  // Ukrainian
        {0x0423, LANGUAGE_RUSSIAN},                               // Belarusian
        {0x0819, LANGUAGE_RUSSIAN},                               // Russian (Moldova): low 8 bits
        {0x0409, LANGUAGE_ENGLISH},  {0x0407, LANGUAGE_ENGLISH},  {0x0000, LANGUAGE_ENGLISH},
        {0x0119, LANGUAGE_RUSSIAN},  {0x1924, LANGUAGE_ENGLISH},  // only the low byte counts
    };
    for (const auto& c : cases) EXPECT_EQ(language_from_id(c.id), c.language) << std::hex << c.id;
}

TEST(LaunchRules, RegistryLanguageOutsideZeroAndOneIsTheFallback) {
    EXPECT_EQ(language_from_registry(true, 0, LANGUAGE_ENGLISH), LANGUAGE_RUSSIAN);
    EXPECT_EQ(language_from_registry(true, 1, LANGUAGE_RUSSIAN), LANGUAGE_ENGLISH);
    for (uint32_t bad : {2u, 7u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(language_from_registry(true, bad, LANGUAGE_RUSSIAN), LANGUAGE_RUSSIAN) << bad;
        EXPECT_EQ(language_from_registry(true, bad, LANGUAGE_ENGLISH), LANGUAGE_ENGLISH) << bad;
    }
    EXPECT_EQ(language_from_registry(false, 1, LANGUAGE_RUSSIAN), LANGUAGE_RUSSIAN);
}

TEST(LaunchRules, LanguageSwitches) {
    const struct {
        const char* command_line;
        int before;
        int after;
    } cases[] = {
        {"-ru", LANGUAGE_ENGLISH, LANGUAGE_RUSSIAN},
        {"-en", LANGUAGE_RUSSIAN, LANGUAGE_ENGLISH},
        {"-ru -en", LANGUAGE_RUSSIAN, LANGUAGE_ENGLISH},
        {"-en -ru", LANGUAGE_RUSSIAN, LANGUAGE_ENGLISH},  // English wins in either order
        {"-run", LANGUAGE_ENGLISH, LANGUAGE_RUSSIAN},     // "-run" holds "-ru"
        {"-run -en", LANGUAGE_RUSSIAN, LANGUAGE_ENGLISH},
        {"", LANGUAGE_RUSSIAN, LANGUAGE_RUSSIAN},
        {"-RU", LANGUAGE_ENGLISH, LANGUAGE_ENGLISH},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(language_from_switches(c.command_line, c.before), c.after) << c.command_line;
    }
}

TEST(LaunchRules, StoreLanguageNames) {
    EXPECT_EQ(language_from_store("russian"), LANGUAGE_RUSSIAN);
    EXPECT_EQ(language_from_store("ukrainian"), LANGUAGE_RUSSIAN);
    for (const char* other : {"english", "Russian", "russian ", "german", "", "belarusian"}) {
        EXPECT_EQ(language_from_store(other), LANGUAGE_ENGLISH) << other;
    }
    EXPECT_EQ(language_from_store(nullptr), LANGUAGE_ENGLISH);
}

}  // namespace
