// The button bar, the options screen and the volume sliders.
#include "core/buttons.h"

ButtonState button_state;
uint16_t buttons_image[BUTTONS_IMAGE_WIDTH * BUTTONS_IMAGE_HEIGHT];

void buttons_load() {}
void button_bar_frame() {}
void options_frame() {}
void open_options() {}
void menu_action(int32_t) {}
void volume_slider_frame(int32_t) {}
int32_t knob_y(int32_t) { return 0; }
void buttons_reset() {}
