// The installer's texts and folders, and which install folders the
// uninstaller may hand to the command interpreter.
#include "win/setup/install_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each %P is replaced, including two in a row, while a percent sign without the P is copied as it
// stands.
TEST(InstallRules, TitleGoesIntoEveryMark) {
    char out[64];
    EXPECT_TRUE(put_title("Welcome to the %P Setup. It installs %P.", "Pellwick", out, sizeof out));
    EXPECT_STREQ(out, "Welcome to the Pellwick Setup. It installs Pellwick.");
    EXPECT_TRUE(put_title("no mark", "Pellwick", out, sizeof out));
    EXPECT_STREQ(out, "no mark");
    EXPECT_TRUE(put_title("%P%P", "ab", out, sizeof out));
    EXPECT_STREQ(out, "abab");
    EXPECT_TRUE(put_title("100%", "x", out, sizeof out));  // a lone percent sign stays
    EXPECT_STREQ(out, "100%");
    // Even one "Pellwick" needs 9 places with its zero. The refusal must leave an empty string,
    // not the part that would have fitted.
    char small[8];
    EXPECT_FALSE(put_title("%P%P", "Pellwick", small, sizeof small));  // refused, not cut
    EXPECT_STREQ(small, "");
}

// The chosen folder may or may not end in a backslash; either way exactly one stands before the
// added name.
TEST(InstallRules, BrowseProposesAMolvoFolder) {
    const struct {
        const char* chosen;
        const char* destination;
    } cases[] = {
        {"D:\\", "D:\\Molvo"},
        {"D:\\Games", "D:\\Games\\Molvo"},
        {"C:\\Program Files\\", "C:\\Program Files\\Molvo"},
    };
    for (const auto& c : cases) {
        char out[260];
        EXPECT_TRUE(browse_destination(c.chosen, out, sizeof out)) << c.chosen;
        EXPECT_STREQ(out, c.destination);
    }
    // 3 + 251 characters plus the 6 of "\\Molvo" make 260, which leaves no place for the zero in a
    // buffer of 260.
    std::string deep = "C:\\" + std::string(251, 'd');  // 260 characters with "\\Molvo"
    char out[260];
    EXPECT_FALSE(browse_destination(deep.c_str(), out, sizeof out));
    EXPECT_STREQ(out, "");
}

