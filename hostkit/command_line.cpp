/*
 * Turns command-line text into checked values. The parsers only return false on bad input and
 * leave the wording to the caller, who can pass it to usage_error.
 */
#include "hostkit/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostkit/printable_text.h"

int usage_error(const char* program, const std::string& message) {
    print_line(stderr, std::string(program) + ": " + message + " (try --help)");
    return 2;
}

bool whole_number(const char* text, long long low, long long high, long long& out) {
    if (!*text) return false;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    // A rest such as the x in "5x" leaves end before the terminator; errno catches numbers too
    // large for long long.
    if (*end || errno || value < low || value > high) return false;
    out = value;
    return true;
}

bool option_value(int argc, char** argv, int& i, const char*& out) {
    if (i + 1 >= argc) return false;
    out = argv[++i];
    return true;
}

bool parse_shot(const char* text, int32_t& frame, std::string& path) {
    // The first colon splits, so "5:a:b.bmp" is frame 5 and file "a:b.bmp".
    const char* colon = std::strchr(text, ':');
    if (!colon || !colon[1]) return false;
    long long number = 0;
    if (!whole_number(std::string(text, colon).c_str(), 1, INT32_MAX, number)) return false;
    frame = int32_t(number);
    path = colon + 1;
    return true;
}
