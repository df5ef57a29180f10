#include "hostkit/printable_text.h"

#include <cstdint>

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

}  // namespace

std::string printable_text(std::string_view text) {
    // Written through a pointer into room for the longest result (an escape
    // of four bytes for every byte), so that the loop over every byte of a
    // message calls no string operation.
    std::string out(text.size() * 4, '\0');
    char* put = out.data();
    for (size_t at = 0; at < text.size();) {
        unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            *put++ = char(byte);
            ++at;
            continue;
        }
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
    out.resize(size_t(put - out.data()));
    return out;
}

void print_line(FILE* out, std::string_view text) {
    bool plain = true;
    for (char c : text) plain = plain && c >= 0x20 && c < 0x7F;
    std::string escaped = plain ? std::string() : printable_text(text);
    std::string_view line = plain ? text : std::string_view(escaped);
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
}
