// The caption list that import-captions reads and export-captions writes:
// UTF-8 text, one caption a line, "NAME text", where NAME is the sound's
// resource name; "\n" in the text is a line break of the caption and "\\"
// a backslash. Empty lines and lines that start with '#' are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CaptionLine {
    std::string name;
    std::string text;  // with real line breaks
};

// Reads a list; problems name the line ("line 4: ...") of each line that
// cannot be a caption (a bad name, no text, not UTF-8, a name twice).
std::vector<CaptionLine> parse_caption_list(const std::string& list, std::vector<std::string>& problems);
// One line of a list (with its '\n') for a caption.
std::string caption_list_line(const CaptionLine& caption);

// A caption's text as the game takes it from the size bytes of its resource.
std::string caption_text_of(const uint8_t* bytes, size_t size);

// Empty when text is well-formed UTF-8, else where it is not.
std::string utf8_problem(const std::string& text);
