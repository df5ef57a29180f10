/*
 * Cuts one line of scene text into tokens and tests single words: whether one is an identifier, a
 * keyword or a number. The functions share no changing state, and none of them calls another.
 * tokenize appends to the caller's vector without clearing it, so tokens cut before an error stay
 * there. Only the quoted flag tells "end" in quotes from the bare word end.
 */
#include "tools/scene_lexer.h"

#include <cctype>

#include "tools/tool.h"

bool is_identifier(const std::string& s) {
    if (s.empty()) return false;
    if (!(isalpha((unsigned char)s[0]) || s[0] == '_')) return false;
    // The casts matter where char is signed: isalnum on a negative value other than EOF is
    // undefined.
    for (char c : s)
        if (!(isalnum((unsigned char)c) || c == '_')) return false;
    return true;
}

const std::set<std::string>& keywords() {
    static const std::set<std::string> k = {"then", "else", "->", "next", "end", "none", "pointer",
                                            "same", "item", "scene", "combine", "data", "hotspot"};
    return k;
}

bool tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
            continue;
        }
        if (c == '#') break;
        if (c == '[' || c == ']') {
            tokens.push_back({std::string(1, c), false});
            i++;
            continue;
        }
        if (c == '"') {
            Token t;
            t.quoted = true;
            i++;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    // A backslash as the last character leaves closed false, so the line is
                    // reported as an unclosed name.
                    if (i >= line.size()) break;
                    char e = line[i++];
                    if (e == '"' || e == '\\') {
                        t.text += e;
                    } else if (e == 'x' && i + 2 <= line.size() && isxdigit((unsigned char)line[i]) &&
                               isxdigit((unsigned char)line[i + 1])) {
                        // Exactly two digits are taken: \x414 gives 'A' and then a plain '4'. An x
                        // with fewer than two hex digits after it ends in the error below.
                        t.text += char(std::stoi(line.substr(i, 2), nullptr, 16));
                        i += 2;
                    } else {
                        error = format("unknown escape '\\%c' in a quoted name", e);
                        return false;
                    }
                } else {
                    t.text += d;
                }
            }
            if (!closed) {
                error = "a quoted name is not closed";
                return false;
            }
            // Pushed even when the text is empty, so "" still counts as a token.
            tokens.push_back(t);
            continue;
        }
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#' &&
               line[i] != '[' && line[i] != ']' && line[i] != '"')
            i++;
        // The run holds at least one character, because the cases above took every character that
        // stops it; so the outer loop always advances.
        tokens.push_back({line.substr(start, i - start), false});
    }
    return true;
}

std::optional<int64_t> parse_number(const std::string& s) {
    if (s.empty()) return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (s[0] == '-' || s[0] == '+') {
        negative = s[0] == '-';
        i = 1;
    }
    int base = 10;
    // A bare 0x is too short for this test, stays decimal and is refused at the 'x'.
    if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Twelve hex digits stay below 2^48, so v cannot overflow. Leading zeros count towards the
    // limit.
    if (i >= s.size() || s.size() - i > 12) return std::nullopt;
    int64_t v = 0;
    for (; i < s.size(); i++) {
        int d;
        char c = s[i];
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * base + d;
    }
    return negative ? -v : v;
}
