// Fuzz target: a caption resource read as a loose file CAP/X.TXT, laid out
// as the view shows it and at a width and drawn into a box both taken from
// the input's first bytes. Every line lies inside the text on whole
// characters and fits its width; nothing is drawn outside the box.

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/captions.h"
#include "core/host.h"
#include "core/text.h"
#include "fuzz/support/fuzz_files.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr int32_t SURFACE_WIDTH = 96, SURFACE_HEIGHT = 64;
constexpr uint16_t BACKGROUND = 0x1234;
constexpr size_t BOX_BYTES = 12;

void check_layout(const char* text, int32_t width, int32_t max_lines) {
    TextLayout layout;
    text_layout(text, width, max_lines, &layout);
    int32_t length = int32_t(std::strlen(text));
    check(layout.line_count >= 0 && layout.line_count <= max_lines && layout.line_count <= TEXT_MAX_LINES);
    for (int32_t i = 0; i < layout.line_count; ++i) {
        const TextLine& line = layout.lines[i];
        check(line.start >= 0 && line.length >= 0 && line.start + line.length <= length);
        check(line.width >= 0 && line.width <= width && line.width <= layout.widest);
        // The line ends on a character boundary: decoding it lands on its end.
        int32_t at = line.start;
        while (at < line.start + line.length) text_next_code_point(text, &at);
        check(at == line.start + line.length);
    }
}

void check_drawing(const char* text, InputNumbers& numbers) {
    static std::vector<uint16_t> surface(SURFACE_WIDTH * SURFACE_HEIGHT);
    std::fill(surface.begin(), surface.end(), BACKGROUND);
    int32_t x = int32_t(numbers.next(160)) - 40, y = int32_t(numbers.next(120)) - 30;
    int32_t width = int32_t(numbers.next(200)), height = int32_t(numbers.next(120));
    BlitRect box{x, y, width, height, SURFACE_WIDTH * 2, SURFACE_HEIGHT, surface.data()};
    TextStyle style{TEXT_WHITE, TEXT_BLACK, numbers.next(2) ? TextAlign::CENTRE : TextAlign::LEFT};
    text_draw(box, text, style);
    for (int32_t py = 0; py < SURFACE_HEIGHT; ++py)
        for (int32_t px = 0; px < SURFACE_WIDTH; ++px) {
            bool inside = px >= x && px < x + width && py >= y && py < y + height;
            if (!inside) check(surface[size_t(py * SURFACE_WIDTH + px)] == BACKGROUND);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < BOX_BYTES || size > 4 * CAPTION_TEXT_BYTES) return 0;
    InputNumbers numbers{data, BOX_BYTES};
    fuzz_serve_file("CAP\\X.TXT", data + BOX_BYTES, size - BOX_BYTES);
    current_language = 0;
    static char text[CAPTION_TEXT_BYTES];
    int loaded = caption_load("X", text);
    check(std::strlen(text) < size_t(CAPTION_TEXT_BYTES));
    check(loaded == (text[0] != 0));
    check_layout(text, CAPTION_TEXT_WIDTH, CAPTION_LINES);
    check_layout(text, int32_t(numbers.next(100)), int32_t(numbers.next(40)));
    check_drawing(text, numbers);
    return 0;
}
