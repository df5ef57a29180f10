// The title, intro, options, item preview and game screens, and what the
// buttons of the bar and of the options screen do.
#include "core/screens.h"

#include "core/buttons.h"
#include "core/hit_test.h"
#include "core/host.h"
#include "core/image.h"
#include "core/inventory.h"
#include "core/mixer.h"
#include "core/music.h"
#include "core/pointer.h"
#include "core/script.h"
#include "core/view_picture.h"

ScreensState screens;
uint16_t preview_picture[PREVIEW_PICTURE_WIDTH * PREVIEW_PICTURE_HEIGHT];

static void load_at(const char* name, int32_t x, int32_t y) {
    int32_t width = 0, height = 0;
    image_load(name, &frame_buffer[y * FRAME_WIDTH + x], FRAME_PITCH, &width, &height, FRAME_WIDTH - x,
               FRAME_HEIGHT - y);
}

void show_title() {
    screens.state = SCREEN_TITLE;
    screens.title_has_loaded_game = 0;
    load_at(TITLE_PICTURE, 0, 0);
    stop_all_sounds();
}

void screens_game_loaded() {
    if (screens.state == SCREEN_TITLE) screens.title_has_loaded_game = 1;
}

// The loaded game goes on past the intro, in the frame of the game screen;
// the next picture instruction draws its scene.
static void continue_loaded_game() {
    screens.title_has_loaded_game = 0;
    clear_input();
    load_at(FRAME_PICTURE, 0, 0);
    inventory_redraw_bar();
    script_redraw_scene();
    screens.state = SCREEN_GAME;
}

void title_frame() {
    if (!(input_state.clicked & INPUT_LEFT)) return;
    if (screens.title_has_loaded_game) {
        continue_loaded_game();
    } else {
        start_intro();
    }
}

void start_intro() {
    screens.state = SCREEN_INTRO;
    clear_input();
    item_select(0);
    load_at(FRAME_PICTURE, 0, 0);
    script_start_video(INTRO_VIDEO);
}

// One record of the running script; a to_title record among them leaves
// the screen for the title.
static void run_script() {
    script_run();
    if (script_take_title_request()) show_title();
}

void intro_frame() {
    // The intro is the running script from start_intro on; only a saved game
    // loaded over it (the load key) ends it between frames. Play on from the
    // loaded game then, instead of starting a new one over it.
    if (!script.running_record) {
        clear_input();
        screens.state = SCREEN_GAME;
        return;
    }
    run_script();
    if (input_state.clicked & INPUT_RIGHT) script_stop();
    if (script.running_record) return;
    start_game();
}

void start_game() {
    script_stop();
    music_play(FIRST_MUSIC);
    scene_load(0);
    inventory_start_new_game();
    script_redraw_scene();
    clear_input();
    screens.state = SCREEN_GAME;
}

// A combination that made an item plays its video as a script of its own.
static void start_combination_video(int32_t made_item) {
    if (made_item <= 0) return;
    char name[8];
    item_resource_name('V', made_item, name);
    script_start_video(name);
}

void open_options() {
    view_picture_keep();
    options_panel_reset();
    load_at("OPT", OPTIONS_PANEL_X, OPTIONS_PANEL_Y);
    screens.state = SCREEN_OPTIONS;
}

void enter_screen(ScreenState state) { screens.state = state; }

SavesRequest screens_take_saves_request() {
    SavesRequest request = screens.saves_request;
    screens.saves_request = SAVES_NOTHING;
    return request;
}

// What the button let go does.
static void menu_action(int32_t n) {
    switch (n) {
    case BUTTON_SCROLL_BACK: inventory_scroll(-1); break;
    case BUTTON_SCROLL_ON: inventory_scroll(+1); break;
    case BUTTON_OPTIONS: open_options(); break;
    case BUTTON_BACK_TO_GAME: screens.state = SCREEN_GAME; break;
    case BUTTON_SAVE:
        screens.saves_request = SAVES_SAVE;
        screens.state = SCREEN_GAME;
        break;
    case BUTTON_LOAD:
        screens.saves_request = SAVES_LOAD;
        screens.state = SCREEN_GAME;
        break;
    case BUTTON_EXIT: request_quit(); break;
    default: break;
    }
}

// The buttons of the game screen or of the options screen, with what a
// button let go does, then the sliders and the inventory bar.
static void bar_frame() {
    const int32_t first = screens.state == SCREEN_OPTIONS ? FIRST_OPTIONS_BUTTON : FIRST_BAR_BUTTON;
    const int32_t released = button_bar_take_release();
    if (released != NO_BUTTON) menu_action(released);
    button_bar_draw(first, screens.state == SCREEN_OPTIONS);
}

