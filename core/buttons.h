// The button bar of the game screen, the buttons of the options screen and
// its volume sliders: pressing, drawing, sliding. What a button does is
// the screens' to decide (screens.cpp).
#pragma once

#include <cstdint>

#include "core/image.h"
#include "core/layout.h"

constexpr int32_t BUTTONS_IMAGE_WIDTH = 470, BUTTONS_IMAGE_HEIGHT = 140;

struct Button : ButtonPlace {
    int32_t drawn;  // 1 while drawn pressed
};

enum SliderNumber : int32_t { NO_SLIDER = -1, SLIDER_MUSIC = 0, SLIDER_EFFECTS = 1, SLIDER_COUNT = 2 };

struct VolumeSlider {
    int32_t drawn_level;  // -1: not drawn since the options screen was entered
    BlitRect knob;        // height 0: nothing saved under it
    uint16_t under[14 * 12];
};

struct ButtonState {
    Button buttons[BUTTON_COUNT];
    int32_t pressed_button;  // a ButtonNumber; NO_BUTTON: none
    VolumeSlider sliders[SLIDER_COUNT];
    int32_t grabbed_slider;  // a SliderNumber; NO_SLIDER: none
};
extern ButtonState button_state;
extern uint16_t buttons_image[BUTTONS_IMAGE_WIDTH * BUTTONS_IMAGE_HEIGHT];

// The picture of every button and slider, loaded at start-up.
constexpr const char* BUTTONS_PICTURE = "BTNS";
void buttons_load();
// The button let go this frame over the place where it was pressed, or
// NO_BUTTON; any button let go clears the input.
int32_t button_bar_take_release();
// Buttons first..first+3: a click presses one (with no item held), each is
// drawn as it is; then the volume sliders when shown, and the inventory bar.
void button_bar_draw(int32_t first, int sliders_shown);
// Forgets a press on a bar button that has not been released yet.
void button_bar_cancel_press();
// The sliders as the options screen opens: none grabbed, both to be drawn.
void options_panel_reset();
// One slider's frame: grabbing, dragging, and the level it sets (GAME.CFG
// is written at every new level).
void volume_slider_frame(int32_t k);
// Knob top for a level (levels outside 0..10 are placed as 0 or 10).
int32_t knob_y(int32_t level);
// The buttons and sliders as at start-up: nothing pressed, grabbed or drawn.
void buttons_reset();
