// The page of save slots behind the options' Save and Load, on a host that
// offers it: saving into a slot, saving over one (asked once), loading,
// empty slots greyed on Load, damaged slots never loaded, and the quick
// slot, which is GAME.SAV in its 288 bytes.
#include "core/slot_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/buttons.h"
#include "core/byte_reader.h"
#include "core/host.h"
#include "core/inventory.h"
#include "core/loop.h"
#include "core/notices.h"
#include "core/pointer.h"
#include "core/save_slots.h"
#include "core/screens.h"
#include "core/script.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/test_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t ROOM0 = 0x0F0F, ROOM5 = 0x0E0E;

// A changed slot record made whole again: its CRC-32 written anew.
void reseal(Bytes& bytes) {
    SlotRecord record;
    std::memcpy(&record, bytes.data(), sizeof record);
    store_u32le(&bytes[offsetof(SlotRecord, checksum)], slot_record_checksum(record));
}

// The frame without what is drawn over it for one frame (pointer, notices).
std::vector<uint16_t> bare_frame() {
    pointer_restore();
    notices_restore();
    return std::vector<uint16_t>(frame_buffer, frame_buffer + FRAME_WIDTH * FRAME_HEIGHT);
}

class SlotPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_setup(folder.path());
        save_slots_offer(1);
        current_language = 1;
        auto entries = base_content();
        SceneBlock zero, five;
        zero.records = {named_record(OP_SHOW_PICTURE, "ROOM0", 0)};
        five.records = {named_record(OP_SHOW_PICTURE, "ROOM5", 0)};
        entries.push_back(FixtureEntry{"GAME", 0, 0, build_scene_data({{0, zero}, {5, five}})});
        entries.push_back(FixtureEntry{"ROOM0", 1, 0, solid_bmp(576, 324, ROOM0)});
        entries.push_back(FixtureEntry{"ROOM5", 1, 0, solid_bmp(576, 324, ROOM5)});
        for (int item = 1; item <= 2; ++item)
            entries.push_back(FixtureEntry{"I" + std::to_string(item), 1, 0, icon_bmp(uint16_t(0x0841 * item))});
        ASSERT_TRUE(write_loose_layout(folder.path(), entries));
        game_start_up();
        game_test_frame();
        start_game();
        pointer_to(5, 5);
        game_test_frame();
        ASSERT_EQ(screens.state, SCREEN_GAME);
        test_host.user_files.clear();
    }
    void TearDown() override {
        game_shut_down();
        archive_reset();
    }
    void click(const FrameArea& place) { click_at(place.x + place.width / 2, place.y + place.height / 2); }
    void click_button(int32_t b) {
        const ButtonPlace& button = BUTTON_PLACES[b];
        click_at(button.screen_x + button.width / 2, button.screen_y + button.height / 2);
    }
    // The options panel, then its Save or Load button.
    void open_page(int32_t button) {
        click_button(BUTTON_OPTIONS);
        ASSERT_EQ(screens.state, SCREEN_OPTIONS);
        click_button(button);
        ASSERT_EQ(screens.state, SCREEN_SLOTS);
    }
    void escape() {
        press(INPUT_RIGHT);
        game_test_frame();
        release(INPUT_RIGHT);
    }
    SlotView slot(int32_t k) {
        static SlotView views[SAVE_SLOTS];
        slots_read(views, SlotCheck::AGAINST_DATA);
        return views[k];
    }
    const Bytes& file(const char* name) { return test_host.user_files[name]; }
    static SlotRecord record_of(const Bytes& bytes) {
        SlotRecord record{};
        std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
        return record;
    }

    TempFolder folder;
};

