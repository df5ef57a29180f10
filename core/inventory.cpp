// The inventory, its bar and item combinations.
#include "core/inventory.h"

Inventory inventory;

void inventory_reset() {}
int32_t item_index(int32_t) { return -1; }
int item_add(int32_t) { return 0; }
void item_remove(int32_t) {}
int items_held(const uint8_t*, int32_t) { return 0; }
uint16_t* item_icon(int32_t) { return nullptr; }
void item_select(int32_t) {}
void inventory_scroll(int32_t) {}
int32_t item_at_pointer() { return 0; }
void inventory_draw() {}
int32_t combine_items(int32_t, int32_t) { return 0; }
void inventory_click() {}
void inventory_store(uint8_t*) {}
int inventory_restore(const uint8_t*) { return 0; }
void item_resource_name(char, int32_t, char out[8]) { out[0] = 0; }
void inventory_clear_state() {}
