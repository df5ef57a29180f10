// Scene data and the script interpreter.
#include "core/script.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/archive.h"
#include "core/byte_reader.h"
#include "core/host.h"
#include "core/image.h"
#include "core/inventory.h"
#include "core/mixer.h"
#include "core/saves.h"
#include "core/screens.h"
#include "core/video.h"

SceneTables scene;
ScriptState script;

// The one video the interpreter plays; script.scene_video points here while it is open.
static VideoStream scene_stream;

constexpr int32_t BLOCK_HEADER_BYTES = 8;
constexpr int32_t ENTRY_BYTES = 12;

static void set_placeholder(SceneTables& tables, int32_t n) {
    ScriptRecord& record = tables.records[0];
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.operand, "TODO", 4);
    record.opcode = OP_SHOW_PICTURE;
    tables.record_count = 1;
    tables.hotspot_count = 0;
    tables.scene_number = n;
    tables.combinations[0] = 0;
}

static ScriptRecord parse_record(ByteReader& in) {
    ScriptRecord record;
    in.read_bytes(record.operand, 8);
    record.opcode = in.read_u16le();
    record.step[0] = in.read_u8();
    record.step[1] = in.read_u8();
    return record;
}

static Hotspot parse_hotspot(ByteReader& in) {
    Hotspot hotspot;
    hotspot.shape = in.read_u8();
    hotspot.pointer_class = in.read_u8();
    hotspot.script = in.read_u16le();
    hotspot.left = in.read_s16le();
    hotspot.top = in.read_s16le();
    hotspot.right = in.read_s16le();
    hotspot.bottom = in.read_s16le();
    return hotspot;
}

// Reads scene n of the resource into tables (which hold the placeholder
// scene n) through a source with read(buffer, count) -> bool and
// seek(offset from the resource's first byte) -> bool; size is the
// resource's length in bytes (negative when unknown). true when the scene's
// own block was read, false when the placeholder stays.
template <typename Source>
static bool scene_read(SceneTables& tables, int32_t n, Source& source, int64_t size) {
    uint8_t header[SCENE_HEADER_BYTES];
    if (!source.read(header, SCENE_HEADER_BYTES)) return false;
    for (int i = 0; i < SCENE_COUNT; ++i) tables.scene_offsets[i] = load_u32le(header + 4 * i);
    for (int i = 0; i < COMBINATION_ENTRIES; ++i)
        tables.combinations[i] = load_u32le(header + 4 * SCENE_COUNT + 4 * i);

    // A scene number outside the table, a block that does not fit the
    // resource or counts outside 0..64 leave the placeholder scene.
    if (n < 0 || n >= SCENE_COUNT) return false;
    int64_t offset = tables.scene_offsets[n];
    if (offset == 0) return false;
    if (size >= 0 && offset + BLOCK_HEADER_BYTES > size) return false;
    uint8_t counts[BLOCK_HEADER_BYTES];
    if (!source.seek(offset) || !source.read(counts, BLOCK_HEADER_BYTES)) return false;
    int32_t record_count = int32_t(load_u32le(counts));
    int32_t hotspot_count = int32_t(load_u32le(counts + 4));
    if (record_count < 0 || record_count > SCENE_RECORDS || hotspot_count < 0 ||
        hotspot_count > SCENE_HOTSPOTS)
        return false;
    int32_t body_size = (record_count + hotspot_count) * ENTRY_BYTES;
    if (size >= 0 && offset + BLOCK_HEADER_BYTES + body_size > size) return false;
    uint8_t body[(SCENE_RECORDS + SCENE_HOTSPOTS) * ENTRY_BYTES];
    if (body_size > 0 && !source.read(body, body_size)) return false;

    ByteReader in(body, size_t(body_size));
    for (int32_t i = 0; i < record_count; ++i) tables.records[i] = parse_record(in);
    for (int32_t i = 0; i < hotspot_count; ++i) tables.hotspots[i] = parse_hotspot(in);
    // With no records of its own the scene keeps the placeholder as record 0.
    tables.record_count = record_count > 0 ? record_count : 1;
    tables.hotspot_count = hotspot_count;
    return true;
}

namespace {
struct ResourceSource {
    ResourceHandle* handle;
    int32_t start;
    bool read(void* buffer, int32_t count) { return resource_read(handle, buffer, count) == 1; }
    bool seek(int64_t offset) {
        if (offset > INT32_MAX - start) return false;
        return resource_seek(handle, start + int32_t(offset), 0) == 1;
    }
};

struct BytesSource {
    ByteReader reader;
    bool read(void* buffer, int32_t count) { return reader.read_bytes(buffer, size_t(count)); }
    bool seek(int64_t offset) { return offset >= 0 && reader.seek(size_t(offset)); }
};
}  // namespace

