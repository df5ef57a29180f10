// The core's text: UTF-8 decoding, line breaking (words, cut words,
// Cyrillic) and drawing that keeps inside its box.
#include "core/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> laid_out(const char* text, int32_t width, int32_t max_lines, int* fit = nullptr) {
    TextLayout layout;
    int all = text_layout(text, width, max_lines, &layout);
    if (fit) *fit = all;
    std::vector<std::string> lines;
    for (int32_t i = 0; i < layout.line_count; ++i)
        lines.emplace_back(text + layout.lines[i].start, size_t(layout.lines[i].length));
    return lines;
}

TEST(TextDecoding, CodePointsAndDamagedBytes) {
    struct Case {
        const char* text;
        std::vector<uint32_t> codes;
    } cases[] = {
        {"Aж", {'A', 0x436}},
        {"\xE2\x84\x96", {0x2116}},                   // three bytes
        {"\xF0\x9F\x99\x82", {0x1F642}},              // four bytes
        {"\xC3", {0xFFFD}},                           // cut short by the end
        {"\xD0\x41", {0xFFFD, 'A'}},                  // a lead without its continuation
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},               // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},   // a surrogate
        {"\x80z", {0xFFFD, 'z'}},                     // a stray continuation
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        int32_t at = 0;
        for (uint32_t code; (code = text_next_code_point(c.text, &at)) != 0;) got.push_back(code);
        EXPECT_EQ(got, c.codes) << c.text;
    }
    // A U+FFFD written in the text is no damage; one that stands for damaged bytes is.
    bool damaged = true;
    int32_t at = 0;
    EXPECT_EQ(text_next_code_point("\xEF\xBF\xBD", &at, &damaged), 0xFFFDu);
    EXPECT_FALSE(damaged);
    at = 0;
    EXPECT_EQ(text_next_code_point("\xC3", &at, &damaged), 0xFFFDu);
    EXPECT_TRUE(damaged);
}

TEST(TextMeasure, OneGlyphCellPerCharacterWhateverItsBytes) {
    struct Case {
        const char* text;
        int32_t widest;
    } cases[] = {
        {"", 0},
        {"abc", 3 * TEXT_GLYPH_WIDTH},
        {"Маяк", 4 * TEXT_GLYPH_WIDTH},  // eight bytes
        {"ab\nlonger\nc", 6 * TEXT_GLYPH_WIDTH},
    };
    for (const Case& c : cases) {
        TextLayout layout;
        EXPECT_TRUE(text_layout(c.text, FRAME_WIDTH, TEXT_MAX_LINES, &layout)) << c.text;
        EXPECT_EQ(layout.widest, c.widest) << c.text;
    }
}

TEST(TextLayout, BreaksAtSpacesAndNewLines) {
    const int32_t ten = 10 * TEXT_GLYPH_WIDTH;
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"short", {"short"}},
        {"the lamp is out", {"the lamp", "is out"}},
        {"exactly ten", {"exactly", "ten"}},
        {"1234567890 next", {"1234567890", "next"}},   // a full line, then the space
        {"a   b      c", {"a   b", "c"}},              // spaces at a break are dropped
        {"one\ntwo\n", {"one", "two"}},
        {"one\n\ntwo", {"one", "", "two"}},
        {"Фонарь погас", {"Фонарь", "погас"}},          // counted in characters, not bytes
        {"Без масла лампа не горит", {"Без масла", "лампа не", "горит"}},
    };
    for (const Case& c : cases) {
        int fit = 0;
        EXPECT_EQ(laid_out(c.text, ten, TEXT_MAX_LINES, &fit), c.lines) << c.text;
        EXPECT_EQ(fit, 1) << c.text;
    }
}

TEST(TextLayout, AWordLongerThanALineIsCutWhereTheLineIsFull) {
    const int32_t five = 5 * TEXT_GLYPH_WIDTH;
    EXPECT_EQ(laid_out("abcdefghijkl", five, 8), (std::vector<std::string>{"abcde", "fghij", "kl"}));
    EXPECT_EQ(laid_out("ab Маячник", five, 8), (std::vector<std::string>{"ab", "Маячн", "ик"}));
    // A cut never splits the bytes of one character.
    TextLayout layout;
    text_layout("ЖЖЖЖЖЖЖ", five, 8, &layout);
    EXPECT_EQ(layout.lines[0].length, 10);
    EXPECT_EQ(layout.lines[1].length, 4);
}

TEST(TextLayout, ReportsTextThatNeedsMoreLines) {
    const int32_t ten = 10 * TEXT_GLYPH_WIDTH;
    int fit = 1;
    EXPECT_EQ(laid_out("one two three four", ten, 1, &fit), (std::vector<std::string>{"one two"}));
    EXPECT_EQ(fit, 0);
    // Narrower than one glyph: nothing can be laid out, and the call ends.
    EXPECT_TRUE(laid_out("x", TEXT_GLYPH_WIDTH - 1, 4, &fit).empty());
    EXPECT_EQ(fit, 0);
    TextLayout layout;
    std::string many(200, '\n');
    EXPECT_EQ(text_layout(many.c_str(), ten, 1000, &layout), 0);
    EXPECT_EQ(layout.line_count, TEXT_MAX_LINES);
}

