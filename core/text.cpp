// The core's text: glyph lookup, UTF-8, line breaking and outlined drawing.
#include "core/text.h"

#include "core/font_glyphs.h"

static_assert(FONT_CELL_WIDTH == TEXT_GLYPH_WIDTH && FONT_CELL_HEIGHT == TEXT_LINE_HEIGHT,
              "the built-in font's cell is the text's glyph size");

namespace {

constexpr uint32_t REPLACEMENT = 0xFFFD;

// The glyph of a code point by binary search, or -1.
int32_t glyph_index(uint32_t code) {
    int32_t low = 0, high = FONT_GLYPH_COUNT - 1;
    while (low <= high) {
        int32_t middle = (low + high) / 2;
        if (font_code_points[middle] == code) return middle;
        if (font_code_points[middle] < code) low = middle + 1;
        else high = middle - 1;
    }
    return -1;
}

// What is drawn for a code point: its own glyph, else U+FFFD's, else '?'.
const uint16_t* glyph_rows(uint32_t code) {
    int32_t index = glyph_index(code);
    if (index < 0) index = glyph_index(REPLACEMENT);
    if (index < 0) index = glyph_index('?');
    return font_rows[index < 0 ? 0 : index];
}

// The continuation bytes and the smallest code point of a sequence led by byte.
bool sequence_shape(uint8_t lead, int32_t* continuation, uint32_t* value, uint32_t* smallest) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        *continuation = 1, *value = lead & 0x1F, *smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        *continuation = 2, *value = lead & 0x0F, *smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        *continuation = 3, *value = lead & 0x07, *smallest = 0x10000;
    } else {
        return false;
    }
    return true;
}

bool is_space(uint32_t code) { return code == ' '; }

// How far a line being laid out has come.
struct LineScan {
    int32_t end;    // byte offset after its last character
    int32_t width;
    int32_t break_end = -1;    // where the line may end at its last space (-1: no space yet)
    int32_t break_width = 0;
    int32_t break_resume = 0;  // where the next line then starts
};

int32_t skip_spaces(const char* text, int32_t at) {
    while (text[at] == ' ') ++at;
    return at;
}

// Lays out one line from start; returns where the next line starts, or -1
// when not even one character fits the width.
int32_t scan_line(const char* text, int32_t start, int32_t width, TextLine* line) {
    LineScan scan{start, 0};
    int32_t at = start;
    for (;;) {
        int32_t before = at;
        uint32_t code = text_next_code_point(text, &at);
        if (code == 0 || code == '\n') {
            *line = TextLine{start, scan.end - start, scan.width};
            return code == 0 ? before : at;
        }
        if (is_space(code)) {
            scan.break_end = scan.end;
            scan.break_width = scan.width;
            scan.break_resume = skip_spaces(text, at);
        }
        if (scan.width + TEXT_GLYPH_WIDTH > width) {
            if (is_space(code)) {
                *line = TextLine{start, scan.end - start, scan.width};
                return skip_spaces(text, at);
            }
            if (scan.break_end > start) {
                *line = TextLine{start, scan.break_end - start, scan.break_width};
                return scan.break_resume;
            }
            // A word longer than the line: cut where the line is full.
            if (scan.end == start) return -1;
            *line = TextLine{start, scan.end - start, scan.width};
            return before;
        }
        scan.width += TEXT_GLYPH_WIDTH;
        scan.end = at;
    }
}

// Trailing spaces take room that a centred line should not count.
void trim_trailing_spaces(const char* text, TextLine* line) {
    while (line->length > 0 && text[line->start + line->length - 1] == ' ') {
        --line->length;
        line->width -= TEXT_GLYPH_WIDTH;
    }
}

// Sets the pixel when it lies inside the clip rectangle.
struct Clip {
    int32_t left, top, right, bottom;  // right and bottom exclusive
    uint16_t* pixels;
    int32_t stride;  // pixels per row
    void put(int32_t x, int32_t y, uint16_t colour) const {
        if (x >= left && x < right && y >= top && y < bottom) pixels[y * stride + x] = colour;
    }
};

Clip clip_of(const BlitRect& box) {
    BlitRect clipped = box;
    clip_rect(&clipped);
    int32_t width = clipped.width > 0 ? clipped.width : 0;
    int32_t height = clipped.height > 0 ? clipped.height : 0;
    return Clip{clipped.x, clipped.y, clipped.x + width, clipped.y + height, box.pixels, box.pitch / 2};
}

