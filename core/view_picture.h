// A small picture of the view, as a saved game of the slot page shows it:
// the view at a sixth of its size, each pixel the mean of six by six.
//
// The options panel and the item preview cover the view; the picture the
// view had as they opened is kept, so that a save made behind them shows
// the scene.
#pragma once

#include <cstdint>

constexpr int32_t VIEW_PICTURE_SCALE = 6;
constexpr int32_t VIEW_PICTURE_WIDTH = 96, VIEW_PICTURE_HEIGHT = 54;
constexpr int32_t VIEW_PICTURE_PIXELS = VIEW_PICTURE_WIDTH * VIEW_PICTURE_HEIGHT;

// The view as the frame buffer holds it now, into out (VIEW_PICTURE_PIXELS).
void view_picture_take(uint16_t* out);
// Keeps the view's picture before something covers it.
void view_picture_keep();
// The picture kept last (black before any).
const uint16_t* view_picture_kept();
// Nothing kept.
void view_picture_reset();
