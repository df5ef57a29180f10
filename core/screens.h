// The screens: title, intro, item preview and game (the options screen is in buttons.h).
#pragma once

#include <cstdint>

#include "core/layout.h"

enum ScreenState : int32_t {
    SCREEN_TITLE = 0,
    SCREEN_INTRO = 1,
    SCREEN_OPTIONS = 2,
    SCREEN_PREVIEW = 3,
    SCREEN_GAME = 4,
};

extern int32_t screen_state;
// Ticks since the previous frame (at least 1), set by the main loop.
extern int32_t elapsed_ticks;

// 24 views of 128x128 of the previewed item, 8 across and 3 down.
extern uint16_t preview_picture[PREVIEW_PICTURE_WIDTH * PREVIEW_PICTURE_HEIGHT];

void show_title();
// Told by game_load: a game loaded on the title is what the title click plays on.
void screens_game_loaded();
void start_intro();
void start_game();
void open_preview(int32_t item);

void title_frame();
void intro_frame();
void game_frame();
void preview_frame();

// The view of preview_picture (0..23) that pointer x chooses.
int32_t preview_view(int32_t pointer_x);

// game_run without opening the archive: start-up, the main loop until
// quit_requested, shutdown. Resources then come from whatever is open, or
// from loose files (hosts that play a development layout).
void game_play();
// The three pieces of game_play: start-up (sound output, pointers, colour
// tables, buttons, volumes, the title), one frame of the main loop, shutdown.
void game_start_up();
void game_loop_frame();
void game_shut_down();

// Screen state, the frame's ticks and the title's loaded game back to their start.
void screens_reset();

// Screen state, timers and every game module back to their start (tests).
void game_state_reset();