// Scene n of the GAME resource into tables; true when its block was read.
static bool scene_read_resource(SceneTables& tables, int32_t n) {
    set_placeholder(tables, n);
    int32_t size = -1;
    ResourceHandle handle = resource_open("GAME", RESOURCE_SCENE, &size);
    if (handle.kind == ResourceHandle::NONE) return false;
    ResourceSource source{&handle, resource_tell(&handle)};
    bool read = scene_read(tables, n, source, size);
    resource_close(&handle);
    return read;
}

void scene_load(int32_t n) {
    scene_read_resource(scene, n);
    script.idle_video_failed = 0;
}

int scene_exists(int32_t n) {
    // Read aside, so that the scene being played stays as it is.
    static SceneTables probe;
    return scene_read_resource(probe, n) ? 1 : 0;
}

// Marks the items that the resource can give: the results of its
// combinations and the lists of its give_items records. Scenes that do not
// fit the resource are passed over, as scene_load passes them over.
template <typename Source>
static void mark_given_items(Source& source, int64_t size, uint8_t given[256]) {
    uint8_t header[SCENE_HEADER_BYTES];
    if (!source.read(header, SCENE_HEADER_BYTES)) return;
    for (int i = 0; i < COMBINATION_ENTRIES; ++i) {
        uint32_t entry = load_u32le(header + 4 * SCENE_COUNT + 4 * i);
        if (entry == 0) break;
        given[(entry >> 16) & 0xFF] = 1;
    }
    for (int n = 0; n < SCENE_COUNT; ++n) {
        int64_t offset = load_u32le(header + 4 * n);
        if (offset == 0 || (size >= 0 && offset + BLOCK_HEADER_BYTES > size)) continue;
        uint8_t counts[BLOCK_HEADER_BYTES];
        if (!source.seek(offset) || !source.read(counts, BLOCK_HEADER_BYTES)) continue;
        int32_t record_count = int32_t(load_u32le(counts));
        if (record_count < 0 || record_count > SCENE_RECORDS) continue;
        if (size >= 0 && offset + BLOCK_HEADER_BYTES + record_count * ENTRY_BYTES > size) continue;
        uint8_t records[SCENE_RECORDS * ENTRY_BYTES];
        if (record_count > 0 && !source.read(records, record_count * ENTRY_BYTES)) continue;
        ByteReader in(records, size_t(record_count) * ENTRY_BYTES);
        for (int32_t i = 0; i < record_count; ++i) {
            ScriptRecord record = parse_record(in);
            if (record.opcode != OP_GIVE_ITEMS) continue;
            for (int k = 0; k < 8 && record.operand[k]; ++k) given[record.operand[k]] = 1;
        }
    }
}

void scene_data_given_items(uint8_t given[256]) {
    std::memset(given, 0, 256);
    int32_t size = -1;
    ResourceHandle handle = resource_open("GAME", RESOURCE_SCENE, &size);
    if (handle.kind == ResourceHandle::NONE) return;
    ResourceSource source{&handle, resource_tell(&handle)};
    mark_given_items(source, size, given);
    resource_close(&handle);
}

void scene_load_bytes(int32_t n, const uint8_t* data, size_t size) {
    script.idle_video_failed = 0;
    set_placeholder(scene, n);
    BytesSource source{ByteReader(data, size)};
    scene_read(scene, n, source, int64_t(size));
}

// ---------------------------------------------------------------------------
// Records

void record_name(const ScriptRecord* record, char out[8]) {
    int i = 0;
    for (; i < 7 && record->operand[i]; ++i) out[i] = char(record->operand[i]);
    for (; i < 8; ++i) out[i] = 0;
}

void record_set_name(ScriptRecord* record, const char* name) {
    int i = 0;
    for (; i < 7 && name[i]; ++i) record->operand[i] = uint8_t(name[i]);
    for (; i < 8; ++i) record->operand[i] = 0;
}

static int32_t record_int(const ScriptRecord* record) { return int32_t(load_u32le(record->operand)); }

static int32_t record_index(const ScriptRecord* record) {
    if (record < scene.records || record >= scene.records + SCENE_RECORDS) return -1;
    return int32_t(record - scene.records);
}

ScriptRecord* script_branch(ScriptRecord* record, int c) {
    script.last_record = record;
    int32_t step = record->step[c ? 1 : 0];
    if (step == 0) return nullptr;
    int32_t index = record_index(record);
    // A step that would leave the scene's records ends the script; the
    // intro instruction is a script of one record.
    if (index < 0 || index + step >= scene.record_count) return nullptr;
    return &scene.records[index + step];
}

