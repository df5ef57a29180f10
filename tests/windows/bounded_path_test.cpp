// Paths in 260-character buffers are refused, never cut.
#include "win/bounded_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The capacity counts the terminating zero: 250 + 9 characters fill 259 places and the zero takes
// the 260th, so one more X has nowhere to go.
TEST(BoundedPath, AppendFitsUpToTheLastCharacterAndRefusesOneMore) {
    char buffer[PATH_CAPACITY];
    std::string start(250, 'a');
    std::strcpy(buffer, start.c_str());
    EXPECT_TRUE(path_append(buffer, PATH_CAPACITY, "123456789"));  // 259 characters and the zero
    EXPECT_EQ(std::string(buffer), start + "123456789");
    EXPECT_FALSE(path_append(buffer, PATH_CAPACITY, "X"));
    EXPECT_EQ(std::string(buffer), start + "123456789");  // unchanged, not cut
}

TEST(BoundedPath, JoinThatDoesNotFitLeavesAnEmptyPath) {
    // 7 + 7 characters and the zero take 15 of the 16 places; with "\\X" added it would be 17.
    // Unlike a refused append, a refused join empties the buffer.
    char buffer[16];
    EXPECT_TRUE(path_join(buffer, sizeof buffer, "C:\\Data", "\\MOLVO\\"));
    EXPECT_STREQ(buffer, "C:\\Data\\MOLVO\\");
    EXPECT_FALSE(path_join(buffer, sizeof buffer, "C:\\Data\\X", "\\MOLVO\\"));
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(path_join(buffer, sizeof buffer, "C:\\A very long folder", ""));
    EXPECT_STREQ(buffer, "");
}

TEST(BoundedPath, WidePaths) {
    // The capacity is in characters, so 13 is passed and not sizeof, which counts bytes.
    wchar_t buffer[13];
    EXPECT_TRUE(path_join(buffer, 13, L"C:\\Users", L"\\42\\"));  // 12 and the zero
    EXPECT_EQ(std::wstring(buffer), L"C:\\Users\\42\\");
    EXPECT_FALSE(path_append(buffer, 13, L"x"));
    EXPECT_EQ(std::wstring(buffer), L"C:\\Users\\42\\");
}

}  // namespace
