#include "hostkit/printable_text.h"

#include <cstdint>

namespace {

void put_escape(std::string& out, unsigned char byte) {
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 15];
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
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        // Plain ASCII, most of every message, goes over a run at a time.
        size_t plain = at;
        while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F) ++plain;
        out.append(text.substr(at, plain - at));
        at = plain;
        if (at == text.size()) break;
        unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            put_escape(out, byte);
            ++at;
            continue;
        }
        uint32_t code_point = 0;
        size_t length = utf8_sequence(text, at, code_point);
        if (length == 0) {
            put_escape(out, byte);
            ++at;
            continue;
        }
        if (code_point <= 0x9F) {  // a C1 control character
            for (size_t i = 0; i < length; ++i) put_escape(out, static_cast<unsigned char>(text[at + i]));
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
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
