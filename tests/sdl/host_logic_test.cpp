// Scaling of the picture into the window, pointer mapping, the first
// window size, the command line, the language and the per-user folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "sdl/command_line.h"
#include "sdl/frame_changes.h"
#include "sdl/picture_scaler.h"
#include "sdl/view_math.h"

namespace {

TEST(PictureRect, AsLargeAsFitsAt4To3AndCentred) {
    struct Case {
        int32_t client_width, client_height;
        ViewRect expected;
    };
    const Case cases[] = {
        {1280, 720, {160, 0, 960, 720}},
        {640, 960, {0, 240, 640, 480}},    // taller than 4:3: bars above and below, nothing cut off
        {1280, 960, {0, 0, 1280, 960}},
        {640, 480, {0, 0, 640, 480}},
        {1921, 1080, {240, 0, 1440, 1080}},
        {1001, 1001, {0, 125, 1001, 750}},  // truncation toward zero
        {1000, 751, {0, 0, 1000, 750}},
        {1000, 750, {0, 0, 1000, 750}},
        {1366, 768, {171, 0, 1024, 768}},
        {800, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ViewRect r = picture_rect(c.client_width, c.client_height);
        EXPECT_EQ(r.x, c.expected.x) << c.client_width << "x" << c.client_height;
        EXPECT_EQ(r.y, c.expected.y) << c.client_width << "x" << c.client_height;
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
        {640, 960, 0, 240, 0, 0},        // a taller client: the picture starts below the bar
        {640, 960, 639, 719, 639, 479},
        {640, 960, 320, 100, 320, -140},  // over the bar above: outside the picture
        {640, 480, 100, 200, 100, 200},  // the identity at 640x480
        {1280, 720, 159, -5, 0, -3},     // -1 * 640 / 960 truncates toward zero
    };
    for (const Case& c : cases) {
        int32_t x = 12345, y = 12345;
        ASSERT_TRUE(client_to_frame(picture_rect(c.client_width, c.client_height), c.x, c.y, &x, &y));
        EXPECT_EQ(x, c.pointer_x) << c.client_width << "x" << c.client_height << " at " << c.x << "," << c.y;
        EXPECT_EQ(y, c.pointer_y) << c.client_width << "x" << c.client_height << " at " << c.x << "," << c.y;
    }
    int32_t x = 7, y = 8;
    EXPECT_FALSE(client_to_frame(picture_rect(800, 0), 10, 10, &x, &y)) << "a client without height (minimised)";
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

TEST(ChangedRect, TheSmallestRectangleAroundEveryChange) {
    constexpr int32_t width = 8, height = 6;
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> changed_pixels;  // row, column
        ViewRect expected;
    };
    const Case cases[] = {
        {{}, {0, 0, 0, 0}},                   // a still frame: nothing to show again
        {{{0, 0}}, {0, 0, 1, 1}},             // the first pixel
        {{{5, 7}}, {7, 5, 1, 1}},             // the last pixel
        {{{1, 6}, {4, 2}}, {2, 1, 5, 4}},     // two places: the rectangle around both
        {{{3, 0}, {3, 7}}, {0, 3, 8, 1}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> shown(width * height, 0x1234), now = shown;
        for (auto [row, column] : c.changed_pixels) now[row * width + column] ^= 1;
        ViewRect r = changed_rect(now.data(), shown.data(), width, height);
        EXPECT_EQ(r.x, c.expected.x) << c.changed_pixels.size() << " changes";
        EXPECT_EQ(r.y, c.expected.y) << c.changed_pixels.size() << " changes";
        EXPECT_EQ(r.width, c.expected.width) << c.changed_pixels.size() << " changes";
        EXPECT_EQ(r.height, c.expected.height) << c.changed_pixels.size() << " changes";
    }
}

// A frame buffer of a fixed pseudo-random pattern.
std::vector<uint16_t> patterned_frame(uint32_t seed) {
    std::vector<uint16_t> frame(640 * 480);
    for (uint16_t& p : frame) {
        seed = seed * 1664525u + 1013904223u;
        p = uint16_t(seed >> 16);
    }
    return frame;
}

struct Window {
    int32_t width, height;
    std::vector<uint32_t> pixels;
    Window(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * h, 0xDEADBEEF) {}
};

const PixelLayout xrgb{16, 8, 0};

void draw_whole(PictureScaler& scaler, const std::vector<uint16_t>& frame, Window& window, PixelLayout layout) {
    scale_area(scaler, frame.data(), window.pixels.data(), window.width, layout, scaler.picture);
}

TEST(PictureScaler, At640x480EveryPixelIsItsSourceColour) {
    PictureScaler scaler;
    scaler_set_picture(scaler, picture_rect(640, 480));
    std::vector<uint16_t> frame = patterned_frame(1);
    Window window(640, 480);
    draw_whole(scaler, frame, window, xrgb);
    for (int i : {0, 1, 639, 640, 1000, 307199}) {
        uint16_t p = frame[size_t(i)];
        uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        EXPECT_EQ(window.pixels[size_t(i)], ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2));
    }
    // Another channel order: the same colour, its channels moved.
    Window bgr(640, 480);
    draw_whole(scaler, frame, bgr, PixelLayout{0, 8, 16});
    EXPECT_EQ(bgr.pixels[1000] & 0xFF, window.pixels[1000] >> 16 & 0xFF);
    EXPECT_EQ(bgr.pixels[1000] >> 16 & 0xFF, window.pixels[1000] & 0xFF);
}

TEST(PictureScaler, RedrawingOnlyTheChangedPartGivesTheWholeRedraw) {
    // Scales up, down, by odd factors, with bars at the sides or above and below.
    const std::pair<int32_t, int32_t> clients[] = {{1280, 960}, {1600, 900}, {1001, 1001}, {700, 525}, {320, 400}};
    const ViewRect changes[] = {
        {300, 200, 32, 32},  // a pointer
        {0, 0, 1, 1},        // the corners and edges of the frame
        {639, 479, 1, 1},
        {0, 100, 640, 3},
        {33, 32, 576, 324},  // the view
    };
    for (auto [width, height] : clients) {
        PictureScaler scaler;
        scaler_set_picture(scaler, picture_rect(width, height));
        std::vector<uint16_t> before = patterned_frame(2);
        Window partial(width, height);
        draw_whole(scaler, before, partial, xrgb);
        for (const ViewRect& change : changes) {
            std::vector<uint16_t> after = before;
            for (int32_t y = change.y; y < change.y + change.height; ++y)
                for (int32_t x = change.x; x < change.x + change.width; ++x) after[size_t(y) * 640 + x] ^= 0x5A5A;
            ViewRect area = scaled_area(scaler, change);
            ASSERT_GT(area.width, 0);
            EXPECT_GE(area.x, scaler.picture.x);
            EXPECT_LE(area.x + area.width, scaler.picture.x + scaler.picture.width);
            scale_area(scaler, after.data(), partial.pixels.data(), width, xrgb, area);
            Window whole(width, height);
            draw_whole(scaler, after, whole, xrgb);
            EXPECT_EQ(partial.pixels, whole.pixels)
                << width << "x" << height << " change at " << change.x << "," << change.y;
            before = after;
        }
    }
    PictureScaler scaler;
    scaler_set_picture(scaler, picture_rect(1280, 960));
    EXPECT_EQ(scaled_area(scaler, {10, 10, 0, 0}).width, 0) << "nothing changed, nothing to draw";
}

void expect_rect(ViewRect got, ViewRect expected, const char* what) {
    EXPECT_EQ(got.x, expected.x) << what;
    EXPECT_EQ(got.y, expected.y) << what;
    EXPECT_EQ(got.width, expected.width) << what;
    EXPECT_EQ(got.height, expected.height) << what;
}

TEST(FitClientRect, TheWindowAndItsFrameStayOnTheUsableArea) {
    const FrameSize frame{1, 20, 1, 5};
    const ViewRect screen{0, 0, 1280, 960};
    struct Case {
        const char* what;
        ViewRect stored, usable, expected;
    };
    const Case cases[] = {
        {"a window that fits stays as it was", {100, 100, 800, 600}, screen, {100, 100, 800, 600}},
        {"larger than the display", {0, 0, 1600, 1200}, screen, {1, 20, 1278, 935}},
        {"larger than any window can be", {0, 0, 65536, 65536}, screen, {1, 20, 1278, 935}},
        {"the largest numbers", {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, screen, {1, 20, 1278, 935}},
        {"off the right and bottom edges", {1200, 900, 800, 600}, screen, {479, 355, 800, 600}},
        {"far off the left and top", {-5000, -5000, 800, 600}, screen, {1, 20, 800, 600}},
        {"smaller than 640x480", {10, 30, 100, 100}, screen, {10, 30, 640, 480}},
        {"a panel above the usable area", {0, 0, 800, 600}, {0, 30, 1280, 930}, {1, 50, 800, 600}},
        {"a second monitor's area", {0, 0, 800, 600}, {1280, 0, 1024, 768}, {1281, 20, 800, 600}},
        {"a screen smaller than 640x480 with its frame", {0, 0, 800, 600}, {0, 0, 600, 400}, {1, 20, 598, 375}},
    };
    for (const Case& c : cases) expect_rect(fit_client_rect(c.stored, c.usable, frame), c.expected, c.what);
}

TEST(FirstClientRect, TheLargest4To3WindowThatFitsWithItsFrameCentred) {
    struct Case {
        const char* what;
        ViewRect usable;
        FrameSize frame;
        ViewRect expected;
    };
    const Case cases[] = {
        {"a large screen: 1280x960", {0, 0, 1920, 1040}, {0, 0, 0, 0}, {320, 40, 1280, 960}},
        {"1280x960 with a frame", {0, 0, 1280, 960}, {1, 20, 1, 5}, {18, 21, 1244, 933}},
        {"a laptop's 768 lines less a panel", {0, 30, 1366, 738}, {1, 20, 1, 5}, {209, 51, 948, 711}},
        {"900 lines", {0, 0, 1600, 900}, {4, 30, 4, 4}, {224, 31, 1152, 864}},
    };
    for (const Case& c : cases) {
        ViewRect r = first_client_rect(c.usable, c.frame);
        expect_rect(r, c.expected, c.what);
        EXPECT_EQ(r.width * 3, r.height * 4) << c.what;
        EXPECT_GE(r.y - c.frame.top, c.usable.y) << c.what << ": the title bar is on the screen";
        EXPECT_LE(r.y + r.height + c.frame.bottom, c.usable.y + c.usable.height) << c.what;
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

TEST(UserDataFolder, XdgThenHomeThenTheAccountsHomeElseNone) {
    EXPECT_EQ(user_data_folder("/x/data", "/home/p", "/home/q"), "/x/data/molvo");
    EXPECT_EQ(user_data_folder(nullptr, "/home/p", "/home/q"), "/home/p/.local/share/molvo");
    EXPECT_EQ(user_data_folder("", "/home/p", nullptr), "/home/p/.local/share/molvo");
    EXPECT_EQ(user_data_folder("relative", "/home/p", nullptr), "/home/p/.local/share/molvo")
        << "XDG paths must be absolute";
    EXPECT_EQ(user_data_folder(nullptr, nullptr, "/home/q"), "/home/q/.local/share/molvo");
    EXPECT_EQ(user_data_folder(nullptr, "here", "/home/q"), "/home/q/.local/share/molvo") << "so must HOME";
    EXPECT_EQ(user_data_folder(nullptr, nullptr, nullptr), "") << "never the current folder";
    EXPECT_EQ(user_data_folder("", "", ""), "");
}

}  // namespace