void stop_scene_video() {
    if (!script.scene_video) return;
    avi_close(script.scene_video);
    script.scene_video = nullptr;
}

static void for_each_listed(const ScriptRecord* record, void (*action)(int32_t item)) {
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
        script.last_record = nullptr;
        return nullptr;
    case OP_PLAY_VIDEO: {
        int looping = record == &scene.records[0];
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
            stop_scene_video();
            return script_branch(record, 0);
        }
        return record;
    }
    case OP_SHOW_PICTURE:
        if (record != script.last_record) {
            record_name(record, name);
            int32_t width = 0, height = 0;
            image_load(name, &frame_buffer[VIEW_Y * FRAME_WIDTH + VIEW_X], FRAME_PITCH, &width, &height,
                       VIEW_WIDTH, VIEW_HEIGHT);
        }
        return script_branch(record, 0);
    case OP_PLAY_SOUND:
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
        store_u32le(record->operand, uint32_t(!state));
        return script_branch(record, state);
    }
    case OP_WAIT: {
        if (script.wait_countdown == 0) {
            int64_t ticks = int64_t(record_int(record)) * 60;
            script.wait_countdown = ticks > INT32_MAX ? INT32_MAX : ticks < 0 ? 0 : int32_t(ticks);
        }
        int64_t left = int64_t(script.wait_countdown) - elapsed_ticks;
        if (left > 0) {
            script.wait_countdown = int32_t(left);
            return record;
        }
        script.wait_countdown = 0;
        return script_branch(record, 0);
    }
    case OP_PLAY_MUSIC:
        record_name(record, name);
        start_music(name);
        return script_branch(record, 0);
    case OP_TO_TITLE:
        show_title();
        return nullptr;
    default:
        return record;
    }
}

// ---------------------------------------------------------------------------
// Hit tests

int point_in_rect(int32_t x, int32_t y, int32_t w, int32_t h) {
    int64_t px = input_state.pointer_x, py = input_state.pointer_y;
    return x <= px && px < int64_t(x) + w && y <= py && py < int64_t(y) + h;
}

int point_in_ellipse(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!point_in_rect(x, y, w, h)) return 0;
    int64_t dx = 2 * (int64_t(input_state.pointer_x) - x) - w;
    int64_t dy = 2 * (int64_t(input_state.pointer_y) - y) - h;
    return (dy * dy * w) / h + (dx * dx * h) / w <= int64_t(w) * h;
}

const Hotspot* hotspot_at_pointer() {
    for (int32_t i = 0; i < scene.hotspot_count; ++i) {
        const Hotspot& h = scene.hotspots[i];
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
    if (!hotspot) return 0;
    const ScriptRecord* first = hotspot_script(hotspot);
    if (!first) return 4;
    if (first->opcode == OP_IF_ITEMS_HELD && !items_held(first->operand, 8)) return 4;
    switch (hotspot->pointer_class) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 0;
    }
}

void script_reset() {
    stop_scene_video();
    scene_stream = VideoStream{};
    ScriptRecord intro = script.intro_instruction;
    script = ScriptState{};
    script.intro_instruction = intro;
    std::memset(&scene, 0, sizeof scene);
    set_placeholder(scene, 0);
}

// ---------------------------------------------------------------------------
// Checking scene data

// mingw's printf family is the C99 one (__USE_MINGW_ANSI_STDIO), which the
// compiler knows there as gnu_printf.
#if defined(__MINGW32__)
#define MOLVO_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define MOLVO_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
#endif

namespace {
struct Checker {
    SceneProblemReport report;
    void* context;
    int count = 0;
    void problem(int32_t scene_index, int32_t record, int32_t hotspot, const char* format, ...)
        MOLVO_PRINTF_FORMAT(5, 6);
};

void Checker::problem(int32_t scene_index, int32_t record, int32_t hotspot, const char* format, ...) {
    ++count;
    if (!report) return;
    SceneProblem found{scene_index, record, hotspot, {}};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(found.message, sizeof found.message, format, arguments);
    va_end(arguments);
    report(found, context);
}

bool takes_name(uint16_t opcode) {
    return opcode == OP_PLAY_VIDEO || opcode == OP_SHOW_PICTURE || opcode == OP_PLAY_SOUND ||
           opcode == OP_PLAY_MUSIC;
}
bool has_condition(uint16_t opcode) {
    return opcode == OP_IF_ITEMS_HELD || opcode == OP_IF_ITEM_SELECTED || opcode == OP_TOGGLE;
}
}  // namespace