TEST(InstallRules, InstallFolderEndsWithABackslashOrIsRefused) {
    char out[260];
    EXPECT_TRUE(install_folder("C:\\Games\\Molvo", out, sizeof out));
    EXPECT_STREQ(out, "C:\\Games\\Molvo\\");
    // One character more would need 261 places, so the added backslash has to be counted before
    // the folder is accepted.
    std::string fits = "C:\\" + std::string(255, 'f');  // 258 characters, the backslash and the zero
    EXPECT_TRUE(install_folder(fits.c_str(), out, sizeof out));
    std::string longer = fits + "g";
    EXPECT_FALSE(install_folder(longer.c_str(), out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(install_folder("", out, sizeof out));
}

// Parents come before their children, so a callback that creates each prefix finds the parent
// already there. The drive's own backslash is the third character and is passed over, which is why
// "D:\\" yields no call.
TEST(InstallRules, FoldersAreMadeFromTheFourthCharacterOn) {
    std::vector<std::string> made;
    // The lambda captures nothing and gets the vector through the context pointer. It stores a
    // copy of each prefix, as the path buffer is changed back afterwards.
    auto record = [](const char* prefix, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(prefix);
    };
    // A writable array, not a literal, because the walk alters the path while it runs and then
    // restores it.
    char path[] = "C:\\Games\\Molvo\\";
    for_each_folder_prefix(path, record, &made);
    EXPECT_EQ(made, (std::vector<std::string>{"C:\\Games", "C:\\Games\\Molvo"}));
    EXPECT_STREQ(path, "C:\\Games\\Molvo\\");  // put back
    made.clear();
    char root[] = "D:\\";
    for_each_folder_prefix(root, record, &made);
    EXPECT_TRUE(made.empty());
}

// Positions round down, so one byte short of a mebibyte still counts as 0. A range of 70000
// mebibytes wraps to 70000 - 65536 = 4464.
TEST(InstallRules, ProgressCountsWholeMebibytesIn16Bits) {
    EXPECT_EQ(progress_position(1048575), 0);
    EXPECT_EQ(progress_position(1048576), 1);
    EXPECT_EQ(progress_position(int64_t(200) * 1048576 + 5), 200);
    EXPECT_EQ(progress_range(int64_t(70000) * 1048576), uint16_t(70000));  // taken to 16 bits
}

TEST(InstallRules, OnlySafeInstallFoldersMayBeRemoved) {
    // With true the whole subtree is protected, with false the folder itself and its ancestors, so
    // a folder below "C:\\Program Files" may still be removed. Empty and null entries match
    // nothing, and a trailing backslash in an entry makes no difference.
    const ProtectedFolder system[] = {
        {"C:\\Windows", true},
        {"C:\\Program Files", false},
        {"C:\\Users\\ann", false},
        {"C:\\Users\\ann\\Desktop\\", false},
        {"", false},
        {nullptr, false},
    };
    // An accepted value comes back without its trailing backslash and with its letter case kept,
    // though comparison with the protected folders ignores case.
    const struct {
        const char* value;
        const char* folder;  // nullptr: refused
    } cases[] = {
        {"C:\\Games\\Molvo\\", "C:\\Games\\Molvo"},
        {"C:\\Games\\My Molvo\\", "C:\\Games\\My Molvo"},            // spaces are fine inside quotes
        {"c:\\games\\molvo", "c:\\games\\molvo"},                    // no trailing backslash
        {"C:\\Program Files\\Molvo\\", "C:\\Program Files\\Molvo"},  // below a protected folder
        {"C:\\Users\\ann\\Games\\Molvo\\", "C:\\Users\\ann\\Games\\Molvo"},
        {"C:\\", nullptr},                     // a drive root
        {"C:", nullptr},
        {"D:\\\\", nullptr},                   // an empty part
        {"Games\\Molvo\\", nullptr},           // relative
        {"\\Games\\Molvo\\", nullptr},
        {"\\\\server\\share\\Molvo\\", nullptr},
        {"C:\\Windows\\", nullptr},            // system folders
        {"c:\\windows\\system32\\", nullptr},  // inside a protected subtree
        {"C:\\Program Files\\", nullptr},
        {"C:\\Users\\", nullptr},              // an ancestor of a protected folder
        {"C:\\Users\\ANN\\", nullptr},
        {"C:\\Users\\ann\\Desktop", nullptr},
        {"C:\\Games\\..\\", nullptr},          // parts that climb or vanish
        {"C:\\Games\\.\\Molvo\\", nullptr},
        {"C:\\Games\\...\\", nullptr},
        {"C:\\Games\\ . \\", nullptr},
        {"C:\\Games\\A&B\\", nullptr},         // characters the command interpreter acts on
        {"C:\\Games\\\" & del C:\\x\\", nullptr},
        {"C:\\Games\\a|b\\", nullptr},
        {"C:\\Games\\a<b\\", nullptr},
        {"C:\\Games\\a>b\\", nullptr},
        {"C:\\Games\\a^b\\", nullptr},
        {"C:\\Games\\%PATH%\\", nullptr},
        {"C:\\Games/Molvo\\", nullptr},
        {"C:\\Games\\a\tb\\", nullptr},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that a refusal has to clear the buffer itself; an untouched one
        // would fail the check for an empty string.
        char folder[260] = "unchanged";
        bool removable = removable_install_folder(c.value, system, std::size(system), folder, sizeof folder);
        if (c.folder) {
            EXPECT_TRUE(removable) << c.value;
            EXPECT_STREQ(folder, c.folder) << c.value;
        } else {
            EXPECT_FALSE(removable) << c.value;
            EXPECT_STREQ(folder, "") << c.value;
        }
    }
}

// With no protected folders, length alone decides. The first folder takes 14 characters and the
// zero once its trailing backslash is gone; the second needs 19 places of the 16.
TEST(InstallRules, RemovableFolderMustFitItsBuffer) {
    char folder[16];
    EXPECT_TRUE(removable_install_folder("C:\\Games\\Molvo\\", nullptr, 0, folder, sizeof folder));
    EXPECT_FALSE(removable_install_folder("C:\\Games\\Molvo1234\\", nullptr, 0, folder, sizeof folder));
}

}  // namespace
