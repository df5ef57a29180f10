// Helpers for the command lines of molvo-headless and molvo-dos.
#pragma once

#include <cstdint>
#include <string>

// Prints "PROGRAM: MESSAGE (try --help)" on standard error; returns 2, the
// exit status of a usage error.
int usage_error(const char* program, const std::string& message);

// text as a decimal number from low to high, with nothing after it.
bool whole_number(const char* text, long long low, long long high, long long& out);

// The argument after argv[i], with i stepped onto it; false when there is none.
bool option_value(int argc, char** argv, int& i, const char*& out);

// "N:FILE" with N from 1 to INT32_MAX and a FILE that is not empty.
bool parse_shot(const char* text, int32_t& frame, std::string& path);
