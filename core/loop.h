// Start-up, the main loop and shutdown (game_run itself is in host.h).
#pragma once

// game_run without opening the archive: start-up, the main loop until
// quit_requested, shutdown. Resources then come from whatever is open, or
// from loose files (hosts that play a development layout).
void game_play();
// The three pieces of game_play: start-up (sound output, pointers, colour
// tables, buttons, volumes, the title), one frame of the main loop, shutdown.
void game_start_up();
void game_loop_frame();
void game_shut_down();

// All of the core back to its start, as a test or a fuzz run begins: the
// game modules, and the archive (closed), the mixer, the tick counter, the
// quit request and the shared input state.
void core_reset();
