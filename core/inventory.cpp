// The inventory, its bar and item combinations.
#include "core/inventory.h"

#include <cstring>

#include "core/host.h"
#include "core/image.h"
#include "core/layout.h"
#include "core/mixer.h"
#include "core/scene.h"

// Items live in an ordered array of slots, each with its own copy of the icon's pixels, and only
// the first item_count slots are valid. Changes that can alter the bar set bar_dirty, and the next
// inventory_draw repaints the bar and clears the flag. A click is turned into an item by
// item_at_pointer, then either picks that item up or goes to combine_items, which replaces the
// ingredients through item_remove and item_add. Saved blocks hold item numbers alone, so restoring
// loads the icons again through item_add.
Inventory inventory;

static bool is_hidden(int32_t n) { return (n & HIDDEN_ITEM) != 0; }

// The number is at most 127, so prefix and digits fill four bytes at most and the rest become
// zeros. Prefix 'I' gives "I105" for 105 and "I5" for 0x85, whose hidden bit is masked off.
void item_resource_name(char prefix, int32_t item, char out[8]) {
    int32_t number = item & 0x7F;
    int at = 0;
    out[at++] = prefix;
    if (number >= 100) out[at++] = char('0' + number / 100);
    if (number >= 10) out[at++] = char('0' + number / 10 % 10);
    out[at++] = char('0' + number % 10);
    while (at < 8) out[at++] = 0;
}

void inventory_reset_state() {
    inventory.item_count = 0;
    inventory.shown_count = 0;
    inventory.first_shown = 0;
    inventory.selected_item = 0;
    inventory.bar_dirty = 1;
    inventory.failure_sound_toggle = 0;
}

// first_shown needs no reset here: the scroll inside item_add clamps it to 0 while so few items
// are shown.
void inventory_start_new_game() {
    inventory.item_count = 0;
    inventory.shown_count = 0;
    for (int32_t item : STARTING_ITEMS) item_add(item);
}

int32_t item_index(int32_t n) {
    for (int32_t i = 0; i < inventory.item_count; ++i)
        if (inventory.slots[i].item == n) return i;
    return -1;
}

// Duplicates are not refused; a second copy takes its own slot, and item_index finds the earlier
// one.
int item_add(int32_t n) {
    if (inventory.item_count >= INVENTORY_SLOTS) return 0;
    InventoryItem& slot = inventory.slots[inventory.item_count++];
    slot.item = n;
    if (is_hidden(n)) return 1;
    char name[8];
    item_resource_name('I', n, name);
    int32_t width = 0, height = 0;
    // ICON_SIZE * 2 is first the pitch in bytes (60 pixels of 2 bytes), then the room in rows
    // (120, both icon forms).
    image_load(name, slot.icon, ICON_SIZE * 2, &width, &height, ICON_SIZE, ICON_SIZE * 2);
    inventory.shown_count += 1;
    // 255 is beyond any possible position, so the clamp moves the bar to its end, where the new
    // icon is.
    inventory_scroll(255);
    inventory.bar_dirty = 1;
    return 1;
}

void item_remove(int32_t n) {
    int32_t i = item_index(n);
    if (i < 0) return;
    if (!is_hidden(n)) inventory.shown_count -= 1;
    inventory.item_count -= 1;
    // The count is already lowered, so j + 1 stops at the old last slot. Icons move with their
    // items, which makes pointers from item_icon stale.
    for (int32_t j = i; j < inventory.item_count; ++j) {
        inventory.slots[j].item = inventory.slots[j + 1].item;
        std::memcpy(inventory.slots[j].icon, inventory.slots[j + 1].icon, sizeof inventory.slots[j].icon);
    }
    if (n == inventory.selected_item) inventory.selected_item = 0;
    inventory.bar_dirty = 1;
    inventory_scroll(0);
}

// The list ends at a 0 or after max entries; an empty one counts as held.
int items_held(const uint8_t* list, int32_t max) {
    for (int32_t i = 0; i < max; ++i) {
        if (list[i] == 0) return 1;
        if (item_index(list[i]) < 0) return 0;
    }
    return 1;
}

uint16_t* item_icon(int32_t n) {
    int32_t i = item_index(n);
    return i < 0 ? nullptr : inventory.slots[i].icon;
}

void item_select(int32_t n) {
    if (n == inventory.selected_item) return;
    inventory.selected_item = n;
    inventory.bar_dirty = 1;
}

