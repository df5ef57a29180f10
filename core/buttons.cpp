// The button bar of the game screen, the options screen and its volume sliders.
#include "core/buttons.h"

#include "core/hit_test.h"
#include "core/host.h"
#include "core/inventory.h"
#include "core/settings.h"

// Runs the on-screen buttons and the two volume sliders from the mouse input and paints their
// changes into frame_buffer. button_bar_draw notes a press and repaints a button only when its
// state changes; button_bar_take_release later turns letting go over the same button into a
// choice. The sliders keep the pixels under their knobs in button_state, so options_panel_reset
// has to run when the background behind them is painted afresh.
uint16_t buttons_image[BUTTONS_IMAGE_WIDTH * BUTTONS_IMAGE_HEIGHT];

constexpr int32_t BUTTONS_PITCH = BUTTONS_IMAGE_WIDTH * 2;
// In the button picture, the pressed look of a button lies this many rows below its look at rest.
constexpr int32_t HIGHLIGHT_ROWS = 70;
constexpr int32_t KNOB_WIDTH = 14, KNOB_HEIGHT = 12;
constexpr int32_t KNOB_SOURCE_X = 456, KNOB_SOURCE_Y = 0;
constexpr int32_t TRACK_TOP = 122, TRACK_LENGTH = 122;
constexpr int32_t SLIDER_X[SLIDER_COUNT] = {390, 433};

static Button button_at_rest(int32_t n) { return Button{BUTTON_PLACES[n], 0}; }

static ButtonState initial_button_state() {
    ButtonState state{};
    for (int i = 0; i < BUTTON_COUNT; ++i) state.buttons[i] = button_at_rest(i);
    state.pressed_button = NO_BUTTON;
    state.grabbed_slider = NO_SLIDER;
    // -1 is no real level, so the first volume_slider_frame draws the knob whatever the volume is.
    for (auto& slider : state.sliders) slider.drawn_level = -1;
    return state;
}

ButtonState button_state = initial_button_state();

void buttons_reset() { button_state = initial_button_state(); }

void buttons_load() {
    int32_t width = 0, height = 0;
    image_load(BUTTONS_PICTURE, buttons_image, BUTTONS_PITCH, &width, &height, BUTTONS_IMAGE_WIDTH, BUTTONS_IMAGE_HEIGHT);
}

static BlitRect buttons_surface(int32_t x, int32_t y, int32_t width, int32_t height) {
    return BlitRect{x, y, width, height, BUTTONS_PITCH, BUTTONS_IMAGE_HEIGHT, buttons_image};
}

static BlitRect frame_rect(int32_t x, int32_t y, int32_t width, int32_t height) {
    return BlitRect{x, y, width, height, FRAME_PITCH, FRAME_HEIGHT, frame_buffer};
}

void options_panel_reset() {
    button_state.grabbed_slider = NO_SLIDER;
    for (auto& slider : button_state.sliders) {
        slider.drawn_level = -1;
        // Height 0 says that no pixels are saved; otherwise the next knob drawn would first put
        // old ones back over the new background.
        slider.knob.height = 0;
    }
}

int32_t button_bar_take_release() {
    if (button_state.pressed_button == NO_BUTTON || (input_state.held & INPUT_LEFT)) return NO_BUTTON;
    const int32_t n = button_state.pressed_button;
    const Button& pressed = button_state.buttons[n];
    button_state.pressed_button = NO_BUTTON;
    // Let go beside the button, the press does nothing.
    const int32_t chosen = point_in_rect(pressed.screen_x, pressed.screen_y, pressed.width, pressed.height) ? n : NO_BUTTON;
    // The release is used up here even when it came beside the button.
    clear_input();
    return chosen;
}

