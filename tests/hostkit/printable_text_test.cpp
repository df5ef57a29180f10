// Names printed on a terminal: control characters and invalid UTF-8 escaped,
// valid UTF-8 as it is.
#include "hostkit/printable_text.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(PrintableTextTest, ControlsAndInvalidBytesAreEscapedAndUtf8StaysAsItIs) {
    struct Case {
        std::string text;
        std::string printed;
    } cases[] = {
        {"GAME1.WAD", "GAME1.WAD"},
        {"\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5", "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5"},
        {"\xE2\x82\xAC \xF0\x9F\x8E\xB2", "\xE2\x82\xAC \xF0\x9F\x8E\xB2"},  // three and four bytes
        {"a\\b", "a\\b"},
        {"\x1B]2;title\x07", "\\x1B]2;title\\x07"},  // sets a terminal's title
        {"\x1B[2J", "\\x1B[2J"},                     // clears it
        {std::string("a\0b\n\r\t\x7F", 7), "a\\x00b\\x0A\\x0D\\x09\\x7F"},
        {"\xC2\x9B" "2J", "\\xC2\\x9B2J"},           // U+009B, the one-character CSI
        {"\xFF\xFE", "\\xFF\\xFE"},
        {"\xD0", "\\xD0"},                           // cut short
        {"\xD0" "A", "\\xD0A"},                      // not followed by a continuation byte
        {"\xC0\xAF", "\\xC0\\xAF"},                  // an overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},         // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printable_text(c.text), c.printed) << c.printed;
        EXPECT_EQ(printable_text(printable_text(c.text)), c.printed) << "escaping twice changes nothing";
    }
}

// Plain text is passed over eight bytes at a time: a byte just outside
// plain ASCII (0x1F, 0x7F, 0x80, 0xFF) is escaped at every place of a
// long line, and the bytes just inside (0x20, 0x7E) are not.
TEST(PrintableTextTest, ABytePastPlainAsciiIsEscapedAtEveryPlaceOfALongLine) {
    const std::string plain(20, 'a');
    for (size_t place = 0; place < plain.size(); ++place)
        for (unsigned char byte : {0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF}) {
            std::string text = plain;
            text[place] = char(byte);
            const bool escaped = byte < 0x20 || byte >= 0x7F;
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            std::string printed = plain;
            printed.replace(place, 1, escaped ? std::string(escape) : std::string(1, char(byte)));
            EXPECT_EQ(printable_text(text), printed) << "byte " << int(byte) << " at " << place;
        }
}

// print_line escapes a short line on the stack and a long one on the heap:
// both print as printable_text and a newline.
TEST(PrintableTextTest, PrintLinePrintsTheEscapedTextAndANewlineForLinesShortAndLong) {
    for (size_t length : {0, 1, 255, 256, 257, 4096}) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += i % 5 ? '\x1B' : 'a';  // the escapes four times as long
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        print_line(file, text);
        std::string printed(size_t(std::ftell(file)), '\0');
        std::rewind(file);
        ASSERT_EQ(std::fread(printed.data(), 1, printed.size(), file), printed.size());
        std::fclose(file);
        EXPECT_EQ(printed, printable_text(text) + "\n") << length << " bytes";
    }
}

// Lines printed at once: each appended as print_line prints it, after
// what the text already holds, long ones (four bytes a byte) too.
TEST(PrintableTextTest, AppendedLinesFollowTheTextAsPrintLinePrintsThem) {
    std::string lines = "kept\n", expected = lines;
    for (const std::string& text : {std::string("GAME1.WAD"), std::string("\x1B[2J"), std::string(),
                                    std::string(300, '\x1B')}) {
        append_printable_line(lines, text);
        expected += printable_text(text) + "\n";
    }
    EXPECT_EQ(lines, expected);
}

}  // namespace
