#include "hostkit/printable_text.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Writes \xNN at put; returns where the next byte goes.
char* put_escape(char* put, unsigned char byte) {
    static const char digits[] = "0123456789ABCDEF";
    *put++ = '\\';
    *put++ = 'x';
    *put++ = digits[byte >> 4];
    *put++ = digits[byte & 15];
    return put;
}

// The length of the valid UTF-8 sequence at text[at] (2 to 4), or 0. Overlong
// forms, surrogates and code points past U+10FFFF are not valid.
size_t utf8_sequence(std::string_view text, size_t at, uint32_t& code_point) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    unsigned char lead = byte(0);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0xC2 || lead > 0xF4 || at + length > text.size()) return 0;
    code_point = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code_point = code_point << 6 | (byte(i) & 0x3F);
    }
    static const uint32_t lowest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < lowest[length] || code_point > 0x10FFFF) return 0;
    if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
    return length;
}

constexpr bool plain_ascii(char c) { return c >= 0x20 && c < 0x7F; }

// Whether the eight bytes at bytes are all plain ASCII: one test for eight
// (a byte below 0x20 borrows into its high bit, one from 0x7F up carries
// into it or has it).
bool eight_plain_ascii(const char* bytes) {
    constexpr uint64_t ONES = 0x0101010101010101, HIGH_BITS = 0x8080808080808080;
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    const uint64_t below_space = (word - 0x20 * ONES) & ~word, from_delete = (word + ONES) | word;
    return ((below_space | from_delete) & HIGH_BITS) == 0;
}

// Writes printable_text of text at put, which has room for four bytes for
// every byte of text (the longest, an escape for each); returns its end.
// Through a pointer: no string operation for every byte of a message.
char* put_printable(std::string_view text, char* put) {
    for (size_t at = 0; at < text.size();) {
        // Plain ASCII, most of every message, goes over a run at a time.
        size_t plain = at;
        while (text.size() - plain >= 8 && eight_plain_ascii(text.data() + plain)) plain += 8;
        while (plain < text.size() && plain_ascii(text[plain])) ++plain;
        std::memcpy(put, text.data() + at, plain - at);
        put += plain - at;
        at = plain;
        if (at == text.size()) break;
        unsigned char byte = static_cast<unsigned char>(text[at]);
        uint32_t code_point = 0;
        size_t length = byte < 0x80 ? 0 : utf8_sequence(text, at, code_point);
        if (length == 0) {
            put = put_escape(put, byte);
            ++at;
            continue;
        }
        bool c1_control = code_point <= 0x9F;  // escaped a byte at a time
        for (size_t i = 0; i < length; ++i) {
            unsigned char part = static_cast<unsigned char>(text[at + i]);
            if (c1_control) put = put_escape(put, part);
            else *put++ = char(part);
        }
        at += length;
    }
    return put;
}

// Hands use printable_text of text with a newline, escaped on the stack
// for a line of up to 256 bytes (nearly every one).
template <typename Use>
void with_printable_line(std::string_view text, Use use) {
    constexpr size_t SHORT_LINE = 256;
    char short_line[SHORT_LINE * 4 + 1];
    std::unique_ptr<char[]> long_line(text.size() > SHORT_LINE ? new char[text.size() * 4 + 1] : nullptr);
    char* line = long_line ? long_line.get() : short_line;
    char* end = put_printable(text, line);
    *end++ = '\n';
    use(std::string_view(line, size_t(end - line)));
}

}  // namespace

std::string printable_text(std::string_view text) {
    std::string out(text.size() * 4, '\0');
    out.resize(size_t(put_printable(text, out.data()) - out.data()));
    return out;
}

void print_line(FILE* out, std::string_view text) {
    with_printable_line(text, [out](std::string_view line) { std::fwrite(line.data(), 1, line.size(), out); });
}

void append_printable_line(std::string& out, std::string_view text) {
    with_printable_line(text, [&out](std::string_view line) { out.append(line); });
}
