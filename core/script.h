// The script interpreter: one record of the running script per frame, the
// idle record 0 of the scene when none runs, and the scene's hotspots.
// Only this module writes ScriptState; the screens and saves start, stop
// and redraw through the operations below.
//
// Steps that land at or past record_count end the script and hotspot
// script indexes at or past record_count mean "no script".
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/scene.h"

struct VideoStream;

struct ScriptState {
    ScriptRecord* running_record;  // into scene.records or &video_instruction; nullptr: none
    ScriptRecord* last_record;     // the record last finished through script_branch
    // A script of one record that plays a video once: the intro and the
    // videos of item combinations.
    ScriptRecord video_instruction;
    int32_t wait_countdown;
    int32_t script_sound_started;
    VideoStream* scene_video;      // the open video, or nullptr
    // The idle record's looping video could not be played (missing, damaged
    // or broken off): it is not tried again, with its soundtrack, in every
    // frame, only after the next scene_load.
    int32_t idle_video_failed;
    // A to_title record ran: the screens show the title (script_take_title_request).
    int32_t title_requested;
};
extern ScriptState script;

// Loads scene n from the "GAME" resource (placeholder scene when it cannot);
// its idle video gets a new try.
void scene_load(int32_t n);
// The same from the bytes of a GAME resource held in memory (tools, fuzzing).
void scene_load_bytes(int32_t n, const uint8_t* data, size_t size);

// The running script from first on (the scene's video stops).
void script_start(ScriptRecord* first);
// A script of one record that plays video name once.
void script_start_video(const char* name);
// No script runs any more; the scene's video stops.
void script_stop();
// One record of the running script, which then goes on to the next or ends.
void script_run();
// The scene's idle record 0, run in a frame without a running script.
void script_run_idle();
// The next show_picture draws its picture again (after something covered the view).
void script_redraw_scene();
// 1 once after a to_title record ran: the title is to be shown.
int script_take_title_request();

// Executes one record; returns the record for the next frame or nullptr.
ScriptRecord* script_step(ScriptRecord* record);
// Makes record the last_record and follows its step c (0 or 1).
ScriptRecord* script_branch(ScriptRecord* record, int c);
void stop_scene_video();

// The first hotspot under the pointer, or nullptr.
const Hotspot* hotspot_at_pointer();
// Pointer kind for a hotspot (nullptr: the arrow).
int32_t hotspot_pointer_kind(const Hotspot* hotspot);
// The hotspot's script record, or nullptr when it has none (index 0 or past the scene).
ScriptRecord* hotspot_script(const Hotspot* hotspot);

// The interpreter and the scene tables back to their start (no video open).
void script_reset();