TEST_F(SlotPageTest, SavingIntoAnEmptySlotWritesItsRecordAndGoesBackToTheGame) {
    item_remove(2);
    open_page(BUTTON_SAVE);
    EXPECT_STREQ(slot_page_shown(), "save");
    click(slot_page_cell(3));
    EXPECT_EQ(screens.state, SCREEN_GAME);
    EXPECT_STREQ(notice_shown(), "Game saved.");
    const Bytes& bytes = file("SLOT3.SAV");
    ASSERT_EQ(bytes.size(), sizeof(SlotRecord));
    const SlotRecord record = record_of(bytes);
    EXPECT_TRUE(slot_record_whole(record, int32_t(bytes.size())));
    EXPECT_EQ(record.game.scene_number, 0);
    EXPECT_EQ(record.game.items[0], 1) << "the inventory as it was";
    EXPECT_STREQ(record.game.music_name, "MUS1");
    EXPECT_EQ(record.has_time, 1);
    EXPECT_EQ(record.year, 2024);
    EXPECT_EQ(record.minute, 5);
    EXPECT_TRUE(std::all_of(std::begin(record.picture), std::end(record.picture), [](uint16_t p) { return p == ROOM0; }))
        << "the scene's picture, not the options panel over it";
    EXPECT_EQ(test_host.user_files.count("GAME.SAV"), 0u) << "the quick slot is not touched";
    game_test_frame();
    EXPECT_EQ(frame_buffer[200 * FRAME_WIDTH + 300], ROOM0) << "the scene is drawn again over the page";
}

// A used slot is saved over only once the player says yes; no, Escape and
// the right button keep it, and leave the page for the options panel as it was.
TEST_F(SlotPageTest, SavingOverAUsedSlotAsksOnce) {
    open_page(BUTTON_SAVE);
    click(slot_page_cell(2));
    const Bytes first = file("SLOT2.SAV");
    scene_load(5);
    open_page(BUTTON_SAVE);
    EXPECT_EQ(slot(2).state, SlotState::USED);
    click(slot_page_cell(2));
    EXPECT_EQ(screens.state, SCREEN_SLOTS) << "asked, not saved";
    click(slot_page_no_button());
    EXPECT_EQ(screens.state, SCREEN_SLOTS);
    click(slot_page_cell(2));
    escape();
    EXPECT_EQ(screens.state, SCREEN_SLOTS) << "Escape answers no";
    EXPECT_EQ(file("SLOT2.SAV"), first);
    click(slot_page_cell(2));
    click(slot_page_yes_button());
    EXPECT_EQ(screens.state, SCREEN_GAME);
    EXPECT_EQ(record_of(file("SLOT2.SAV")).game.scene_number, 5);

    open_page(BUTTON_SAVE);
    escape();
    EXPECT_EQ(screens.state, SCREEN_OPTIONS) << "Escape on the page goes back to the options";
    const std::vector<uint16_t> panel = bare_frame();
    click_button(BUTTON_SAVE);
    ASSERT_EQ(screens.state, SCREEN_SLOTS);
    click(slot_page_back_button());
    EXPECT_EQ(screens.state, SCREEN_OPTIONS) << "so does Back";
    EXPECT_EQ(bare_frame(), panel) << "the panel as it was";
}

TEST_F(SlotPageTest, LoadGreysOutEmptySlotsAndLoadsAUsedOne) {
    scene_load(5);
    open_page(BUTTON_SAVE);
    click(slot_page_cell(4));
    scene_load(0);
    item_remove(1);
    open_page(BUTTON_LOAD);
    EXPECT_STREQ(slot_page_shown(), "load");
    notices_reset();
    click(slot_page_cell(1));
    EXPECT_EQ(screens.state, SCREEN_SLOTS) << "an empty slot cannot be chosen";
    EXPECT_STREQ(notice_shown(), "");
    click(slot_page_cell(4));
    EXPECT_EQ(screens.state, SCREEN_GAME);
    EXPECT_STREQ(notice_shown(), "Game loaded.");
    EXPECT_EQ(scene.scene_number, 5);
    EXPECT_EQ(inventory.item_count, 2);
}

