// The state that the core shares with its host.
#include "core/host.h"

#include <cstring>

InputState input_state;
volatile int32_t quit_requested;
volatile int32_t tick_count;
volatile int32_t key_table[256];
int32_t current_language;
uint16_t frame_buffer[FRAME_WIDTH * FRAME_HEIGHT];

void clear_input() {
    input_state.clicked = 0;
    input_state.held = 0;
    for (auto& key : key_table) key = 0;
}
