// The headless host: a virtual clock, scripted input, screenshots, the
// mixed sound and a summary of the game state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/input_script.h"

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
    bool save_slots = false;   // the options' Save and Load open the page of save slots
};

// Runs the game; returns the exit status.
int headless_run(const HeadlessOptions& options, std::vector<InputEvent> events);
