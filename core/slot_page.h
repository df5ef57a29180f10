// The page of save slots that the options' Save and Load open on the hosts
// that offer it (save_slots.h): nine slots over the view, each with the
// view's picture when it was saved, the scene and the date and time. Load
// greys out the empty slots; saving over a used or damaged slot asks once.
// The right button, Escape and Back return to the options panel; a save or
// a load returns to the game.
#pragma once

#include <cstdint>

#include "core/image.h"

enum class SlotPageMode : int32_t { SAVE, LOAD };

// Opens the page over the options panel (the view is kept, to be put back).
void slot_page_open(SlotPageMode mode);
// The handler of the page's screen state.
void slot_page_frame();
// "save" or "load" while the page shows, else "".
const char* slot_page_shown();

// Where the page's parts are on the frame, for the tests that click them.
FrameArea slot_page_cell(int32_t k);
FrameArea slot_page_back_button();
FrameArea slot_page_yes_button();
FrameArea slot_page_no_button();

// The page closed, nothing asked.
void slot_page_reset();