int scene_data_check(const uint8_t* data, size_t size, SceneProblemReport report, void* context) {
    Checker check{report, context};
    if (size < size_t(SCENE_HEADER_BYTES)) {
        check.problem(-1, -1, -1, "scene data is %zu bytes, shorter than its 5120-byte header", size);
        return check.count;
    }
    int entries = 0;
    while (entries < COMBINATION_ENTRIES && load_u32le(data + 4096 + 4 * entries) != 0) {
        uint32_t e = load_u32le(data + 4096 + 4 * entries);
        if ((e & 0xFF) == 0 || ((e >> 8) & 0xFF) == 0)
            check.problem(-1, -1, -1, "combination %d names item 0", entries);
        if ((e >> 16) == 0 || (e >> 16) > 255)
            check.problem(-1, -1, -1, "combination %d gives item %u, outside 1..255", entries, e >> 16);
        ++entries;
    }
    if (entries == COMBINATION_ENTRIES)
        check.problem(-1, -1, -1, "the combination table has no terminating 0 entry");

    for (int32_t n = 0; n < SCENE_COUNT; ++n) {
        uint32_t offset = load_u32le(data + 4 * n);
        if (offset == 0) continue;
        if (uint64_t(offset) + BLOCK_HEADER_BYTES > size) {
            check.problem(n, -1, -1, "the scene block at offset %u lies past the end of the data", offset);
            continue;
        }
        int32_t record_count = int32_t(load_u32le(data + offset));
        int32_t hotspot_count = int32_t(load_u32le(data + offset + 4));
        if (record_count < 1 || record_count > SCENE_RECORDS) {
            check.problem(n, -1, -1, "record count %d is outside 1..64", record_count);
            if (record_count < 0 || record_count > SCENE_RECORDS) continue;
        }
        if (hotspot_count < 0 || hotspot_count > SCENE_HOTSPOTS) {
            check.problem(n, -1, -1, "hotspot count %d is outside 0..64", hotspot_count);
            continue;
        }
        uint64_t end = uint64_t(offset) + BLOCK_HEADER_BYTES + uint64_t(record_count + hotspot_count) * ENTRY_BYTES;
        if (end > size) {
            check.problem(n, -1, -1, "the scene block runs past the end of the data");
            continue;
        }
        ByteReader in(data + offset + BLOCK_HEADER_BYTES, size_t(end - offset - BLOCK_HEADER_BYTES));
        for (int32_t i = 0; i < record_count; ++i) {
            ScriptRecord r = parse_record(in);
            if (r.opcode >= OPCODE_COUNT) {
                check.problem(n, i, -1, "unknown opcode %u: the script stops on this record", r.opcode);
                continue;
            }
            int steps = has_condition(r.opcode) ? 2 : 1;
            if (r.opcode == OP_END || r.opcode == OP_LOAD_SCENE || r.opcode == OP_TO_TITLE) steps = 0;
            for (int c = 0; c < steps; ++c)
                if (r.step[c] != 0 && i + r.step[c] >= record_count)
                    check.problem(n, i, -1, "step %d of %u records leads past the scene's %d records", c,
                                  r.step[c], record_count);
            if (takes_name(r.opcode)) {
                if (r.operand[0] == 0) check.problem(n, i, -1, "the resource name is empty");
                if (std::memchr(r.operand, 0, 8) == nullptr)
                    check.problem(n, i, -1, "the resource name is longer than 7 characters");
            }
            int32_t value = int32_t(load_u32le(r.operand));
            if (r.opcode == OP_LOAD_SCENE) {
                if (value < 0 || value >= SCENE_COUNT)
                    check.problem(n, i, -1, "scene number %d is outside 0..1023", value);
                else if (load_u32le(data + 4 * value) == 0)
                    check.problem(n, i, -1, "scene %d has no block", value);
            }
            if (r.opcode == OP_TOGGLE && value != 0 && value != 1)
                check.problem(n, i, -1, "toggle state %d is neither 0 nor 1", value);
            if (r.opcode == OP_WAIT && value <= 0) check.problem(n, i, -1, "wait of %d seconds", value);
        }
        for (int32_t i = 0; i < hotspot_count; ++i) {
            Hotspot h = parse_hotspot(in);
            if (h.script >= record_count)
                check.problem(n, -1, i, "script index %u is not below the scene's %d records", h.script,
                              record_count);
            if (h.right <= h.left || h.bottom <= h.top) check.problem(n, -1, i, "the hotspot is empty");
            if (h.left < VIEW_X || h.top < VIEW_Y || h.right > VIEW_X + VIEW_WIDTH || h.bottom > VIEW_Y + VIEW_HEIGHT)
                check.problem(n, -1, i, "the hotspot reaches outside the view");
        }
    }
    return check.count;
}
