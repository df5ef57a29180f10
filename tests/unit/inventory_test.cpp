// The inventory: adding, removing, scrolling, the bar, combinations and the
// item list block of saved games.
#include "core/inventory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/host.h"
#include "core/mixer.h"
#include "core/screens.h"
#include "core/script.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/test_host.h"

namespace {

// Gives an item a colour that bar() can divide back into its number. This holds for items 1 to 31,
// as 31 * 0x0841 still fits in 16 bits and 32 does not. The mask gives hidden item 0x83 the colour
// of item 3.
uint16_t icon_colour(int item) { return uint16_t(0x0841 * (item & 0x7F)); }

// The tests change the global inventory through its functions and judge the result from its fields
// and from pixels drawn into the frame buffer. Icons of one plain colour let bar() tell which item
// stands in which place.
class InventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_setup(folder.path());
        std::vector<FixtureEntry> entries;
        for (int item = 1; item <= 20; ++item)
            entries.push_back(FixtureEntry{"I" + std::to_string(item), 1, 0, icon_bmp(icon_colour(item))});
        // The two failure sounds differ in length, 1000 and 3000 samples, so a test can tell from
        // the sample count which one was loaded.
        entries.push_back(FixtureEntry{"0S1", 3, 0, make_wave_from_samples(test_signal(1000, 300, 5000))});
        entries.push_back(FixtureEntry{"0S2", 3, 0, make_wave_from_samples(test_signal(3000, 300, 5000))});
        ASSERT_TRUE(write_loose_layout(folder.path(), entries));
        set_channel_volume(CHANNEL_EFFECTS, 10);
    }
    void TearDown() override { archive_reset(); }

    // The items in the bar's six places, 0 for an empty place, read back from the frame buffer.
    std::vector<int> bar() {
        // Forces a redraw, so the pixels read below show the present state. Tests that check
        // bar_dirty must do so before calling bar().
        inventory.bar_dirty = 1;
        inventory_draw();
        std::vector<int> shown;
        for (int place = 0; place < 6; ++place) {
            // Samples near the middle of each 60 pixel wide place. Pixel value 0 counts as empty,
            // which no icon of items 1 to 31 has.
            uint16_t p = frame_buffer[(BAR_Y + 30) * FRAME_WIDTH + BAR_X + 60 * place + 30];
            shown.push_back(p == 0 ? 0 : p / 0x0841);
        }
        return shown;
    }
    // The results of item_add are dropped, so adding beyond the slot limit would go unnoticed
    // here.
    void add(std::initializer_list<int> items) {
        for (int item : items) item_add(item);
    }
    // Puts the pointer 5 pixels inside the place, where item_at_pointer and inventory_click read
    // it.
    void point_at_place(int place) {
        input_state.pointer_x = BAR_X + 60 * place + 5;
        input_state.pointer_y = BAR_Y + 5;
    }

    TempFolder folder;
};

TEST_F(InventoryTest, ANewGameHoldsItemsOneAndTwo) {
    inventory_start_new_game();
    EXPECT_EQ(inventory.item_count, 2);
    EXPECT_EQ(inventory.first_shown, 0);
    EXPECT_EQ(bar(), (std::vector<int>{1, 2, 0, 0, 0, 0}));
    // Columns 173 and 233 are the left edges of the first two places. The check at column 232, row
    // 59 finds item 1 in its bottom right corner, so the icons fill 60 x 60 pixels and touch
    // without a gap.
    EXPECT_EQ(frame_buffer[BAR_Y * FRAME_WIDTH + 173], icon_colour(1));
    EXPECT_EQ(frame_buffer[BAR_Y * FRAME_WIDTH + 233], icon_colour(2));
    EXPECT_EQ(frame_buffer[(BAR_Y + 59) * FRAME_WIDTH + 232], icon_colour(1)) << "normal rows only";
}

