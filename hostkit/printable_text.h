// Text from outside (file and resource names, paths, a message's parts) as
// it can be printed on a terminal: control characters and bytes that are
// not valid UTF-8 become escapes, so a name never moves the cursor, sets
// the window's title or clears the screen. Valid UTF-8 (Cyrillic, say)
// stays as it is.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Every C0 and C1 control character, DEL and every byte of an invalid
// UTF-8 sequence as \xNN (the C1 characters as the two bytes of their
// UTF-8 form); a backslash stays a backslash.
std::string printable_text(std::string_view text);

// Prints text as one line on out: printable_text of it and a newline.
void print_line(FILE* out, std::string_view text);

// Adds text to out as print_line prints it, for many lines printed at once.
void append_printable_line(std::string& out, std::string_view text);