// Escape and the right button close the panel as its Continue button does
// (a button held down meanwhile is let go unused).
void options_frame() {
    if (input_state.clicked & INPUT_RIGHT) {
        button_bar_cancel_press();
        clear_input();
        screens.state = SCREEN_GAME;
        return;
    }
    bar_frame();
}

void game_frame() {
    int32_t item_ready = 0;
    const int32_t left_click = input_state.clicked & INPUT_LEFT;
    if (inventory.selected_item != 0 && (input_state.clicked & INPUT_RIGHT)) item_select(0);

    if (!script.running_record) {
        if (point_in_rect(VIEW_X, VIEW_Y, VIEW_WIDTH, VIEW_HEIGHT)) {
            const Hotspot* h = hotspot_at_pointer();
            pointer_kind = hotspot_pointer_kind(h);
            ScriptRecord* first = hotspot_script(h);
            if (first) {
                if (left_click) {
                    if (inventory.selected_item == 0 || first->opcode == OP_IF_ITEM_SELECTED) script_start(first);
                } else if (inventory.selected_item != 0) {
                    item_ready = first->opcode == OP_IF_ITEM_SELECTED;
                }
            }
        } else if (point_in_rect(BAR_X, BAR_Y, BAR_WIDTH, BAR_HEIGHT)) {
            if (left_click) start_combination_video(inventory_click());
        } else if (inventory.selected_item != 0 && point_in_ellipse(CIRCLE_X, CIRCLE_Y, CIRCLE_SIZE, CIRCLE_SIZE)) {
            if (left_click) {
                open_preview(inventory.selected_item);
                item_select(0);
                return;
            }
            item_ready = 1;
        }
        if (!script.running_record) {
            script_run_idle();
            if (script_take_title_request()) show_title();
        }
    }

    if (script.running_record) {
        pointer_kind = POINTER_BUSY;
        run_script();
    }
    // A to_title in the script has left the game screen: nothing of it is
    // drawn, and a bar button held down meanwhile is let go unused.
    if (screens.state != SCREEN_GAME) {
        button_bar_cancel_press();
        return;
    }
    if (!script.running_record && inventory.selected_item != 0) {
        uint16_t* icon = item_icon(inventory.selected_item);
        if (icon) {
            pointer_set_item(icon, ICON_SIZE, item_ready);
            pointer_kind = POINTER_HELD_ITEM;
        } else {
            // The held item is gone from the inventory: nothing is held any more.
            item_select(0);
        }
    }
    bar_frame();
}

void screens_reset() { screens = ScreensState{SCREEN_TITLE, 0, SAVES_NOTHING}; }

void open_preview(int32_t item) {
    view_picture_keep();
    char name[8];
    item_resource_name('H', item, name);
    load_sound(CHANNEL_EFFECTS, name);
    item_resource_name('P', item, name);
    int32_t width = 0, height = 0;
    image_load(name, preview_picture, PREVIEW_PICTURE_WIDTH * 2, &width, &height, PREVIEW_PICTURE_WIDTH,
               PREVIEW_PICTURE_HEIGHT);
    load_at("PREVIEW", PREVIEW_X, PREVIEW_Y);
    screens.state = SCREEN_PREVIEW;
}

int32_t preview_view(int32_t pointer_x) {
    int64_t distance = 1000000 - int64_t(pointer_x);
    if (distance < 0) distance = 0;
    if (distance > INT32_MAX) distance = INT32_MAX;
    return int32_t((distance / 15) % 24);
}

void preview_frame() {
    if ((input_state.clicked & INPUT_RIGHT) ||
        ((input_state.clicked & INPUT_LEFT) && !point_in_rect(PREVIEW_X, PREVIEW_Y, PREVIEW_SIZE, PREVIEW_SIZE))) {
        script_redraw_scene();
        screens.state = SCREEN_GAME;
        return;
    }
    int32_t f = preview_view(input_state.pointer_x);
    BlitRect destination{256, 125, 128, 128, FRAME_PITCH, FRAME_HEIGHT, frame_buffer};
    BlitRect source{128 * (f % 8), 128 * (f / 8), 128, 128, PREVIEW_PICTURE_WIDTH * 2, PREVIEW_PICTURE_HEIGHT,
                    preview_picture};
    blit(&destination, &source, 0);
}
