// Scene data and the script interpreter.
#include "core/script.h"

SceneTables scene;
ScriptState script;

void scene_load(int32_t n) { scene.scene_number = n; }
void scene_load_bytes(int32_t n, const uint8_t*, size_t) { scene.scene_number = n; }
ScriptRecord* script_step(ScriptRecord*) { return nullptr; }
ScriptRecord* script_branch(ScriptRecord*, int) { return nullptr; }
void stop_scene_video() {}
int point_in_rect(int32_t, int32_t, int32_t, int32_t) { return 0; }
int point_in_ellipse(int32_t, int32_t, int32_t, int32_t) { return 0; }
const Hotspot* hotspot_at_pointer() { return nullptr; }
int32_t hotspot_pointer_kind(const Hotspot*) { return 0; }
ScriptRecord* hotspot_script(const Hotspot*) { return nullptr; }
void record_name(const ScriptRecord*, char out[8]) { out[0] = 0; }
void record_set_name(ScriptRecord*, const char*) {}
void script_reset() {}
int scene_data_check(const uint8_t*, size_t, SceneProblemReport, void*) { return 0; }
