// The game's own pointer.
#include "core/pointer.h"

PointerState pointer;
int32_t pointer_kind;

void pointer_load_all() {}
void pointer_free_all() {}
void pointer_set_item(uint16_t*, int32_t, int32_t) {}
void pointer_restore() {}
void pointer_draw() {}
void pointer_reset() {}
