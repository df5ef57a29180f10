// A host for unit tests: a clock that the test advances, a frame counter,
// user files kept in memory, and sound locking that checks its pairing.
// Every few presents it checks that the frame changed only where the core
// said it drew (frame_take_changes), and stops the program otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/image.h"

struct TestHost {
    int32_t tick = 0;
    int32_t ticks_per_poll = 0;  // added to tick by every host_poll
    int32_t ticks_per_wait = 1;  // added to tick by every host_wait
    int32_t presents = 0;
    int32_t polls = 0;
    int32_t lock_depth = 0;
    int32_t audio_opens = 0;
    int32_t audio_closes = 0;
    int32_t disc_prompts = 0;
    int disc_answer = 0;              // what ask_for_disc returns
    std::function<void(int)> on_disc_prompt;  // called by ask_for_disc (before it answers) when set
    std::function<void()> on_poll;            // called by host_poll after it has read the tick, when set
    std::string install_source;       // what install_source_path gives
    std::map<std::string, std::vector<uint8_t>> user_files;
    bool user_files_fail = false;     // read_user_file fails (-1), write_user_file returns 0
    // Not 0: writes go to a background writer (write_user_file returns 2)
    // and end with this outcome, which user_file_written gives once.
    int background_outcome = 0;
    std::map<std::string, int> finished_writes;
    int32_t write_failure = USER_FILE_FAILED;  // what user_file_failure tells of a failed write
    HostTime time{2024, 5, 17, 14, 5};         // what host_local_time gives
    bool time_known = true;
    int32_t presents_per_drawn_check = 8;  // a check compares the whole frame; 0: none
    std::vector<uint16_t> checked_frame = std::vector<uint16_t>(FRAME_WIDTH * FRAME_HEIGHT);  // as last checked
    FrameArea drawn_since_check{0, 0, 0, 0};
};

extern TestHost test_host;

// Puts the test host and the shared core state (input, frame buffer, quit
// flag) back to their start.
void test_host_reset();
