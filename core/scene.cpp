// Scene data: reading scene blocks of the GAME resource into the tables.
#include "core/scene.h"

#include <cstring>

#include "core/archive.h"
#include "core/byte_reader.h"

SceneTables scene;

constexpr int32_t BLOCK_HEADER_BYTES = SCENE_BLOCK_HEADER_BYTES;
constexpr int32_t ENTRY_BYTES = SCENE_ENTRY_BYTES;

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

ScriptRecord scene_parse_record(ByteReader& in) {
    ScriptRecord record;
    in.read_bytes(record.operand, 8);
    record.opcode = in.read_u16le();
    record.step[0] = in.read_u8();
    record.step[1] = in.read_u8();
    return record;
}

Hotspot scene_parse_hotspot(ByteReader& in) {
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
        tables.combinations[i] = load_u32le(header + COMBINATION_TABLE_OFFSET + 4 * i);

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
    for (int32_t i = 0; i < record_count; ++i) tables.records[i] = scene_parse_record(in);
    for (int32_t i = 0; i < hotspot_count; ++i) tables.hotspots[i] = scene_parse_hotspot(in);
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

void scene_tables_load(int32_t n) {
    if (scene_read_resource(scene, n)) scene.loaded_scene_number = n;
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
        uint32_t entry = load_u32le(header + COMBINATION_TABLE_OFFSET + 4 * i);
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
            ScriptRecord record = scene_parse_record(in);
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

int scene_tables_read_bytes(SceneTables& tables, int32_t n, const uint8_t* data, size_t size) {
    set_placeholder(tables, n);
    BytesSource source{ByteReader(data, size)};
    return scene_read(tables, n, source, int64_t(size)) ? 1 : 0;
}

void scene_tables_load_bytes(int32_t n, const uint8_t* data, size_t size) {
    if (scene_tables_read_bytes(scene, n, data, size)) scene.loaded_scene_number = n;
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

int32_t record_int(const ScriptRecord* record) { return int32_t(load_u32le(record->operand)); }

void scene_reset() {
    std::memset(&scene, 0, sizeof scene);
    set_placeholder(scene, 0);
    scene.loaded_scene_number = -1;
}
