// Start-up, the main loop and shutdown (hosts call game_run, in game.h).
#pragma once

#include <cstdint>

// What the loop keeps from frame to frame for the state summary.
struct LoopState {
    int64_t frames_presented;       // counting the frame being presented
    int32_t video_open_at_present;  // 1 when the scene's video was open as the last frame was presented
    // The scene video's frames that reached the screen (the rest were
    // decoded to catch up and never presented), and the one shown last (-1 none).
    int64_t video_frames_presented;
    int32_t video_frame_at_present = -1;
};
extern LoopState loop_state;

// The main loop on whatever is open: start-up, frames until
// quit_requested, shutdown. Resources then come from the archive that
// game_run opened, or from loose files.
void game_play();
// The three pieces of game_play: start-up (sound output, pointers, colour
// tables, buttons, volumes, the title), one frame of the main loop, shutdown.
void game_start_up();
void game_loop_frame();
void game_shut_down();

// All of the core back to its start, as a test or a fuzz run begins: the
// game modules, and the archive (closed), the mixer, the host's choice of
// save slots, the tick counter, the quit request and the shared input state.
void core_reset();
