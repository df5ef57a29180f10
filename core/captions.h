// Captions: the text of the sound that plays, at the bottom of the view.
//
// A sound may have a caption: the caption resource of its name (UTF-8
// text, per language like every resource). While a line, an effect or a
// video's soundtrack with a caption plays (mixer channels 2 and 1; music has
// none), its text shows at the bottom of the view; it goes when the sound
// has been heard to its end (sound_output_latency ticks after the mixer
// ended it) or another sound takes its channel. When both channels play one, the
// newer shows. The player hides or shows them all (GAME.CFG byte 20).
//
// The caption is drawn over the frame after the screen's work and the
// pixels under it are put back before the next frame's, as the pointer's
// are, so no screen ever sees it.
#pragma once

#include <cstdint>

#include "core/image.h"
#include "core/text.h"

constexpr int32_t CAPTION_LINES = 3;
// Room between the caption and the view's sides and bottom.
constexpr int32_t CAPTION_MARGIN = 8;
constexpr int32_t CAPTION_MAX_WIDTH = VIEW_WIDTH - 2 * CAPTION_MARGIN;
constexpr int32_t CAPTION_TEXT_WIDTH = text_room_width(CAPTION_MAX_WIDTH);
constexpr int32_t CAPTION_MAX_HEIGHT = text_box_height(CAPTION_LINES);
// The longest caption text kept, NUL included; a longer resource is cut.
constexpr int32_t CAPTION_TEXT_BYTES = 1024;

// A caption's text from its resource bytes into out (capacity bytes, NUL
// included): '\r' and a NUL with what follows are dropped, and so are the
// line ends at its end. Returns the text's length.
int32_t caption_text_from_bytes(const uint8_t* bytes, int32_t size, char* out, int32_t capacity);
// 1 when the caption's text is whole on screen: at most CAPTION_LINES lines
// of the view and shorter than CAPTION_TEXT_BYTES.
int caption_fits_view(const char* text);
// The caption of the sound name into out (CAPTION_TEXT_BYTES). 1, or 0 when
// it has none (out is then empty).
int caption_load(const char* name, char* out);

// After the screen's work: follows the sounds of channels 1 and 2 (a new
// one's caption is read, an ended one's goes).
void captions_update();
// Draws the caption over the frame; before the pointer is drawn.
void captions_draw();
// Puts back the pixels under the last caption drawn; after the pointer's.
void captions_restore();

// The caption on screen, "" when none shows (also while they are hidden).
const char* caption_shown();
// Hides the captions when they show and shows them when hidden; the choice
// is stored in GAME.CFG.
void captions_toggle();

// No caption followed or drawn (the setting stays as it is).
void captions_reset();
