// The main loop.
#include "core/host.h"

void game_run() {}
