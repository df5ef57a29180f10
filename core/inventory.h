// The inventory of 16 slots, the inventory bar and item combinations.
#pragma once

#include <cstdint>

constexpr int INVENTORY_SLOTS = 16;
constexpr int ICON_SIZE = 60;  // icons are 60 wide and 120 high: normal, then highlighted
constexpr uint8_t HIDDEN_ITEM = 0x80;

struct InventoryItem {
    int32_t item;
    uint16_t icon[ICON_SIZE * ICON_SIZE * 2];  // pitch 120 bytes
};

struct Inventory {
    InventoryItem slots[INVENTORY_SLOTS];
    int32_t item_count;
    int32_t shown_count;
    int32_t first_shown;
    int32_t selected_item;
    int32_t bar_dirty;
    int32_t failure_sound_toggle;
};
extern Inventory inventory;

constexpr int32_t STARTING_ITEMS[] = {1, 2};
// A new game: the inventory holds the starting items.
void inventory_start_new_game();
int32_t item_index(int32_t n);
// Adds n at the end; 0 when all 16 slots are taken (nothing changes).
int item_add(int32_t n);
void item_remove(int32_t n);
int items_held(const uint8_t* list, int32_t max);
uint16_t* item_icon(int32_t n);
void item_select(int32_t n);
void inventory_scroll(int32_t delta);
int32_t item_at_pointer();
void inventory_draw();
// The next inventory_draw draws the bar again (after something covered it).
void inventory_redraw_bar();
int32_t combine_items(int32_t a, int32_t b);
// A click in the bar: picks up the item under the pointer, or combines the
// held item with it. Returns the item a combination made (its video is the
// caller's to play), else 0.
int32_t inventory_click();
void inventory_store(uint8_t* block);
// Rebuilds the inventory from an item list block; 0 (nothing changed) when
// its count is above 16.
int inventory_restore(const uint8_t* block);

// Writes prefix and the low 7 bits of item in decimal into out (8 bytes).
void item_resource_name(char prefix, int32_t item, char out[8]);

// The module's state back to its start: empty inventory, nothing held, bar
// dirty, failure toggle 0.
void inventory_reset_state();
