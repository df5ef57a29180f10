// Start-up, the main loop and shutdown.
#include "core/loop.h"

#include "core/archive.h"
#include "core/buttons.h"
#include "core/captions.h"
#include "core/cinepak.h"
#include "core/frame_clock.h"
#include "core/host.h"
#include "core/hotspot_outlines.h"
#include "core/inventory.h"
#include "core/mixer.h"
#include "core/music.h"
#include "core/notices.h"
#include "core/pointer.h"
#include "core/save_slots.h"
#include "core/saves.h"
#include "core/screens.h"
#include "core/script.h"
#include "core/slot_page.h"
#include "core/video.h"
#include "core/view_picture.h"

LoopState loop_state;

void game_start_up() {
    frame_clock_start(tick_count);
    audio_open();
    pointer_load_all();
    colour_tables_build();
    buttons_load();
    volumes_apply();
    show_title();
}

// Hosts with an interrupt-driven clock count tick_count themselves; for the
// others the core keeps it up with what host_poll and host_wait return.
// Only a later tick is stored, so an increment that the interrupt made after
// the host read the counter is never written over.
static void note_tick(int32_t now) {
    if (int32_t(uint32_t(now) - uint32_t(tick_count)) > 0) tick_count = now;
}

// A load shows its inventory in the same frame wherever the bar is drawn.
static void load_saved_game() {
    game_load();
    if (screens.state == SCREEN_GAME || screens.state == SCREEN_OPTIONS) inventory_draw();
}

// The options' Save and Load: the one slot, or the page of slots where the
// host offers it.
static void act_on_saves_request(SavesRequest request) {
    const bool slots = save_slots_offered();
    if (request == SAVES_SAVE) slots ? slot_page_open(SlotPageMode::SAVE) : game_save();
    if (request == SAVES_LOAD) slots ? slot_page_open(SlotPageMode::LOAD) : load_saved_game();
}

// What the player asked for this frame, by key or by the options screen's
// buttons, done after the screen's frame (the buttons have left the
// options screen for the game screen by then) and before the captions are
// drawn, so that captions shown or hidden take effect in the same frame.
// F5 and F9 are the quick slot's.
static void act_on_commands() {
    act_on_saves_request(screens_take_saves_request());
    if (input_state.commands & COMMAND_SAVE) save_slots_offered() ? slot_save(QUICK_SLOT) : game_save();
    if (input_state.commands & COMMAND_LOAD) load_saved_game();
    if (input_state.commands & COMMAND_CAPTIONS) captions_toggle();
}

static void run_screen() {
    switch (screens.state) {
    case SCREEN_TITLE: title_frame(); break;
    case SCREEN_INTRO: intro_frame(); break;
    case SCREEN_OPTIONS:
        options_frame();
        // The panel covered the view: the scene's picture is drawn again.
        if (screens.state != SCREEN_OPTIONS) script_redraw_scene();
        break;
    case SCREEN_PREVIEW: preview_frame(); break;
    case SCREEN_GAME: game_frame(); break;
    case SCREEN_SLOTS:
        slot_page_frame();
        // The page and the panel under it covered the view.
        if (screens.state == SCREEN_GAME) script_redraw_scene();
        break;
    default: break;
    }
}

// What went wrong in the frame's work or behind it and the player should
// know: told after the work (a read of the data once for the run).
static void tell_what_failed() {
    saves_check_written();
    slots_check_written();
    config_check_written();
    if (archive_take_read_failure()) notice_show(Notice::DATA_UNREADABLE);
}

// What the state summary tells of the frame about to be presented.
static void note_presented_frame() {
    ++loop_state.frames_presented;
    loop_state.video_open_at_present = script.scene_video != nullptr;
    const int32_t video_frame = script.scene_video ? script.scene_video->frame_index : -1;
    if (video_frame > 0 && video_frame != loop_state.video_frame_at_present) ++loop_state.video_frames_presented;
    loop_state.video_frame_at_present = video_frame;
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
    sounds_start_arrived();
    pointer_restore();
    notices_restore();
    captions_restore();
    hotspot_outlines_restore();
    pointer_kind = POINTER_PLAIN;
    run_screen();
    act_on_commands();
    hotspot_outlines_draw();
    captions_update();
    captions_draw();
    tell_what_failed();
    notices_draw();
    pointer_draw();
    note_presented_frame();
    host_present();
    input_state.clicked = 0;
    input_state.commands = 0;
}

void game_shut_down() {
    stop_scene_video();
    pointer_free_all();
    audio_close();
    archive_close();
}

// Every game module back to its start for a new session: the screens, the
// frame clock, the script and scene, the inventory, the buttons, the
// pointer, the music, the settings' failure note, the saved game, the
// notices, the hotspot outlines, the view's picture, the save slots' writes,
// the slot page and the captions. The archive, the mixer, what the host
// shares (tick, input) and the host's choices stay as they are: game_play
// runs on the archive that game_run opened.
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
    notices_reset();
    hotspot_outlines_reset();
    view_picture_reset();
    save_slots_reset();
    slot_page_reset();
    loop_state = LoopState{};
    captions_reset();
}

void game_play() {
    game_state_reset();
    game_start_up();
    while (!quit_requested) game_loop_frame();
    game_shut_down();
}

void core_reset() {
    game_state_reset();
    archive_reset();
    mixer_reset();
    save_slots_offer(0);
    quit_requested = 0;
    tick_count = 0;
    sound_output_latency = 0;
    input_state = InputState{};
    clear_input();
}
