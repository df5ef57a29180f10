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

// Every game module back to its start for a new session: the screens, the
// frame clock, the script and scene, the inventory, the buttons, the
// pointer, the music and the saved game. The archive, the mixer and what
// the host shares (tick, input) stay as they are: game_play runs on the
// archive that game_run opened.
void game_state_reset();
// All of the core back to its start, as a test or a fuzz run begins: the
// game modules, and the archive (closed), the mixer, the tick counter, the
// quit request and the shared input state.
void core_reset();
