// The script interpreter.
#include "core/script.h"

#include <cstring>

#include "core/byte_reader.h"
#include "core/frame_clock.h"
#include "core/hit_test.h"
#include "core/host.h"
#include "core/image.h"
#include "core/inventory.h"
#include "core/mixer.h"
#include "core/music.h"
#include "core/pointer.h"
#include "core/video.h"

// Screens hand a script's first record to script_start, then call script_run once a frame;
// script_step executes that record and returns the one for the next frame. It returns the same
// record while a video, sound or wait is unfinished, the one chosen by script_branch when it is
// done, or nullptr at the end. Progress between calls is kept here and in the single video stream,
// so a script must be started through script_start, which closes a video left open by the one
// before.
ScriptState script;

// The one video the interpreter plays; script.scene_video points here while it is open.
static VideoStream scene_stream;

void scene_load(int32_t n) {
    scene_tables_load(n);
    script.idle_video_failed = 0;
}

void scene_load_bytes(int32_t n, const uint8_t* data, size_t size) {
    script.idle_video_failed = 0;
    scene_tables_load_bytes(n, data, size);
}

void script_start(ScriptRecord* first) {
    script.running_record = first;
    // A play_sound of the new script waits only for the sounds it starts.
    script.script_sound_started = 0;
    stop_scene_video();
}

void script_start_video(const char* name) {
    ScriptRecord& video = script.video_instruction;
    // Clearing the record leaves both steps 0, so script_branch ends the script when the video is
    // over.
    video = ScriptRecord{};
    video.opcode = OP_PLAY_VIDEO;
    record_set_name(&video, name);
    script_start(&video);
}

void script_stop() {
    script.running_record = nullptr;
    stop_scene_video();
}

void script_run() { script.running_record = script_step(script.running_record); }

// The result is dropped, so record 0 runs again in the next idle frame and its steps are never
// followed.
void script_run_idle() { script_step(&scene.records[0]); }

// With no last_record, the comparison in OP_SHOW_PICTURE cannot match, so the picture is loaded
// again.
void script_redraw_scene() { script.last_record = nullptr; }

int script_take_title_request() {
    int requested = script.title_requested;
    script.title_requested = 0;
    return requested;
}

static int32_t record_index(const ScriptRecord* record) {
    if (record < scene.records || record >= scene.records + SCENE_RECORDS) return -1;
    return int32_t(record - scene.records);
}

// Steps count forward from the record itself: record 3 with step 2 goes on to record 5, and ends
// the script if record_count is 5. Step 0 ends it too.
ScriptRecord* script_branch(ScriptRecord* record, int c) {
    script.last_record = record;
    int32_t step = record->step[c ? 1 : 0];
    if (step == 0) return nullptr;
    int32_t index = record_index(record);
    // A step that would leave the scene's records ends the script; the
    // video instruction is a script of one record.
    if (index < 0 || index + step >= scene.record_count) return nullptr;
    return &scene.records[index + step];
}

void stop_scene_video() {
    if (!script.scene_video) return;
    avi_close(script.scene_video);
    script.scene_video = nullptr;
}

// A template, so that the action (item_add reads an icon) is called directly,
// as the archive's opening operation is.
template <typename Action>
static void for_each_listed(const ScriptRecord* record, Action action) {
    // A zero byte ends the list; a list of eight items has none, hence the bound.
    for (int i = 0; i < 8 && record->operand[i]; ++i) action(record->operand[i]);
}

