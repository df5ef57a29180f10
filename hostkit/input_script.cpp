/*
 * Turns a text script into input events ordered by frame, and applies single events to an input
 * state. parse_script_lines walks each line with a LineWords cursor, checks it against the
 * caller's grammar and appends ScriptLine records, stopping at the first bad line.
 * parse_input_events runs it with a fixed grammar, translates the records into InputEvents and
 * sorts them. apply_to_input_state keeps nothing of its own: it takes one event at a time and
 * changes only the state passed in.
 */
#include "hostkit/input_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/host.h"

namespace {

// The words and numbers of one line, read as a C++ input stream reads them
// (without the stream: its locale would take most of the browser's game).
struct LineWords {
    // A reference, so the string must outlive this reader and stay unchanged while it is in use.
    const std::string& line;
    size_t at = 0;

    void skip_spaces() {
        while (at < line.size() && is_space(line[at])) ++at;
    }
    // The range from tab to carriage return also covers the '\r' that a CRLF script leaves at the
    // end of each line.
    static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    // The next run of characters up to a space; false when the line has none.
    bool word(std::string& out) {
        skip_spaces();
        size_t start = at;
        while (at < line.size() && !is_space(line[at])) ++at;
        // At the end of the line this empties out, so callers that ignore the result see an empty
        // word, which matches no name.
        out.assign(line, start, at - start);
        return at > start;
    }

    // A decimal number at the start of what is left, which may go on with
    // other characters (they are the next word); false when none is there.
    bool number(long long& out) {
        skip_spaces();
        const char* start = line.c_str() + at;
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it; a stale ERANGE would reject a good
        // number.
        errno = 0;
        out = std::strtoll(start, &end, 10);
        // On failure the cursor stays before the text. On success it stops right after the digits:
        // "3-4" reads as 3, then as -4.
        if (end == start || errno == ERANGE) return false;
        at += size_t(end - start);
        return true;
    }
};

// "esc, f5 or f9".
std::string name_list(const std::vector<std::string>& names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
        list += names[i];
    }
    return list;
}

}  // namespace

bool parse_script_lines(const std::string& text, const ScriptGrammar& grammar, std::vector<ScriptLine>& lines,
                        std::string& error) {
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        // Without a final newline find gives npos, which min cuts to the text's end, so the last
        // line is still read.
        size_t stop = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, stop - start);
        start = stop + 1;
        // Counted before blank and comment lines are skipped, so error messages give the line's
        // place in the text.
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        LineWords words{line};
        std::string frame_word, verb;
        if (!words.word(frame_word)) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        char* end = nullptr;
        long long frame = std::strtoll(frame_word.c_str(), &end, 10);
        // Rejects trailing characters ("3x"). An overflowing number needs no errno test: strtoll
        // returns the limit of long long, which fails the range check.
        if (*end || frame < 1 || frame > INT32_MAX) return fail("frame number '" + frame_word + "' is not 1 or more");
        if (!words.word(verb)) return fail("no event after the frame number");
        ScriptLine event{int32_t(frame), ScriptLine::MOVE};
        if (verb == "move") {
            long long x, y;
            // The order matters: x and y are compared only once both have been read. The grammar's
            // bounds must fit int32_t, or the casts below would change the value.
            if (!words.number(x) || !words.number(y) || x < grammar.lowest_coordinate || x > grammar.highest_coordinate ||
                y < grammar.lowest_coordinate || y > grammar.highest_coordinate)
                return fail("move needs two whole numbers X Y");
            event.x = int32_t(x);
            event.y = int32_t(y);
        } else if (verb == "down" || verb == "up") {
            std::string button;
            words.word(button);
            event.kind = verb == "down" ? ScriptLine::DOWN : ScriptLine::UP;
            if (button == "left") event.button = 1;
            else if (button == "right") event.button = 2;
            else if (button == "middle") event.button = 4;
            else return fail(verb + " needs left, right or middle");
        } else if (verb == "key" || verb == "keydown" || verb == "keyup") {
            std::string name;
            words.word(name);
            event.kind = verb == "key" ? ScriptLine::KEY : verb == "keydown" ? ScriptLine::KEY_DOWN : ScriptLine::KEY_UP;
            event.key = -1;
            // If a name is listed twice, the later index wins.
            for (size_t i = 0; i < grammar.keys.size(); ++i)
                if (name == grammar.keys[i]) event.key = int(i);
            if (event.key < 0) return fail(verb + " needs " + name_list(grammar.keys));
        } else if (verb == "quit") {
            event.kind = ScriptLine::QUIT;
        } else if (verb == "scan" && grammar.scan_codes) {
            std::string hex;
            words.word(hex);
            char* hex_end = nullptr;
            long value = hex.empty() ? -1 : std::strtol(hex.c_str(), &hex_end, 16);
            // The empty test comes first because hex_end is still null then. "1F" and "0x1F" both
            // give 31.
            if (hex.empty() || *hex_end || value < 0 || value > 0xFF) return fail("scan needs a byte in hexadecimal");
            event.kind = ScriptLine::SCAN;
            event.scan = uint8_t(value);
        } else {
            return fail("unknown event '" + verb + "'");
        }
        std::string rest;
        // Catches leftovers after any event, such as the "x" of "5 move 3 4x".
        if (words.word(rest)) return fail("unexpected '" + rest + "'");
        lines.push_back(event);
    }
    return true;
}

