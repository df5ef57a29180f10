// Scripted input of the hosts that run on a virtual clock, one event a
// line: "N move X Y", "N down|up left|right|middle", "N key NAME" (a key
// pressed and let go), "N keydown NAME" and "N keyup NAME", "N quit" and,
// where the host takes raw keys, "N scan HEX". N is the frame from 1; '#'
// starts a comment; blank lines are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct InputState;

struct ScriptLine {
    enum Kind { MOVE, DOWN, UP, KEY, QUIT, SCAN, KEY_DOWN, KEY_UP };
    int32_t frame;          // 1 or more
    Kind kind;
    int32_t x = 0, y = 0;   // MOVE
    int32_t button = 0;     // DOWN, UP: 1 left, 2 right, 4 middle
    int key = 0;            // KEY, KEY_DOWN, KEY_UP: the index of the name in ScriptGrammar::keys
    uint8_t scan = 0;       // SCAN: one raw scan-code byte
};

// What one host accepts.
struct ScriptGrammar {
    long long lowest_coordinate, highest_coordinate;  // of X and Y
    std::vector<std::string> keys;                    // names after "key", "keydown" and "keyup"
    bool scan_codes;                                  // "N scan HEX" accepted
};

// The lines of text in file order; false with "line N: why" in error.
bool parse_script_lines(const std::string& text, const ScriptGrammar& grammar, std::vector<ScriptLine>& lines,
                        std::string& error);

// The events of the hosts that take the pointer and the keys esc, f5, f9,
// t and tab (molvo-headless, the browser), from a script or from the
// player. As on the desktop hosts, Escape acts as it goes down, F5, F9 and
// T as they come up, and Tab shows the hotspots from down to up ("key tab"
// holds it for one frame).
enum class InputKind { MOVE, DOWN, UP, KEY_ESCAPE, KEY_SAVE, KEY_LOAD, KEY_CAPTIONS, HOTSPOTS_DOWN, HOTSPOTS_UP, QUIT };

struct InputEvent {
    int32_t frame;  // scripted: 1-based; from the player: 0
    InputKind kind;
    int32_t x = 0, y = 0;  // MOVE: frame-buffer coordinates, any int32_t
    int32_t button = 0;    // DOWN, UP: INPUT_LEFT, INPUT_RIGHT, INPUT_MIDDLE
};

// Such a script's events in frame order, and in file order within a
// frame; false with "line N: why" in error.
bool parse_input_events(const std::string& text, std::vector<InputEvent>& events, std::string& error);

// What a pointer event, Escape (a right click), the save, the load, the
// captions or the hotspots key does to state: true. Quit leaves it alone
// (false): the host ends the game.
bool apply_to_input_state(const InputEvent& event, InputState& state);
