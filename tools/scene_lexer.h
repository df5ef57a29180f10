// The words of the scene text format: a line cut into tokens, numbers,
// identifiers and the keywords that cannot name a label, item or scene.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct Token {
    std::string text;
    bool quoted = false;  // written in double quotes (escapes already applied)
};

// Cuts one line into tokens ('#' ends it, '[' and ']' stand alone); false
// with error when a quoted name is not closed or holds an unknown escape.
bool tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error);
// A decimal or 0x hexadecimal number of at most 12 digits, with a sign.
std::optional<int64_t> parse_number(const std::string& s);
// A letter or '_', then letters, digits and '_'.
bool is_identifier(const std::string& s);
const std::set<std::string>& keywords();
