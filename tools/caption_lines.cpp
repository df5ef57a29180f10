/*
 * Turns a caption list into CaptionLine records and back, and decodes the text bytes of a caption
 * resource. The reader cuts the list into lines, splits each into name and text, undoes the
 * escapes and then runs the name and text checks, so a bad line costs one message and the rest are
 * still read. The writer applies the reverse escaping, which keeps a caption with line breaks on
 * one line.
 */
#include "tools/caption_lines.h"

#include <set>

#include "core/captions.h"
#include "core/text.h"
#include "tools/tool.h"
#include "tools/wad.h"

namespace {

// A backslash before any other character, or at the very end, stays as it is: "a\tb" keeps its
// backslash and its t.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out += text[i + 1] == 'n' ? '\n' : '\\';
            i++;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? "\\n" : c == '\\' ? "\\\\" : std::string(1, c);
    return out;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string caption_text_of(const uint8_t* bytes, size_t size) {
    // The buffer is one byte longer than the input; the length the converter returns then cuts the
    // string down.
    std::string text(size + 1, '\0');
    text.resize(size_t(caption_text_from_bytes(bytes, int32_t(size), text.data(), int32_t(text.size()))));
    return text;
}

std::string utf8_problem(const std::string& text) {
    int32_t at = 0;
    while (at < int32_t(text.size())) {
        int32_t start = at;
        bool damaged = false;
        uint32_t code = text_next_code_point(text.c_str(), &at, &damaged);
        // The loop stops at the end of the text, so a code of 0 here is a NUL inside it.
        if (code == 0) return format("a NUL byte at byte %d", start);
        if (damaged) return format("not UTF-8 at byte %d", start);
    }
    return "";
}

std::vector<CaptionLine> parse_caption_list(const std::string& list, std::vector<std::string>& problems) {
    std::vector<CaptionLine> captions;
    std::set<std::string> names;
    size_t start = 0;
    // Skipped lines are counted too, so the numbers in messages match the list as an editor shows
    // it.
    for (int number = 1; start < list.size(); number++) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);  // a byte order mark
        size_t first = 0;
        while (first < line.size() && blank(line[first])) first++;
        if (first == line.size() || line[first] == '#') continue;
        size_t name_end = first;
        while (name_end < line.size() && !blank(line[name_end])) name_end++;
        size_t text_start = name_end;
        while (text_start < line.size() && blank(line[text_start])) text_start++;
        CaptionLine caption{line.substr(first, name_end - first), unescape(line.substr(text_start))};
        std::string where = format("line %d: ", number);
        std::string bad = name_problem(caption.name);
        if (bad.empty() && caption.text.empty()) bad = "'" + caption.name + "' has no text";
        if (bad.empty()) bad = utf8_problem(caption.text);
        // The name is recorded only once the other checks have passed, so a rejected line does not
        // make a later, correct one a duplicate.
        if (bad.empty() && !names.insert(caption.name).second) bad = "'" + caption.name + "' is given twice";
        if (!bad.empty()) {
            problems.push_back(where + bad);
            continue;
        }
        captions.push_back(caption);
    }
    return captions;
}

std::string caption_list_line(const CaptionLine& caption) { return caption.name + " " + escape(caption.text) + "\n"; }
