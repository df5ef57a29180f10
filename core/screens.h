// The screens: title, intro, options, item preview and game, and what the
// buttons of the bar and of the options screen do.
#pragma once

#include <cstdint>

#include "core/layout.h"

enum ScreenState : int32_t {
    SCREEN_TITLE = 0,
    SCREEN_INTRO = 1,
    SCREEN_OPTIONS = 2,
    SCREEN_PREVIEW = 3,
    SCREEN_GAME = 4,
    SCREEN_SLOTS = 5,  // the page of save slots, over the view (a host's choice)
};

// The title's picture, which start-up loads before the first frame.
constexpr const char* TITLE_PICTURE = "TITLE";

// The resources the title leads to: the picture around the view (the
// intro's and the game's), the intro's video with the sound of that name,
// and the music of the first scene (scene 0). The browser fetches them
// first.
constexpr const char* FRAME_PICTURE = "FRAME";
constexpr const char* INTRO_VIDEO = "INTRO";
constexpr const char* FIRST_MUSIC = "MUS1";

// What the save and load buttons ask of the main loop.
enum SavesRequest : int32_t { SAVES_NOTHING = 0, SAVES_SAVE = 1, SAVES_LOAD = 2 };

struct ScreensState {
    int32_t state;                  // a ScreenState
    int32_t title_has_loaded_game;  // 1 once a game is loaded on the title: its click goes on with that game
    SavesRequest saves_request;     // the save or load button was chosen; the main loop does it
};
extern ScreensState screens;

// 24 views of 128x128 of the previewed item, 8 across and 3 down.
extern uint16_t preview_picture[PREVIEW_PICTURE_WIDTH * PREVIEW_PICTURE_HEIGHT];

void show_title();
// Told by game_load: a game loaded on the title is what the title click plays on.
void screens_game_loaded();
void start_intro();
void start_game();
void open_preview(int32_t item);

// The options screen over the game screen (its buttons and sliders are in buttons.h).
void open_options();
void options_frame();

// What the save and load buttons ask of the main loop, once.
SavesRequest screens_take_saves_request();
// The slot page comes and goes: the screen state becomes state.
void enter_screen(ScreenState state);

void title_frame();
void intro_frame();
void game_frame();
void preview_frame();

// The view of preview_picture (0..23) that pointer x chooses.
int32_t preview_view(int32_t pointer_x);

// Screen state and the title's loaded game back to their start.
void screens_reset();
