// Text drawn by the core: a bitmap font built into the program (ASCII,
// Latin-1, Cyrillic and common punctuation, from a font of the build
// machine), UTF-8 text laid out in lines that fit a width and drawn with a
// dark outline, so that it reads on any picture.
//
// Lines break at spaces and at '\n'; a word wider than a line is cut where
// the line is full and goes on in the next one. Nothing is drawn outside the
// box given to text_draw, nor outside its surface.
#pragma once

#include <cstdint>

#include "core/host.h"
#include "core/image.h"

// A text of the game in its two languages (UTF-8).
struct GameText {
    const char* russian;
    const char* english;
};
// The text in a language: 0 Russian, anything else English.
constexpr const char* in_language(const GameText& text, int32_t language) {
    return language == 0 ? text.russian : text.english;
}

// Every glyph is one cell of this size (a monospaced font).
constexpr int32_t TEXT_GLYPH_WIDTH = 8;
constexpr int32_t TEXT_LINE_HEIGHT = 16;
// The outline reaches this far around each glyph; a box keeps that much
// room on every side of its lines.
constexpr int32_t TEXT_OUTLINE = 1;

// The most lines one layout holds.
constexpr int32_t TEXT_MAX_LINES = 32;

// The next code point of UTF-8 text at *at, which moves past it. A byte
// that does not start a well-formed sequence (also an overlong form or a
// surrogate) gives U+FFFD and moves one byte on, and sets *damaged when
// given; 0 at the text's end.
uint32_t text_next_code_point(const char* text, int32_t* at, bool* damaged = nullptr);

struct TextLine {
    int32_t start;   // byte offset of the line's first character in the text
    int32_t length;  // bytes of the line, without the spaces where it broke
    int32_t width;   // pixels
};

struct TextLayout {
    int32_t line_count;
    int32_t widest;  // pixels of the widest line
    TextLine lines[TEXT_MAX_LINES];
};

// Lays text out in lines of at most width pixels, at most max_lines of them
// (and at most TEXT_MAX_LINES). 1 when the whole text found room, 0 when
// some was left over (the layout then holds the lines that fit).
int text_layout(const char* text, int32_t width, int32_t max_lines, TextLayout* layout);

// The box height for a number of lines, outline included.
constexpr int32_t text_box_height(int32_t lines) { return lines * TEXT_LINE_HEIGHT + 2 * TEXT_OUTLINE; }
// The width for lines in a box of box_width pixels.
constexpr int32_t text_room_width(int32_t box_width) { return box_width - 2 * TEXT_OUTLINE; }

enum class TextAlign : int32_t { LEFT, CENTRE };

struct TextStyle {
    uint16_t colour;   // RGB565 of the glyphs
    uint16_t outline;  // RGB565 of the outline around them
    TextAlign align;
};

constexpr uint16_t TEXT_WHITE = 0xFFFF;
constexpr uint16_t TEXT_BLACK = 0x0000;
inline constexpr TextStyle TEXT_PLAIN = {TEXT_WHITE, TEXT_BLACK, TextAlign::LEFT};
inline constexpr TextStyle TEXT_CENTRED = {TEXT_WHITE, TEXT_BLACK, TextAlign::CENTRE};

// Draws the lines of a layout of text in box (x, y, width and height on
// box's surface), from its top down; lines beyond its height are left out.
void text_draw_layout(const BlitRect& box, const char* text, const TextLayout& layout, const TextStyle& style);
// Lays text out in box's width and draws what fits its height. Returns the
// lines drawn.
int32_t text_draw(const BlitRect& box, const char* text, const TextStyle& style);

// A box on the frame buffer.
inline BlitRect frame_box(int32_t x, int32_t y, int32_t width, int32_t height) {
    return BlitRect{x, y, width, height, FRAME_PITCH, FRAME_HEIGHT, frame_buffer};
}
