// What of the archive a fetching host asks for first: the title's pictures,
// then what the title leads to and the scenes' resources, nearest first, and
// where a resource ends.
#include "core/fetch_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/byte_reader.h"
#include "core/scene.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/game_folder_test.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

class FetchPlanTest : public GameFolderTest {
protected:

    void open_archive(const std::vector<FixtureEntry>& entries) {
        ASSERT_TRUE(write_archive(folder / "GAME1.WAD", entries));
        ASSERT_EQ(archive_open(1), 1);
    }

    // Each range as "NAME.type.language" of the directory entry whose bytes
    // it covers exactly, or "?" for a range that is no entry's.
    static std::vector<std::string> entries_of(const std::vector<PrefetchRange>& ranges) {
        std::map<std::pair<int64_t, int64_t>, std::string> by_range;
        const ResourceEntry* directory = archive_directory();
        for (int i = 0; i < DIRECTORY_ENTRIES && directory[i].size != 0; ++i) {
            const int64_t offset = int64_t(load_u24le(directory[i].sector)) * SECTOR_SIZE;
            by_range[{offset, int64_t(directory[i].size)}] = std::string(directory[i].name) + "." +
                                                             std::to_string(directory[i].key / 16) + "." +
                                                             std::to_string(directory[i].key % 16);
        }
        std::vector<std::string> names;
        for (const PrefetchRange& range : ranges) {
            auto found = by_range.find({range.offset, range.size});
            names.push_back(found == by_range.end() ? "?" : found->second);
        }
        return names;
    }
};

FixtureEntry resource(const char* name, int type, int language = 0) {
    return FixtureEntry{name, type, language, bytes_of(std::string(name) + " " + std::to_string(type))};
}

TEST_F(FetchPlanTest, TitleThenWhatItLeadsToThenTheScenesNearestFirst) {
    // Scene 0 loads 5 and 2; 5 loads 7 and 0 again; 2 loads 5; 3 is never loaded.
    SceneBlock scene0, scene2, scene3, scene5, scene7;
    scene0.records = {named_record(OP_SHOW_PICTURE, "ROOM0"), number_record(OP_LOAD_SCENE, 5),
                      named_record(OP_PLAY_SOUND, "DOOR"), number_record(OP_LOAD_SCENE, 2)};
    scene5.records = {named_record(OP_PLAY_VIDEO, "WALK"), number_record(OP_LOAD_SCENE, 7),
                      number_record(OP_LOAD_SCENE, 0), named_record(OP_PLAY_MUSIC, "MUS2")};
    scene2.records = {named_record(OP_SHOW_PICTURE, "ROOM2"), named_record(OP_PLAY_SOUND, "DOOR"),
                      number_record(OP_LOAD_SCENE, 5)};
    scene3.records = {named_record(OP_SHOW_PICTURE, "ROOM3")};
    scene7.records = {named_record(OP_SHOW_PICTURE, "ROOM7"), number_record(OP_LOAD_SCENE, SCENE_COUNT)};
    std::vector<FixtureEntry> entries = {
        {"GAME", RESOURCE_SCENE, 0, build_scene_data({{0, scene0}, {2, scene2}, {3, scene3}, {5, scene5}, {7, scene7}})},
        resource("ROOM7", RESOURCE_IMAGE), resource("ROOM3", RESOURCE_IMAGE), resource("ROOM2", RESOURCE_IMAGE),
        resource("ROOM0", RESOURCE_IMAGE), resource("ROOM0", RESOURCE_IMAGE, 1),
        resource("DOOR", RESOURCE_SOUND), resource("DOOR", RESOURCE_CAPTION),
        resource("WALK", RESOURCE_VIDEO), resource("WALK", RESOURCE_SOUND, 1),
        resource("MUS2", RESOURCE_SOUND), resource("MUS1", RESOURCE_SOUND),
        resource("INTRO", RESOURCE_VIDEO), resource("INTRO", RESOURCE_SOUND), resource("FRAME", RESOURCE_IMAGE),
    };
    for (const char* name : {"CUR_0", "CUR_1", "CUR_2", "CUR_3", "CUR_4", "CUR_5", "TITLE", "BTNS"})
        entries.push_back(resource(name, RESOURCE_IMAGE));
    open_archive(entries);

    EXPECT_EQ(entries_of(title_plan()),
              (std::vector<std::string>{"CUR_0.1.0", "CUR_1.1.0", "CUR_2.1.0", "CUR_3.1.0", "CUR_4.1.0",
                                        "CUR_5.1.0", "BTNS.1.0", "TITLE.1.0"}));
    // Each resource once, the current language's first (ROOM0), the other's
    // where the current one has none (WALK's soundtrack), a sound with its
    // caption and a video after its soundtrack; a scene number outside the
    // table loads nothing.
    EXPECT_EQ(entries_of(prefetch_plan()),
              (std::vector<std::string>{"FRAME.1.0", "INTRO.3.0", "INTRO.2.0", "MUS1.3.0", "ROOM0.1.0",
                                        "DOOR.3.0", "DOOR.4.0", "WALK.3.1", "WALK.2.0", "MUS2.3.0",
                                        "ROOM2.1.0", "ROOM7.1.0"}));
    current_language = 1;
    EXPECT_EQ(entries_of(prefetch_plan())[4], "ROOM0.1.1");
}

