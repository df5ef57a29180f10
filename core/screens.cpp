// The title, intro, item preview and game screens.
#include "core/screens.h"

int32_t screen_state;
int32_t elapsed_ticks;
uint16_t preview_picture[PREVIEW_PICTURE_WIDTH * PREVIEW_PICTURE_HEIGHT];

void show_title() {}
void start_intro() {}
void start_game() {}
void open_preview(int32_t) {}
void title_frame() {}
void intro_frame() {}
void game_frame() {}
void preview_frame() {}
int32_t preview_view(int32_t) { return 0; }
void game_state_reset() {}
