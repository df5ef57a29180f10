// Scaling of the picture into the window, pointer mapping, the first
// window size, the command line, the language and the per-user folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sdl/command_line.h"
#include "sdl/view_math.h"

namespace {

TEST(PictureRect, FillsTheHeightAt4To3AndIsCentred) {
    struct Case {
        int32_t client_width, client_height;
        ViewRect expected;
    };
    const Case cases[] = {
        {1280, 720, {160, 0, 960, 720}},
        {640, 960, {-320, 0, 1280, 960}},  // only the middle half of the picture shows
        {1280, 960, {0, 0, 1280, 960}},
        {640, 480, {0, 0, 640, 480}},
        {1921, 1080, {240, 0, 1440, 1080}},
        {1001, 1001, {-166, 0, 1334, 1001}},  // truncation toward zero
        {800, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ViewRect r = picture_rect(c.client_width, c.client_height);
        EXPECT_EQ(r.x, c.expected.x) << c.client_width << "x" << c.client_height;
        EXPECT_EQ(r.width, c.expected.width) << c.client_width << "x" << c.client_height;
        EXPECT_EQ(r.height, c.expected.height) << c.client_width << "x" << c.client_height;
    }
}

TEST(MapPointer, ClientPointsToFrameBufferPoints) {
    struct Case {
        int32_t client_width, client_height, x, y, pointer_x, pointer_y;
    };
    const Case cases[] = {
        {1280, 720, 160, 0, 0, 0},
        {1280, 720, 1119, 719, 639, 479},
        {1280, 720, 640, 360, 320, 240},
        {1280, 720, 0, 0, -106, 0},     // over the black side: outside the picture, not clamped
        {1280, 720, 1279, 0, 746, 0},
        {640, 960, 0, 0, 160, 0},       // the client's left edge
        {640, 960, 639, 959, 479, 479},
        {640, 480, 100, 200, 100, 200},  // the identity at 640x480
        {1280, 720, 159, -5, 0, -3},     // -1 * 640 / 960 truncates toward zero
    };
    for (const Case& c : cases) {
        int32_t x = 12345, y = 12345;
        ASSERT_TRUE(map_pointer(c.client_width, c.client_height, c.x, c.y, &x, &y));
        EXPECT_EQ(x, c.pointer_x) << c.client_width << "x" << c.client_height << " at " << c.x << "," << c.y;
        EXPECT_EQ(y, c.pointer_y) << c.client_width << "x" << c.client_height << " at " << c.x << "," << c.y;
    }
    int32_t x = 7, y = 8;
    EXPECT_FALSE(map_pointer(800, 0, 10, 10, &x, &y)) << "a client without height (minimised)";
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_TRUE(pointer_over_picture(0, 0));
    EXPECT_TRUE(pointer_over_picture(639, 479));
    EXPECT_FALSE(pointer_over_picture(640, 10));
    EXPECT_FALSE(pointer_over_picture(10, -1));
}

TEST(DefaultClientSize, LargestThatFitsUpTo1280x960) {
    struct Case {
        int32_t usable_width, usable_height, width, height;
    };
    const Case cases[] = {
        {1920, 1040, 1280, 960}, {1280, 960, 1280, 960}, {1366, 728, 968, 726},
        {1024, 768, 1024, 768},  {800, 1200, 800, 600},  {600, 400, 640, 480},
    };
    for (const Case& c : cases) {
        int32_t width = 0, height = 0;
        default_client_size(c.usable_width, c.usable_height, &width, &height);
        EXPECT_EQ(width, c.width) << c.usable_width << "x" << c.usable_height;
        EXPECT_EQ(height, c.height) << c.usable_width << "x" << c.usable_height;
        EXPECT_EQ(width * 3, height * 4);
    }
}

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
    EXPECT_EQ(parse({"--", "-odd-name"}).data, "-odd-name");
    parse({"--bogus"}, false);
    parse({"-run"}, false);
    parse({"one", "two"}, false);
}

TEST(Language, FromTheLocale) {
    struct Case {
        const char* locale;
        int language;
    };
    const Case cases[] = {
        {"ru_RU.UTF-8", 0}, {"uk_UA.UTF-8", 0}, {"be_BY", 0}, {"ru", 0},  {"en_GB.UTF-8", 1},
        {"C", 1},           {"POSIX", 1},       {"rus", 1},   {"bez", 1}, {"", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(language_from_locale(c.locale), c.language) << c.locale;
    EXPECT_EQ(language_from_locale(nullptr), 1);

    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "uk_UA.UTF-8", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(language_from_environment(), 0) << "an empty LC_ALL does not count";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(language_from_environment(), 1);
}

TEST(UserDataFolder, XdgThenHome) {
    EXPECT_EQ(user_data_folder("/x/data", "/home/p"), "/x/data/molvo");
    EXPECT_EQ(user_data_folder(nullptr, "/home/p"), "/home/p/.local/share/molvo");
    EXPECT_EQ(user_data_folder("", "/home/p"), "/home/p/.local/share/molvo");
    EXPECT_EQ(user_data_folder("relative", "/home/p"), "/home/p/.local/share/molvo") << "XDG paths must be absolute";
    EXPECT_EQ(user_data_folder(nullptr, nullptr), "");
}

}  // namespace