TEST(TextLayout, WidestLineAndTrimmedWidths) {
    TextLayout layout;
    ASSERT_EQ(text_layout("ab   \nabcd", 100 * TEXT_GLYPH_WIDTH, 4, &layout), 1);
    EXPECT_EQ(layout.lines[0].width, 2 * TEXT_GLYPH_WIDTH);
    EXPECT_EQ(layout.widest, 4 * TEXT_GLYPH_WIDTH);
}

// A small surface with a marker colour everywhere.
struct Surface {
    static constexpr int32_t WIDTH = 64, HEIGHT = 48;
    static constexpr uint16_t BACKGROUND = 0x1234;
    std::vector<uint16_t> pixels = std::vector<uint16_t>(WIDTH * HEIGHT, BACKGROUND);
    BlitRect box(int32_t x, int32_t y, int32_t width, int32_t height) {
        return BlitRect{x, y, width, height, WIDTH * 2, HEIGHT, pixels.data()};
    }
    uint16_t at(int32_t x, int32_t y) const { return pixels[size_t(y * WIDTH + x)]; }
    int32_t count(uint16_t colour) const { return int32_t(std::count(pixels.begin(), pixels.end(), colour)); }
    bool touched_outside(int32_t x, int32_t y, int32_t width, int32_t height) const {
        for (int32_t py = 0; py < HEIGHT; ++py)
            for (int32_t px = 0; px < WIDTH; ++px) {
                bool inside = px >= x && px < x + width && py >= y && py < y + height;
                if (!inside && at(px, py) != BACKGROUND) return true;
            }
        return false;
    }
};

constexpr TextStyle RED_ON_BLUE = {0xF800, 0x001F, TextAlign::LEFT};

TEST(TextDraw, GlyphsWithAnOutlineAroundThem) {
    Surface surface;
    EXPECT_EQ(text_draw(surface.box(0, 0, 40, text_box_height(1)), "Ж", RED_ON_BLUE), 1);
    int32_t glyph = surface.count(0xF800), ring = surface.count(0x001F);
    EXPECT_GT(glyph, 10);
    EXPECT_GT(ring, glyph / 2);
    // Every glyph pixel has no background beside it: the ring encloses it.
    for (int32_t y = 1; y + 1 < Surface::HEIGHT; ++y)
        for (int32_t x = 1; x + 1 < Surface::WIDTH; ++x) {
            if (surface.at(x, y) != 0xF800) continue;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    EXPECT_NE(surface.at(x + dx, y + dy), Surface::BACKGROUND) << x << "," << y;
        }
    // A character the font lacks is drawn as a stand-in, not left out.
    Surface other;
    text_draw(other.box(0, 0, 40, text_box_height(1)), "\xE4\xB8\xAD", RED_ON_BLUE);
    EXPECT_GT(other.count(0xF800), 0);
}

TEST(TextDraw, StaysInsideItsBoxAndItsSurface) {
    const char* text = "Жжж жжжжжжжжж Ж ЖЖЖЖ";
    struct Case {
        int32_t x, y, width, height;
    } cases[] = {
        {4, 4, 30, 20},    // lines below the box's height are left out
        {-5, -7, 30, 40},  // past the surface's top left
        {50, 40, 40, 40},  // past its bottom right
        {10, 10, 3, 3},    // too small for one glyph
    };
    for (const Case& c : cases) {
        Surface surface;
        text_draw(surface.box(c.x, c.y, c.width, c.height), text, TEXT_PLAIN);
        EXPECT_FALSE(surface.touched_outside(c.x, c.y, c.width, c.height)) << c.x << "," << c.y;
    }
}

TEST(TextDraw, CentredLinesSitInTheMiddle) {
    Surface left, centred;
    int32_t width = 40;
    text_draw(left.box(0, 0, width, text_box_height(1)), "II", TextStyle{TEXT_WHITE, TEXT_BLACK, TextAlign::LEFT});
    text_draw(centred.box(0, 0, width, text_box_height(1)), "II", TextStyle{TEXT_WHITE, TEXT_BLACK, TextAlign::CENTRE});
    auto first_column = [&](const Surface& s) {
        for (int32_t x = 0; x < Surface::WIDTH; ++x)
            for (int32_t y = 0; y < Surface::HEIGHT; ++y)
                if (s.at(x, y) == TEXT_WHITE) return x;
        return -1;
    };
    int32_t room = text_room_width(width);
    EXPECT_EQ(first_column(centred) - first_column(left), (room - 2 * TEXT_GLYPH_WIDTH) / 2);
}

}  // namespace
