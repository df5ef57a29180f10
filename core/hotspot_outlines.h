// Where the hotspots are, on request: while the player holds the key
// (COMMAND_HOTSPOTS), the game screen draws an outline of every hotspot
// that has a script, in its shape (rectangle or ellipse), over the scene.
//
// The outlines are drawn over the frame after the screen's work and the
// pixels under them are put back before the next frame's, as the captions'
// are, so no screen ever sees them.
#pragma once

#include <cstdint>

constexpr uint16_t OUTLINE_COLOUR = 0xFFE0;  // yellow, one pixel wide
constexpr uint16_t OUTLINE_HALO = 0x0000;    // black, one pixel on both sides of it

// Draws the outlines when the player holds the key on the game screen.
void hotspot_outlines_draw();
// Puts back the pixels under the outlines drawn; after the captions'.
void hotspot_outlines_restore();
// Nothing drawn.
void hotspot_outlines_reset();