void button_bar_draw(int32_t first, int sliders_shown) {
    for (int32_t b = first; b < first + BUTTONS_PER_SCREEN; ++b) {
        Button& button = button_state.buttons[b];
        // One button at most is down at a time, and none goes down while an inventory item is
        // selected.
        if (button_state.pressed_button == NO_BUTTON && (input_state.clicked & INPUT_LEFT) &&
            inventory.selected_item == 0 &&
            point_in_rect(button.screen_x, button.screen_y, button.width, button.height))
            button_state.pressed_button = b;
        int32_t on = button_state.pressed_button == b;
        // A button not yet pressed is not drawn here at all, so the screen's own picture must
        // already show it at rest.
        if (on != button.drawn) {
            button.drawn = on;
            BlitRect destination = frame_rect(button.screen_x, button.screen_y, button.width, button.height);
            BlitRect source = buttons_surface(button.source_x, button.source_y + HIGHLIGHT_ROWS * on, button.width,
                                              button.height);
            blit(&destination, &source, 0);
        }
    }
    if (sliders_shown) {
        volume_slider_frame(SLIDER_MUSIC);
        volume_slider_frame(SLIDER_EFFECTS);
    }
    inventory_draw();
}

void button_bar_cancel_press() { button_state.pressed_button = NO_BUTTON; }

int32_t knob_y(int32_t level) {
    if (level < 0) level = 0;
    if (level > 10) level = 10;
    // Level 10 sits at the top, 122, and level 0 at 244; level 7 gives 122 + 3 * 122 / 10 = 158.
    return TRACK_TOP + ((10 - level) * TRACK_LENGTH) / 10;
}

void volume_slider_frame(int32_t k) {
    VolumeSlider& slider = button_state.sliders[k];
    const int32_t x = SLIDER_X[k];
    const Volume volume = k == SLIDER_MUSIC ? Volume::MUSIC : Volume::EFFECTS;
    const uint8_t stored = volume == Volume::MUSIC ? game_config.music_volume : game_config.effects_volume;
    // A level above 10 in a damaged GAME.CFG is shown, and kept, as 10.
    int32_t level = stored > 10 ? 10 : stored;
    int32_t y = knob_y(level);
    if (button_state.grabbed_slider == NO_SLIDER && (input_state.clicked & INPUT_LEFT) &&
        point_in_rect(x, y, KNOB_WIDTH, KNOB_HEIGHT))
        button_state.grabbed_slider = k;
    if (button_state.grabbed_slider != NO_SLIDER) {
        if (!(input_state.held & INPUT_LEFT)) {
            button_state.grabbed_slider = NO_SLIDER;
        } else if (button_state.grabbed_slider == k) {
            int64_t t = int64_t(input_state.pointer_y) - TRACK_TOP;
            if (t < 0) t = 0;
            if (t > TRACK_LENGTH) t = TRACK_LENGTH;
            // With the pointer at 150, t is 28 and s is 280 / 122 = 2: the level becomes 8 and the
            // knob snaps to 122 + 24 = 146.
            int32_t s = int32_t(t * 10 / TRACK_LENGTH);
            level = 10 - s;
            y = TRACK_TOP + (s * TRACK_LENGTH) / 10;
        }
    }
    // This skips the store as well, so config_store_volume runs only for a new level or for the
    // first frame after a reset.
    if (level == slider.drawn_level) return;
    slider.drawn_level = level;
    config_store_volume(volume, level);
    // The order matters, as each slider has one buffer: put the old pixels back, save those at the
    // new place, then draw the knob. Saving after drawing would keep the knob itself as
    // background.
    if (slider.knob.height > 0) {
        BlitRect saved{0, 0, KNOB_WIDTH, KNOB_HEIGHT, KNOB_WIDTH * 2, KNOB_HEIGHT, slider.under};
        blit(&slider.knob, &saved, 0);
    }
    slider.knob = frame_rect(x, y, KNOB_WIDTH, KNOB_HEIGHT);
    BlitRect under{0, 0, KNOB_WIDTH, KNOB_HEIGHT, KNOB_WIDTH * 2, KNOB_HEIGHT, slider.under};
    blit(&under, &slider.knob, 0);
    BlitRect knob = buttons_surface(KNOB_SOURCE_X, KNOB_SOURCE_Y, KNOB_WIDTH, KNOB_HEIGHT);
    blit(&slider.knob, &knob, 1);
}
