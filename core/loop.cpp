// Start-up, the main loop and shutdown.
#include "core/loop.h"

#include "core/archive.h"
#include "core/buttons.h"
#include "core/captions.h"
#include "core/cinepak.h"
#include "core/frame_clock.h"
#include "core/host.h"
#include "core/inventory.h"
#include "core/mixer.h"
#include "core/music.h"
#include "core/pointer.h"
#include "core/saves.h"
#include "core/screens.h"
#include "core/script.h"

void game_start_up() {
    frame_clock_start(tick_count);
    audio_open();
    pointer_load_all();
    colour_tables_build();
    buttons_load();
    set_channel_volume(CHANNEL_MUSIC, game_config.music_volume);
    set_channel_volume(CHANNEL_VIDEO, game_config.effects_volume);
    set_channel_volume(CHANNEL_EFFECTS, game_config.effects_volume);
    show_title();
}

// Hosts with an interrupt-driven clock count tick_count themselves; for the
// others the core keeps it up with what host_poll and host_wait return.
// Only a later tick is stored, so an increment that the interrupt made after
// the host read the counter is never written over.
static void note_tick(int32_t now) {
    if (int32_t(uint32_t(now) - uint32_t(tick_count)) > 0) tick_count = now;
}

// The save and load buttons of the options screen, done after the screen's frame.
// A load draws the loaded inventory in the same frame, as the bar does
// after its buttons.
static void act_on_saves_request() {
    switch (screens_take_saves_request()) {
    case SAVES_SAVE: game_save(); break;
    case SAVES_LOAD:
        game_load();
        inventory_draw();
        break;
    default: break;
    }
}

static void run_screen() {
    switch (screen_state) {
    case SCREEN_TITLE: title_frame(); break;
    case SCREEN_INTRO: intro_frame(); break;
    case SCREEN_OPTIONS:
        options_frame();
        // The panel covered the view: the scene's picture is drawn again.
        if (screen_state != SCREEN_OPTIONS) script_redraw_scene();
        break;
    case SCREEN_PREVIEW: preview_frame(); break;
    case SCREEN_GAME: game_frame(); break;
    default: break;
    }
    act_on_saves_request();
}

// One frame: input, pacing, the current screen, the pointer, presentation.
void game_loop_frame() {
    int32_t now = host_poll();
    note_tick(now);
    while (frame_clock_same_tick(now)) {
        now = host_wait();
        note_tick(now);
    }
    frame_clock_advance(now);
    pointer_restore();
    captions_restore();
    pointer_kind = POINTER_PLAIN;
    run_screen();
    captions_update();
    captions_draw();
    pointer_draw();
    host_present();
    input_state.clicked = 0;
}

void game_shut_down() {
    stop_scene_video();
    pointer_free_all();
    audio_close();
    archive_close();
}

// Every game module back to its start for a new session: the screens, the
// frame clock, the script and scene, the inventory, the buttons, the
// pointer, the music, the settings' failure note, the saved game and the
// captions. The archive, the mixer and what the host shares (tick, input)
// stay as they are: game_play runs on the archive that game_run opened.
static void game_state_reset() {
    screens_reset();
    frame_clock_reset();
    pointer_kind = POINTER_PLAIN;
    script_reset();
    inventory_reset_state();
    buttons_reset();
    pointer_reset();
    music_reset();
    settings_reset();
    saves_reset();
    captions_reset();
}

void game_play() {
    game_state_reset();
    game_start_up();
    while (!quit_requested) game_loop_frame();
    game_shut_down();
}

void game_run() {
    if (!archive_open(1)) return;
    game_play();
}

void core_reset() {
    game_state_reset();
    archive_reset();
    mixer_reset();
    quit_requested = 0;
    tick_count = 0;
    input_state = InputState{};
    clear_input();
}