// Clamps to 0..shown_count - BAR_PLACES, or to 0 when everything fits. With 8 items shown the last
// position is 2, so 1 + 255 ends at 2.
void inventory_scroll(int32_t delta) {
    int32_t p = inventory.first_shown + delta;
    int32_t m = inventory.shown_count - BAR_PLACES;
    int32_t next;
    if ((p < m ? p : m) < 0) {
        next = 0;
    } else if (p >= m) {
        next = m;
    } else {
        next = p;
    }
    if (next != inventory.first_shown) {
        inventory.first_shown = next;
        inventory.bar_dirty = 1;
    }
}

// Pointer x 300 gives (300 - 173) / 60 = 2, the third place. The pointer's y is not checked, so
// callers must know it is over the bar.
int32_t item_at_pointer() {
    int32_t k = (input_state.pointer_x - BAR_X) / ICON_SIZE;
    int32_t place = 0;
    for (int32_t i = 0; i < inventory.item_count; ++i) {
        if (i < inventory.first_shown || is_hidden(inventory.slots[i].item)) continue;
        if (place == k) return inventory.slots[i].item;
        ++place;
    }
    return 0;
}

void inventory_redraw_bar() { inventory.bar_dirty = 1; }

void inventory_draw() {
    if (!inventory.bar_dirty) return;
    inventory.bar_dirty = 0;
    for (int32_t y = BAR_Y; y < BAR_Y + BAR_HEIGHT; ++y)
        std::memset(&frame_buffer[y * FRAME_WIDTH + BAR_X], 0, BAR_WIDTH * 2);
    frame_changed(BAR_X, BAR_Y, BAR_WIDTH, BAR_HEIGHT);
    int32_t x = BAR_X;
    int32_t places = 0;
    for (int32_t i = 0; i < inventory.item_count && places < BAR_PLACES; ++i) {
        InventoryItem& slot = inventory.slots[i];
        if (i < inventory.first_shown || is_hidden(slot.item)) continue;
        // The held item's place stays blank but still takes up room, so the other icons don't
        // shift.
        if (slot.item != inventory.selected_item) {
            BlitRect destination{x, BAR_Y, ICON_SIZE, ICON_SIZE, FRAME_PITCH, FRAME_HEIGHT, frame_buffer};
            BlitRect source{0, 0, ICON_SIZE, ICON_SIZE, ICON_SIZE * 2, ICON_SIZE * 2, slot.icon};
            blit(&destination, &source, 1);
        }
        x += ICON_SIZE;
        ++places;
    }
}

// An entry has the two ingredients in its low bytes and the result in its high half. Items 3 and 5
// give keys 0x0503 and 0x0305, so either order matches; 0x00090503 makes item 9.
int32_t combine_items(int32_t a, int32_t b) {
    if (a == 0 || b == 0) return -1;
    uint32_t k1 = uint32_t(a + 256 * b) & 0xFFFF;
    uint32_t k2 = uint32_t(b + 256 * (a & 0xFF)) & 0xFFFF;
    for (int i = 0; i < COMBINATION_ENTRIES && scene.combinations[i] != 0; ++i) {
        uint32_t e = scene.combinations[i];
        if ((e & 0xFFFF) != k1 && (e & 0xFFFF) != k2) continue;
        int32_t result = int32_t(e >> 16);
        // Removing first frees room for the result even when all slots are taken.
        item_remove(int32_t(e & 0xFF));
        item_remove(int32_t((e >> 8) & 0xFF));
        item_add(result);
        return result;
    }
    return 0;
}

int32_t inventory_click() {
    if (inventory.selected_item == 0) {
        item_select(item_at_pointer());
        return 0;
    }
    int32_t b = item_at_pointer();
    // A click on an empty place keeps the item held.
    if (b == 0) return 0;
    int32_t r = combine_items(inventory.selected_item, b);
    if (r <= 0) {
        // The two failure sounds take turns.
        load_sound(CHANNEL_EFFECTS, inventory.failure_sound_toggle ? "0S1" : "0S2");
        inventory.failure_sound_toggle = !inventory.failure_sound_toggle;
    }
    item_select(0);
    return r > 0 ? r : 0;
}

void inventory_store(uint8_t* block) {
    block[0] = uint8_t(inventory.item_count);
    for (int32_t i = 0; i < inventory.item_count; ++i) block[1 + i] = uint8_t(inventory.slots[i].item);
}

// The count is checked before anything changes, so item_add cannot run out of slots. bar_dirty is
// set here because an empty or all-hidden list would not set it.
int inventory_restore(const uint8_t* block) {
    if (block[0] > INVENTORY_SLOTS) return 0;
    inventory.item_count = 0;
    inventory.shown_count = 0;
    inventory.bar_dirty = 1;
    for (int32_t i = 0; i < block[0]; ++i) item_add(block[1 + i]);
    return 1;
}
