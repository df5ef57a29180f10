// The headless host: a virtual clock, scripted input, screenshots, the
// mixed sound and a summary of the game state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class InputKind { MOVE, DOWN, UP, KEY_ESCAPE, KEY_SAVE, KEY_LOAD, QUIT };

struct InputEvent {
    int32_t frame;  // 1-based
    InputKind kind;
    int32_t x = 0, y = 0;  // MOVE
    int32_t button = 0;    // DOWN, UP: INPUT_LEFT, INPUT_RIGHT, INPUT_MIDDLE
};

// A file to write after a given frame (a screenshot or a state summary).
struct Shot {
    int32_t frame;
    std::string path;
};

struct HeadlessOptions {
    std::string data;
    int32_t language = 0;
    int64_t frames = -1;  // -1: until the game quits
    int32_t ticks_per_frame = 1;
    std::string input_path;
    std::vector<Shot> shots;
    std::string audio_path;
    std::string user_dir;
    std::string state_path;
    std::vector<Shot> states;  // summaries during the run
};

// Parses "N move X Y" lines; false with a one-line message in error.
bool parse_input(const std::string& text, std::vector<InputEvent>& events, std::string& error);

// Runs the game; returns the exit status.
int headless_run(const HeadlessOptions& options, std::vector<InputEvent> events);