TEST_F(InventoryTest, AddingScrollsToTheEndAndTheButtonsScrollBack) {
    inventory_start_new_game();
    add({3, 4, 5, 6, 7});
    // Seven items in six places leave 7 - 6 = 1 as the furthest scroll, and adding goes there by
    // itself.
    EXPECT_EQ(inventory.first_shown, 1);
    EXPECT_EQ(bar(), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    inventory_scroll(-1);
    EXPECT_EQ(bar(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Cleared by hand so that the next call shows whether a scroll already at its limit marks the
    // bar for redrawing.
    inventory.bar_dirty = 0;
    inventory_scroll(-1);
    EXPECT_EQ(inventory.first_shown, 0);
    EXPECT_EQ(inventory.bar_dirty, 0) << "nothing changed";
    inventory_scroll(+1);
    inventory_scroll(+1);
    EXPECT_EQ(inventory.first_shown, 1);
}

TEST_F(InventoryTest, RemovingKeepsTheScrollWithinBounds) {
    add({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(inventory.first_shown, 2);
    item_remove(1);
    // Eight items allowed a scroll of 2. With seven left the limit is 1, so removing has to pull
    // the scroll back or the last place would be empty.
    EXPECT_EQ(inventory.first_shown, 1);
    EXPECT_EQ(inventory.item_count, 7);
    EXPECT_EQ(bar(), (std::vector<int>{3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(inventory.slots[0].icon[0], icon_colour(2)) << "icons move with their slots";
    // Removing an item that is not held changes nothing.
    item_remove(42);
    EXPECT_EQ(inventory.item_count, 7);
}

TEST_F(InventoryTest, HiddenItemsAreHeldButNeverShown) {
    inventory_start_new_game();
    inventory.bar_dirty = 0;
    // Bit 0x80 marks an item as hidden. It takes a slot but is left out of shown_count, and the
    // bar needs no redraw.
    item_add(0x83);
    EXPECT_EQ(inventory.bar_dirty, 0);
    EXPECT_EQ(inventory.shown_count, 2);
    // The list names the item with its hidden bit, just as it was added.
    const uint8_t list[] = {1, 0x83, 0};
    EXPECT_EQ(items_held(list, 8), 1);
    EXPECT_EQ(bar(), (std::vector<int>{1, 2, 0, 0, 0, 0}));

    // Hidden 130 in slot 0 and seven shown items: the scroll stops at 1,
    // which leaves the last item out of the bar.
    inventory.item_count = inventory.shown_count = inventory.first_shown = 0;
    // The limit comes from the shown items, 7 - 6 = 1, though first_shown counts slots and the
    // hidden one uses up a step. The bar therefore starts at slot 1 and ends with item 6.
    add({130, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(inventory.first_shown, 1);
    inventory_scroll(5);
    EXPECT_EQ(inventory.first_shown, 1);
    EXPECT_EQ(bar(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(InventoryTest, ItemsHeldStopsAtZeroOrTheLimit) {
    inventory_start_new_game();
    // Item 9 is not held, so the result would be 0 if the ninth byte were read.
    const uint8_t unterminated[] = {1, 2, 1, 2, 1, 2, 1, 2, 9};
    EXPECT_EQ(items_held(unterminated, 8), 1) << "only eight bytes count";
    const uint8_t missing[] = {1, 9, 0};
    EXPECT_EQ(items_held(missing, 8), 0);
    // A list that ends at once asks for nothing and so counts as held.
    const uint8_t empty[] = {0, 9};
    EXPECT_EQ(items_held(empty, 8), 1);
}

TEST_F(InventoryTest, SixteenSlotsAtMost) {
    for (int item = 1; item <= 16; ++item) EXPECT_EQ(item_add(item), 1);
    // The seventeenth item is refused with 0, and both counts stay at 16.
    EXPECT_EQ(item_add(17), 0);
    EXPECT_EQ(inventory.item_count, 16);
    EXPECT_EQ(inventory.shown_count, 16);
    EXPECT_EQ(item_index(17), -1);
}

TEST_F(InventoryTest, ItemAtPointerCountsShownItemsFromTheScroll) {
    add({0x81, 1, 2, 3, 4, 5, 6, 7});
    // Adding left the scroll at 1, so it is brought back to 0 first; the large step is clamped.
    inventory_scroll(-10);
    point_at_place(0);
    EXPECT_EQ(item_at_pointer(), 1);
    // With the scroll at 0 the hidden slot is skipped, so place 5 is the sixth shown item, 6.
    point_at_place(5);
    EXPECT_EQ(item_at_pointer(), 6);
    inventory_scroll(1);
    EXPECT_EQ(inventory.first_shown, 1);
    EXPECT_EQ(item_at_pointer(), 6) << "the hidden slot takes up the scroll step";
    point_at_place(0);
    EXPECT_EQ(item_at_pointer(), 1);
    // Only the counts are cleared, not the slots, so the lookup at place 3 must stop at the two
    // items added next.
    inventory.item_count = inventory.shown_count = inventory.first_shown = 0;
    add({1, 2});
    point_at_place(3);
    EXPECT_EQ(item_at_pointer(), 0);
}

TEST_F(InventoryTest, TheHeldItemLeavesAnEmptyPlace) {
    add({1, 2, 3});
    // The selected item stays in its slot and keeps its place in the bar, drawn empty, so the
    // items after it do not move up.
    item_select(2);
    EXPECT_EQ(bar(), (std::vector<int>{1, 0, 3, 0, 0, 0}));
    item_remove(2);
    // Removing the item in hand must also clear the selection, or it would name an item no longer
    // held.
    EXPECT_EQ(inventory.selected_item, 0);
}

TEST_F(InventoryTest, CombinationsWorkInBothOrders) {
    for (auto [a, b] : {std::pair{3, 4}, std::pair{4, 3}}) {
        SCOPED_TRACE(a);
        inventory.item_count = inventory.shown_count = inventory.first_shown = 0;
        add({1, 3, 2, 4});
        // A table entry that does not match comes first, so the search has to go on past it. The 0
        // in entry 2 ends the table.
        scene.combinations[0] = combination(9, 1, 10);
        scene.combinations[1] = combination(3, 4, 12);
        scene.combinations[2] = 0;
        scene.combinations[3] = combination(1, 2, 11);
        EXPECT_EQ(combine_items(a, b), 12);
        EXPECT_EQ(item_index(3), -1);
        EXPECT_EQ(item_index(4), -1);
        // Taking 3 and 4 out of 1, 3, 2, 4 leaves 1, 2, so the new item lands at index 2.
        EXPECT_EQ(item_index(12), 2) << "the result goes at the end";
        EXPECT_EQ(combine_items(1, 2), 0) << "entries after the terminator are not read";
        // A missing item gives -1, apart from the 0 for a pair that has no combination.
        EXPECT_EQ(combine_items(0, 2), -1);
    }
}

TEST_F(InventoryTest, ClickingInTheBarSelectsCombinesOrFails) {
    add({1, 2, 3});
    scene.combinations[0] = combination(1, 3, 17);
    scene.combinations[1] = 0;
    point_at_place(0);
    inventory_click();
    EXPECT_EQ(inventory.selected_item, 1);
    point_at_place(2);
    EXPECT_EQ(inventory_click(), 17) << "the item made, whose video the game screen plays";
    EXPECT_EQ(inventory.selected_item, 0);
    // Items 1 and 3 are gone, leaving 2 and 17. The rounds below pair these two, for which the
    // table has no entry.
    EXPECT_EQ(item_index(17), 1);

    // Failures alternate between the two sounds, starting with 0S2, and drop the item.
    const int32_t expected[] = {3000, 1000, 3000};
    // Each round selects item 2 again because the failure before it emptied the hand.
    for (int32_t length : expected) {
        point_at_place(0);
        inventory_click();
        ASSERT_EQ(inventory.selected_item, 2);
        point_at_place(1);
        inventory_click();
        EXPECT_EQ(inventory.selected_item, 0);
        EXPECT_EQ(sound_sample_count(CHANNEL_EFFECTS), length);
    }
    EXPECT_EQ(script.running_record, nullptr);

    // A click on an empty place keeps the item; the item's own place combines it with itself.
    point_at_place(0);
    inventory_click();
    point_at_place(4);
    inventory_click();
    EXPECT_EQ(inventory.selected_item, 2);
    // Pairs item 2 with itself, though only one is held. It is removed once and 5 is added, giving
    // 17, 5.
    scene.combinations[0] = combination(2, 2, 5);
    point_at_place(0);
    inventory_click();
    EXPECT_EQ(item_index(2), -1);
    EXPECT_EQ(item_index(5), 1);
}

TEST_F(InventoryTest, StoreAndRestoreTheItemListBlock) {
    add({1, 130, 5});
    uint8_t block[256] = {};
    inventory_store(block);
    // The block starts with the item count, followed by one byte per item with the hidden bit
    // kept.
    const uint8_t expected[] = {3, 1, 130, 5, 0, 0};
    EXPECT_EQ(std::memcmp(block, expected, sizeof expected), 0);
    inventory.item_count = inventory.shown_count = 0;
    // Eight items push the scroll to 2, so the check for 0 below proves that restoring resets it.
    add({7, 8, 9, 10, 11, 12, 13, 14});
    ASSERT_EQ(inventory_restore(block), 1);
    EXPECT_EQ(inventory.item_count, 3);
    // Item 130 is hidden, so the shown count has to be worked out again from the three items read.
    EXPECT_EQ(inventory.shown_count, 2);
    EXPECT_EQ(inventory.first_shown, 0);
    EXPECT_EQ(inventory.slots[1].item, 130);
    EXPECT_EQ(bar(), (std::vector<int>{1, 5, 0, 0, 0, 0}));

    // A count above the 16 slots is refused and the present items stay as they are.
    uint8_t too_many[256] = {17};
    EXPECT_EQ(inventory_restore(too_many), 0);
    EXPECT_EQ(inventory.item_count, 3);
}

TEST_F(InventoryTest, ResourceNamesUseTheLowSevenBits) {
    // The longest name is a letter, three digits and the ending zero, 5 bytes, as the number never
    // exceeds 127.
    char name[8];
    item_resource_name('I', 12, name);
    EXPECT_STREQ(name, "I12");
    item_resource_name('P', 0x80 | 100, name);
    EXPECT_STREQ(name, "P100");
    // 0x105 has a bit above the low byte, and only 0x105 & 0x7F = 5 reaches the name.
    item_resource_name('V', 0x105, name);
    EXPECT_STREQ(name, "V5");
}

}  // namespace
