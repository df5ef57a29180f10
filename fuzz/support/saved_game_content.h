// The game data that the targets of saved games load their records over:
// scenes 0..7 of one record each, whose combinations give items 3..16 and
// the hidden forms of 1..16 (1 and 2 are the starting items).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t CONTENT_SCENES = 8;
constexpr int32_t CONTENT_ITEMS = 16;  // items 1..16 and hidden 0x81..0x90

// Serves that content as GAME.SEQ (once for the run).
void stage_saved_game_content();
// What the game must accept of a 288-byte record: a scene of the content
// and at most 16 items that it gives.
bool saved_game_fits_content(const uint8_t* record, size_t size);
