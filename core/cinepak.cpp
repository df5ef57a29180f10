#include "core/cinepak.h"

uint16_t red_table[COLOUR_TABLE_SIZE];
uint16_t green_table[COLOUR_TABLE_SIZE];
uint16_t blue_table[COLOUR_TABLE_SIZE];

void colour_tables_build() {}
uint16_t cinepak_pixel(int32_t, int32_t, int32_t) { return 0; }
void cinepak_decode_frame(uint16_t*, int32_t, int32_t, const uint8_t*, int32_t) {}
