// What the browser fetches of the archive before the title, all at once,
// and the order of its background fetch of the rest: from the
// title, what it leads to (the picture around the view, the intro's video
// and sound, the first scene's music), then a walk over the scenes from
// scene 0 that their records load (nearer scenes first), each with the
// pictures, videos with their soundtracks, sounds and music its records
// name, every sound with its caption. The page fetches what is left of the
// archive after these. And where a resource ends, for a read that must wait
// to fetch the rest of its resource with it.
#include "core/fetch_plan.h"

#include <vector>

#include "core/archive.h"
#include "core/buttons.h"
#include "core/pointer.h"
#include "core/scene.h"
#include "core/screens.h"

namespace {

// The GAME resource is read whole; larger ones are not planned.
constexpr int32_t LARGEST_SCENE_DATA = 1 << 20;

struct PlanMaker {
    std::vector<PrefetchRange>& ranges;
    bool taken[DIRECTORY_ENTRIES] = {};

    void add(const char* name, ResourceType type) {
        int index = find_entry(name, type * 16 + current_language);
        if (index < 0) index = find_entry(name, type * 16 + (current_language ^ 1));
        if (index < 0 || taken[index]) return;
        taken[index] = true;
        const ResourceEntry& entry = archive_directory()[index];
        ranges.push_back(PrefetchRange{entry_offset(entry), int64_t(entry.size)});
        // A sound's caption is read as the sound is loaded.
        if (type == RESOURCE_SOUND) add(name, RESOURCE_CAPTION);
    }

    void add_record(const ScriptRecord& record, std::vector<int32_t>& scenes) {
        char name[8];
        record_name(&record, name);
        switch (record.opcode) {
            case OP_LOAD_SCENE: scenes.push_back(record_int(&record)); break;
            case OP_SHOW_PICTURE: add(name, RESOURCE_IMAGE); break;
            case OP_PLAY_VIDEO:
                add(name, RESOURCE_SOUND);
                add(name, RESOURCE_VIDEO);
                break;
            case OP_PLAY_SOUND:
            case OP_PLAY_MUSIC: add(name, RESOURCE_SOUND); break;
            default: break;
        }
    }
};

bool read_scene_data(std::vector<uint8_t>& data) {
    int32_t size = 0;
    ResourceHandle handle = resource_open("GAME", RESOURCE_SCENE, &size);
    if (handle.kind == ResourceHandle::NONE) return false;
    bool ok = size > SCENE_HEADER_BYTES && size <= LARGEST_SCENE_DATA;
    if (ok) {
        data.resize(size_t(size));
        ok = resource_read(&handle, data.data(), size) == 1;
    }
    resource_close(&handle);
    return ok;
}

}  // namespace

std::vector<PrefetchRange> title_plan() {
    std::vector<PrefetchRange> ranges;
    if (!archive_is_open()) return ranges;
    PlanMaker plan{ranges};
    char name[8];
    for (int i = 0; i < POINTER_PICTURES; ++i) {
        pointer_picture_name(i, name);
        plan.add(name, RESOURCE_IMAGE);
    }
    plan.add(BUTTONS_PICTURE, RESOURCE_IMAGE);
    plan.add(TITLE_PICTURE, RESOURCE_IMAGE);
    return ranges;
}

std::vector<PrefetchRange> prefetch_plan() {
    std::vector<PrefetchRange> ranges;
    std::vector<uint8_t> data;
    if (!archive_is_open() || !read_scene_data(data)) return ranges;
    PlanMaker plan{ranges};
    plan.add(FRAME_PICTURE, RESOURCE_IMAGE);
    plan.add(INTRO_VIDEO, RESOURCE_SOUND);
    plan.add(INTRO_VIDEO, RESOURCE_VIDEO);
    plan.add(FIRST_MUSIC, RESOURCE_SOUND);
    static SceneTables tables;  // read aside: the scene being played stays
    bool seen[SCENE_COUNT] = {};
    std::vector<int32_t> scenes{0};
    for (size_t next = 0; next < scenes.size(); ++next) {
        int32_t n = scenes[next];
        if (n < 0 || n >= SCENE_COUNT || seen[n]) continue;
        seen[n] = true;
        if (!scene_tables_read_bytes(tables, n, data.data(), data.size())) continue;
        for (int32_t i = 0; i < tables.record_count; ++i) plan.add_record(tables.records[i], scenes);
    }
    return ranges;
}

int64_t resource_end_at(int32_t offset) {
    if (!archive_is_open()) return 0;
    const ResourceEntry* directory = archive_directory();
    for (int i = 0; i < DIRECTORY_ENTRIES && directory[i].size != 0; ++i) {
        const int64_t start = entry_offset(directory[i]);
        if (offset >= start && offset < start + directory[i].size) return start + directory[i].size;
    }
    return 0;
}
