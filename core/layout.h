// Where things are on the 640x480 game screen: the inventory bar, the item
// circle, the item preview and the buttons of the bar and the options screen.
#pragma once

#include <cstdint>

constexpr int32_t BAR_X = 173, BAR_Y = 388, BAR_WIDTH = 360, BAR_HEIGHT = 60;
constexpr int32_t BAR_PLACES = 6;  // icons shown side by side in the bar
constexpr int32_t CIRCLE_X = 20, CIRCLE_Y = 378, CIRCLE_SIZE = 86;
constexpr int32_t PREVIEW_X = 244, PREVIEW_Y = 113, PREVIEW_SIZE = 152;
constexpr int32_t PREVIEW_PICTURE_WIDTH = 1024, PREVIEW_PICTURE_HEIGHT = 384;
constexpr int32_t OPTIONS_PANEL_X = 179, OPTIONS_PANEL_Y = 108;  // the picture OPT

// Buttons 0..3 are the bar's, 4..7 the options screen's.
enum ButtonNumber : int32_t {
    BUTTON_SCROLL_BACK = 0,
    BUTTON_SCROLL_ON = 1,
    BUTTON_OPTIONS = 2,
    BUTTON_HIGHLIGHT_ONLY = 3,  // drawn, but its action does nothing
    BUTTON_BACK_TO_GAME = 4,
    BUTTON_SAVE = 5,
    BUTTON_LOAD = 6,
    BUTTON_EXIT = 7,
    BUTTON_COUNT = 8,
    NO_BUTTON = 8,
};
constexpr int32_t FIRST_BAR_BUTTON = BUTTON_SCROLL_BACK;
constexpr int32_t FIRST_OPTIONS_BUTTON = BUTTON_BACK_TO_GAME;
constexpr int32_t BUTTONS_PER_SCREEN = 4;

// A button's picture in the buttons image (its pressed form 70 rows below)
// and its place on the screen.
struct ButtonPlace {
    int32_t source_x, source_y;
    int32_t screen_x, screen_y, width, height;
};

inline constexpr ButtonPlace BUTTON_PLACES[BUTTON_COUNT] = {
    {0, 0, 135, 383, 34, 70},     // scroll the bar back
    {34, 0, 537, 383, 34, 70},    // scroll the bar on
    {68, 0, 582, 383, 32, 33},    // options
    {68, 37, 582, 420, 32, 33},   // highlights only
    {100, 0, 188, 117, 178, 33},  // back to the game
    {100, 37, 188, 154, 178, 33}, // save
    {278, 0, 188, 191, 178, 33},  // load
    {278, 37, 188, 228, 178, 33}, // exit
};