ScriptRecord* script_step(ScriptRecord* record) {
    if (!record) return nullptr;
    char name[8];
    switch (record->opcode) {
    case OP_END:
        return nullptr;
    case OP_LOAD_SCENE:
        scene_load(record_int(record));
        // The new scene's records occupy the same addresses, so an old last_record could make its
        // first picture look already drawn.
        script.last_record = nullptr;
        return nullptr;
    case OP_PLAY_VIDEO: {
        // Looping depends on the address alone: record 0 loops, while any other record,
        // video_instruction included, plays once.
        int looping = record == &scene.records[0];
        // An open video is taken to be this record's own and simply advances; the name is read
        // only when opening.
        if (!script.scene_video) {
            if (looping && script.idle_video_failed) return script_branch(record, 0);
            record_name(record, name);
            if (!avi_open(&scene_stream, name, looping)) {
                // A video that cannot be opened ends its record at once.
                avi_close(&scene_stream);
                if (looping) script.idle_video_failed = 1;
                return script_branch(record, 0);
            }
            script.scene_video = &scene_stream;
        }
        avi_advance(script.scene_video, &frame_buffer[VIEW_Y * FRAME_WIDTH + VIEW_X], VIEW_WIDTH, VIEW_HEIGHT);
        if (avi_ended(script.scene_video)) {
            // A looping video ends only when it cannot be read further.
            if (looping) script.idle_video_failed = 1;
            // Closed before the branch, so that a following play_video opens its own file.
            stop_scene_video();
            return script_branch(record, 0);
        }
        return record;
    }
    case OP_SHOW_PICTURE:
        // A show_picture in record 0 runs every idle frame, but loads its picture only if another
        // record has finished since or a redraw was asked for.
        if (record != script.last_record) {
            record_name(record, name);
            int32_t width = 0, height = 0;
            image_load(name, &frame_buffer[VIEW_Y * FRAME_WIDTH + VIEW_X], FRAME_PITCH, &width, &height,
                       VIEW_WIDTH, VIEW_HEIGHT);
        }
        return script_branch(record, 0);
    case OP_PLAY_SOUND:
        // The first play_sound of a script replaces whatever the effects channel plays; a later
        // one holds the script until that channel is silent.
        if (script.script_sound_started && channel_active(CHANNEL_EFFECTS)) return record;
        script.script_sound_started = 1;
        record_name(record, name);
        load_sound(CHANNEL_EFFECTS, name);
        return script_branch(record, 0);
    case OP_GIVE_ITEMS:
        for_each_listed(record, [](int32_t item) {
            if (item_index(item) == -1) item_add(item);
        });
        return script_branch(record, 0);
    case OP_TAKE_ITEMS:
        for_each_listed(record, [](int32_t item) { item_remove(item); });
        return script_branch(record, 0);
    case OP_IF_ITEMS_HELD:
        return script_branch(record, items_held(record->operand, 8));
    case OP_IF_ITEM_SELECTED:
        return script_branch(record, record->operand[0] == inventory.selected_item);
    case OP_TOGGLE: {
        // Any state other than 0 counts as 1.
        int state = record_int(record) != 0;
        // The state is kept in the record's own operand: from 0, the first run stores 1 and
        // follows step[0], the next stores 0 and follows step[1].
        store_u32le(record->operand, uint32_t(!state));
        return script_branch(record, state);
    }
    case OP_WAIT_CLICK:
        // The click is also the game's: a button of the bar it falls on still works.
        if (input_state.clicked & INPUT_LEFT) {
            // Left nonzero, the remainder would be taken over by the next wait instead of its own
            // time.
            script.wait_countdown = 0;
            return script_branch(record, 0);
        }
        [[fallthrough]];
    case OP_WAIT: {
        // Zero means the wait has not begun. An operand of 2 gives 120 ticks, and a frame of 3
        // ticks leaves 117; the first frame's ticks already count.
        if (script.wait_countdown == 0) {
            int64_t ticks = int64_t(record_int(record)) * 60;
            script.wait_countdown = ticks > INT32_MAX ? INT32_MAX : ticks < 0 ? 0 : int32_t(ticks);
        }
        int64_t left = int64_t(script.wait_countdown) - frame_elapsed_ticks();
        if (left > 0) {
            script.wait_countdown = int32_t(left);
            return record;
        }
        script.wait_countdown = 0;
        return script_branch(record, 0);
    }
    case OP_PLAY_MUSIC:
        record_name(record, name);
        music_play(name);
        return script_branch(record, 0);
    case OP_TO_TITLE:
        script.title_requested = 1;
        script.script_sound_started = 0;
        return nullptr;
    default:
        return record;
    }
}

// ---------------------------------------------------------------------------
// Hotspots

const Hotspot* hotspot_at_pointer() {
    for (int32_t i = 0; i < scene.hotspot_count; ++i) {
        const Hotspot& h = scene.hotspots[i];
        // right and bottom are excluded, so left 10 and right 20 give a width of 10.
        int32_t w = int32_t(h.right) - h.left, height = int32_t(h.bottom) - h.top;
        int inside = h.shape == 1 ? point_in_ellipse(h.left, h.top, w, height) : point_in_rect(h.left, h.top, w, height);
        if (inside) return &h;
    }
    return nullptr;
}

ScriptRecord* hotspot_script(const Hotspot* hotspot) {
    if (!hotspot || hotspot->script == 0 || hotspot->script >= scene.record_count) return nullptr;
    return &scene.records[hotspot->script];
}

int32_t hotspot_pointer_kind(const Hotspot* hotspot) {
    if (!hotspot) return POINTER_PLAIN;
    const ScriptRecord* first = hotspot_script(hotspot);
    if (!first) return POINTER_UNUSABLE;
    // A script that opens with an unmet item condition shows the unusable pointer, whatever the
    // hotspot's class.
    if (first->opcode == OP_IF_ITEMS_HELD && !items_held(first->operand, 8)) return POINTER_UNUSABLE;
    switch (hotspot->pointer_class) {
    case 0: return POINTER_HOTSPOT_CLASS_0;
    case 1: return POINTER_HOTSPOT_CLASS_1;
    case 2: return POINTER_HOTSPOT_CLASS_2;
    default: return POINTER_PLAIN;
    }
}

void script_reset() {
    // The video must be closed first, while scene_video and the stream still describe it.
    stop_scene_video();
    scene_stream = VideoStream{};
    script = ScriptState{};
    scene_reset();
}