// A slot that is not a whole record of a game this data can play shows as
// damaged, and choosing it on Load changes nothing.
TEST_F(SlotPageTest, ADamagedSlotIsNeverLoaded) {
    open_page(BUTTON_SAVE);
    click(slot_page_cell(1));
    const Bytes whole = file("SLOT1.SAV");
    auto changed = [&](void (*change)(Bytes&)) {
        Bytes bytes = whole;
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"one byte changed", changed([](Bytes& b) { b[5000] ^= 1; })},
        {"cut short", Bytes(whole.begin(), whole.end() - 1)},
        {"a byte too many", changed([](Bytes& b) { b.push_back(0); })},
        {"a 288-byte GAME.SAV under a slot's name", Bytes(whole.begin() + 12, whole.begin() + 300)},
        {"whole, but a scene the data does not have", changed([](Bytes& b) {
             store_u32le(&b[12], 7);
             reseal(b);
         })},
        {"whole, but 17 items", changed([](Bytes& b) {
             b[12 + 32] = 17;
             reseal(b);
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_host.user_files["SLOT1.SAV"] = c.bytes;
        EXPECT_EQ(slot(1).state, SlotState::DAMAGED);
        scene_load(5);
        open_page(BUTTON_LOAD);
        click(slot_page_cell(1));
        EXPECT_EQ(screens.state, SCREEN_SLOTS);
        EXPECT_STREQ(notice_shown(), "The saved game is damaged and was not loaded.");
        EXPECT_EQ(scene.scene_number, 5) << "nothing of it is loaded";
        escape();
        escape();
    }
    test_host.user_files["SLOT1.SAV"] = changed([](Bytes& b) { reseal(b); });
    EXPECT_EQ(slot(1).state, SlotState::USED) << "the same record, sealed again, is whole";
}

// F5 and F9 are the quick slot, GAME.SAV itself in its 288 bytes; its
// picture is in GAME.PIC while that holds the same game.
TEST_F(SlotPageTest, TheQuickSlotIsGameSavOfTheDesignsLayout) {
    ask(COMMAND_SAVE);
    game_test_frame();
    ASSERT_EQ(file("GAME.SAV").size(), 288u);
    EXPECT_EQ(std::memcmp(file("GAME.SAV").data(), &save_game, 288), 0);
    EXPECT_EQ(record_of(file("GAME.PIC")).game.scene_number, 0);
    SlotView quick = slot(QUICK_SLOT);
    EXPECT_EQ(quick.state, SlotState::USED);
    EXPECT_TRUE(quick.has_picture && quick.has_time);

    // A GAME.SAV of another build (scene 5, no picture of it) loads from the page.
    Bytes saved(288, 0);
    store_u32le(saved.data(), 5);
    test_host.user_files["GAME.SAV"] = saved;
    quick = slot(QUICK_SLOT);
    EXPECT_EQ(quick.state, SlotState::USED);
    EXPECT_EQ(quick.scene_number, 5);
    EXPECT_FALSE(quick.has_picture) << "GAME.PIC is of another game";
    EXPECT_FALSE(quick.has_time);
    open_page(BUTTON_LOAD);
    click(slot_page_cell(QUICK_SLOT));
    EXPECT_EQ(screens.state, SCREEN_GAME);
    EXPECT_EQ(scene.scene_number, 5);
    EXPECT_EQ(inventory.item_count, 0);

    test_host.user_files.erase("GAME.SAV");
    EXPECT_EQ(slot(QUICK_SLOT).state, SlotState::EMPTY);
}

TEST_F(SlotPageTest, ASlotWriteThatFailsBehindTheGameIsTold) {
    test_host.background_outcome = -1;
    test_host.write_failure = USER_FILE_DISK_FULL;
    open_page(BUTTON_SAVE);
    click(slot_page_cell(6));
    game_test_frame();
    EXPECT_STREQ(notice_shown(), "The game could not be saved: there is no room left to keep it.");
}

// A host that does not offer the page keeps the one slot: Save saves GAME.SAV at once.
TEST_F(SlotPageTest, WithoutTheHostsOfferSaveIsTheOneSlot) {
    save_slots_offer(0);
    click_button(BUTTON_OPTIONS);
    click_button(BUTTON_SAVE);
    EXPECT_EQ(screens.state, SCREEN_GAME);
    EXPECT_EQ(file("GAME.SAV").size(), 288u);
    EXPECT_EQ(test_host.user_files.count("GAME.PIC"), 0u);
    EXPECT_STREQ(slot_page_shown(), "");
}

}  // namespace