namespace {

// What a key of the script does as it goes down and as it comes up; nothing
// where the kind is MOVE.
struct KeyEvents {
    InputKind down, up;
};
// MOVE can stand for nothing because no key produces a pointer move.
constexpr InputKind NONE = InputKind::MOVE;
// Indexed by ScriptLine::key, so the order must match the key names in parse_input_events.
constexpr KeyEvents key_events[] = {
    {InputKind::KEY_ESCAPE, NONE},              // esc
    {NONE, InputKind::KEY_SAVE},                // f5
    {NONE, InputKind::KEY_LOAD},                // f9
    {NONE, InputKind::KEY_CAPTIONS},            // t
    {InputKind::HOTSPOTS_DOWN, InputKind::HOTSPOTS_UP},  // tab
};

void add_key_event(std::vector<InputEvent>& events, int32_t frame, InputKind kind) {
    if (kind != NONE) events.push_back(InputEvent{frame, kind});
}

// The events of a key line; "key" presses and lets go, so a key that is
// held is down for that one frame.
void add_key_line(std::vector<InputEvent>& events, const ScriptLine& line) {
    const KeyEvents& key = key_events[line.key];
    if (line.kind != ScriptLine::KEY_UP) add_key_event(events, line.frame, key.down);
    if (line.kind == ScriptLine::KEY_DOWN) return;
    const bool held = key.down != NONE && key.up != NONE;
    // "7 key tab" goes down in frame 7 and up in frame 8; "7 key f5" gives its one event in frame
    // 7. In the last possible frame both tab events share it, since adding 1 would overflow.
    const bool later = line.kind == ScriptLine::KEY && held && line.frame < INT32_MAX;
    add_key_event(events, later ? line.frame + 1 : line.frame, key.up);
}

}  // namespace

bool parse_input_events(const std::string& text, std::vector<InputEvent>& events, std::string& error) {
    static const ScriptGrammar grammar{INT32_MIN, INT32_MAX, {"esc", "f5", "f9", "t", "tab"}, false};
    static_assert(INPUT_LEFT == 1 && INPUT_RIGHT == 2 && INPUT_MIDDLE == 4, "the script's button bits");
    std::vector<ScriptLine> lines;
    // All lines are parsed before any event is added, so a bad script leaves events as it was.
    if (!parse_script_lines(text, grammar, lines, error)) return false;
    for (const ScriptLine& line : lines) {
        InputEvent event{line.frame, InputKind::MOVE};
        switch (line.kind) {
            case ScriptLine::MOVE:
                event.x = line.x;
                event.y = line.y;
                break;
            case ScriptLine::DOWN:
            case ScriptLine::UP:
                event.kind = line.kind == ScriptLine::DOWN ? InputKind::DOWN : InputKind::UP;
                event.button = line.button;
                break;
            case ScriptLine::KEY:
            case ScriptLine::KEY_DOWN:
            // Skips the push_back below, which would add a stray move to 0, 0.
            case ScriptLine::KEY_UP: add_key_line(events, line); continue;
            case ScriptLine::QUIT: event.kind = InputKind::QUIT; break;
            case ScriptLine::SCAN: continue;  // not in this grammar
        }
        events.push_back(event);
    }
    // Needed even for a script in frame order, as the release of "7 key tab" (frame 8) is added
    // before a following line of frame 7. Stability keeps a press ahead of its release within a
    // frame.
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    return true;
}

bool apply_to_input_state(const InputEvent& event, InputState& state) {
    switch (event.kind) {
        case InputKind::MOVE:
            state.pointer_x = event.x;
            state.pointer_y = event.y;
            return true;
        case InputKind::DOWN:
            state.held |= event.button;
            state.clicked |= event.button;
            return true;
        // The press stays in clicked until the frame has seen it.
        case InputKind::UP: state.held &= ~event.button; return true;
        // Sets only clicked, not held, so Escape needs no release.
        case InputKind::KEY_ESCAPE: state.clicked |= INPUT_RIGHT; return true;
        case InputKind::KEY_SAVE: state.commands |= COMMAND_SAVE; return true;
        case InputKind::KEY_LOAD: state.commands |= COMMAND_LOAD; return true;
        case InputKind::KEY_CAPTIONS: state.commands |= COMMAND_CAPTIONS; return true;
        // Kept in commands_held until HOTSPOTS_UP clears it, unlike the one-shot bits in commands,
        // which nothing here clears.
        case InputKind::HOTSPOTS_DOWN: state.commands_held |= COMMAND_HOTSPOTS; return true;
        case InputKind::HOTSPOTS_UP: state.commands_held &= ~COMMAND_HOTSPOTS; return true;
        case InputKind::QUIT: return false;
    }
    return false;
}
