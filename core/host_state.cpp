// The state that the core shares with its host.
#include "core/host.h"

InputState input_state;
volatile int32_t quit_requested;
volatile int32_t tick_count;
volatile int32_t sound_output_latency;
int32_t current_language;
uint16_t frame_buffer[FRAME_WIDTH * FRAME_HEIGHT];

void clear_input() {
    input_state.clicked = 0;
    input_state.held = 0;
    input_state.commands_held = 0;
    input_state.clears = int32_t(uint32_t(input_state.clears) + 1);
}