TEST_F(FetchPlanTest, NothingIsPlannedWithoutAnArchiveOrReadableSceneData) {
    EXPECT_TRUE(title_plan().empty());
    EXPECT_TRUE(prefetch_plan().empty());

    // Scene data no longer than its header cannot be walked: no plan at all,
    // though the title's pictures are still planned.
    open_archive({{"GAME", RESOURCE_SCENE, 0, std::vector<uint8_t>(size_t(SCENE_HEADER_BYTES))},
                  resource("FRAME", RESOURCE_IMAGE), resource("TITLE", RESOURCE_IMAGE)});
    EXPECT_TRUE(prefetch_plan().empty());
    EXPECT_EQ(entries_of(title_plan()), std::vector<std::string>{"TITLE.1.0"});
}

TEST_F(FetchPlanTest, ADamagedSceneBlockAddsNothingButTheOthersStillDo) {
    SceneBlock scene0, scene1, scene2;
    scene0.records = {number_record(OP_LOAD_SCENE, 1), number_record(OP_LOAD_SCENE, 2)};
    scene1.records = {named_record(OP_SHOW_PICTURE, "ROOM1")};
    scene1.record_count = SCENE_RECORDS + 1;  // more records than a scene holds
    scene2.records = {named_record(OP_SHOW_PICTURE, "ROOM2")};
    std::vector<uint8_t> data = build_scene_data({{0, scene0}, {1, scene1}, {2, scene2}});
    open_archive({{"GAME", RESOURCE_SCENE, 0, data}, resource("ROOM1", RESOURCE_IMAGE),
                  resource("ROOM2", RESOURCE_IMAGE)});
    EXPECT_EQ(entries_of(prefetch_plan()), std::vector<std::string>{"ROOM2.1.0"});
}

TEST_F(FetchPlanTest, ResourceEndIsTheEndOfTheResourceHoldingTheOffset) {
    EXPECT_EQ(resource_end_at(DIRECTORY_BYTES), 0) << "no archive open";
    // Resources start on sectors: the first at the directory's end, the
    // second a sector later, with the first's padding between them.
    open_archive({{"FIRST", RESOURCE_IMAGE, 0, std::vector<uint8_t>(100)},
                  {"SECOND", RESOURCE_IMAGE, 0, std::vector<uint8_t>(10)}});
    const int32_t second = DIRECTORY_BYTES + SECTOR_SIZE;
    const struct {
        int32_t offset;
        int64_t end;
    } cases[] = {
        {0, 0},                                  // the directory is no resource
        {DIRECTORY_BYTES, DIRECTORY_BYTES + 100},
        {DIRECTORY_BYTES + 99, DIRECTORY_BYTES + 100},
        {DIRECTORY_BYTES + 100, 0},              // the padding after it
        {second, second + 10},
        {second + 10, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(resource_end_at(c.offset), c.end) << c.offset;
}

}  // namespace