// Draws one line's glyphs at (x, y); with outline, the ring around them instead.
void draw_line(const Clip& clip, const char* text, const TextLine& line, int32_t x, int32_t y, uint16_t colour,
               bool outline) {
    int32_t at = line.start;
    int32_t end = line.start + line.length;
    while (at < end) {
        const uint16_t* rows = glyph_rows(text_next_code_point(text, &at));
        for (int32_t row = 0; row < TEXT_LINE_HEIGHT; ++row) {
            for (int32_t column = 0; column < TEXT_GLYPH_WIDTH; ++column) {
                if (!(rows[row] & (0x8000 >> column))) continue;
                if (!outline) {
                    clip.put(x + column, y + row, colour);
                    continue;
                }
                for (int32_t dy = -TEXT_OUTLINE; dy <= TEXT_OUTLINE; ++dy)
                    for (int32_t dx = -TEXT_OUTLINE; dx <= TEXT_OUTLINE; ++dx)
                        clip.put(x + column + dx, y + row + dy, colour);
            }
        }
        x += TEXT_GLYPH_WIDTH;
    }
}

// Whole lines that a box of this height holds.
int32_t lines_in_height(int32_t height) {
    int32_t lines = (height - 2 * TEXT_OUTLINE) / TEXT_LINE_HEIGHT;
    return lines > 0 ? lines : 0;
}

}  // namespace

uint32_t text_next_code_point(const char* text, int32_t* at, bool* damaged) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text) + *at;
    if (damaged) *damaged = false;
    if (bytes[0] == 0) return 0;
    if (bytes[0] < 0x80) {
        ++*at;
        return bytes[0];
    }
    int32_t continuation = 0;
    uint32_t value = 0, smallest = 0;
    bool well_formed = sequence_shape(bytes[0], &continuation, &value, &smallest);
    for (int32_t i = 1; well_formed && i <= continuation; ++i) {
        well_formed = (bytes[i] & 0xC0) == 0x80;
        value = value << 6 | (bytes[i] & 0x3F);
    }
    well_formed = well_formed && value >= smallest && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    if (!well_formed) {
        if (damaged) *damaged = true;
        ++*at;
        return REPLACEMENT;
    }
    *at += continuation + 1;
    return value;
}

int text_layout(const char* text, int32_t width, int32_t max_lines, TextLayout* layout) {
    layout->line_count = 0;
    layout->widest = 0;
    if (max_lines > TEXT_MAX_LINES) max_lines = TEXT_MAX_LINES;
    int32_t at = 0;
    while (text[at] != 0) {
        if (layout->line_count >= max_lines) return 0;
        TextLine line;
        int32_t next = scan_line(text, at, width, &line);
        if (next < 0) return 0;
        trim_trailing_spaces(text, &line);
        layout->lines[layout->line_count++] = line;
        if (line.width > layout->widest) layout->widest = line.width;
        at = next;
    }
    return 1;
}

void text_draw_layout(const BlitRect& box, const char* text, const TextLayout& layout, const TextStyle& style) {
    Clip clip = clip_of(box);
    if (box.pixels == frame_buffer) frame_changed(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    int32_t room = text_room_width(box.width);
    int32_t lines = layout.line_count < lines_in_height(box.height) ? layout.line_count : lines_in_height(box.height);
    // All outlines first, so that no outline covers a neighbour's glyph.
    for (int pass = 0; pass < 2; ++pass) {
        bool outline = pass == 0;
        for (int32_t i = 0; i < lines; ++i) {
            const TextLine& line = layout.lines[i];
            int32_t x = box.x + TEXT_OUTLINE;
            if (style.align == TextAlign::CENTRE && line.width < room) x += (room - line.width) / 2;
            int32_t y = box.y + TEXT_OUTLINE + i * TEXT_LINE_HEIGHT;
            draw_line(clip, text, line, x, y, outline ? style.outline : style.colour, outline);
        }
    }
}

int32_t text_draw(const BlitRect& box, const char* text, const TextStyle& style) {
    TextLayout layout;
    text_layout(text, text_room_width(box.width), lines_in_height(box.height), &layout);
    text_draw_layout(box, text, layout, style);
    return layout.line_count;
}
