// Outlines of the hotspots while the player asks for them.
#include "core/hotspot_outlines.h"

#include <algorithm>

#include "core/hit_test.h"
#include "core/host.h"
#include "core/image.h"
#include "core/screens.h"
#include "core/script.h"

namespace {

uint16_t under_area[VIEW_WIDTH * VIEW_HEIGHT];
FrameUnder under{BlitRect{}, under_area, VIEW_WIDTH * VIEW_HEIGHT};

// The columns [left, right) of one row that a shape holds; empty when left >= right.
struct Span {
    int32_t left, right;
};

struct Shape {
    int32_t x, y, width, height;
    bool ellipse;
};

Shape shape_of(const Hotspot& h) {
    return Shape{h.left, h.top, int32_t(h.right) - h.left, int32_t(h.bottom) - h.top, h.shape == 1};
}

bool holds(const Shape& s, int64_t px, int64_t py) {
    return s.ellipse ? ellipse_holds(s.x, s.y, s.width, s.height, px, py) != 0
                     : rect_holds(s.x, s.y, s.width, s.height, px, py) != 0;
}

// Both shapes are convex: each row holds one run of columns around the
// middle, whose ends are found by halving.
Span row_span(const Shape& s, int32_t y) {
    const int32_t middle = s.x + s.width / 2;
    if (!holds(s, middle, y)) return Span{0, 0};
    int32_t outside = s.x - 1, inside = middle;
    while (inside - outside > 1) {
        int32_t probe = outside + (inside - outside) / 2;
        (holds(s, probe, y) ? inside : outside) = probe;
    }
    const int32_t left = inside;
    inside = middle;
    outside = s.x + s.width;
    while (outside - inside > 1) {
        int32_t probe = inside + (outside - inside) / 2;
        (holds(s, probe, y) ? inside : outside) = probe;
    }
    return Span{left, inside + 1};
}

Span overlap(Span a, Span b) { return Span{std::max(a.left, b.left), std::min(a.right, b.right)}; }

void fill_row(int32_t y, int32_t left, int32_t right, uint16_t colour) {
    if (y < VIEW_Y || y >= VIEW_Y + VIEW_HEIGHT) return;
    left = std::max(left, VIEW_X);
    right = std::min(right, VIEW_X + VIEW_WIDTH);
    for (int32_t x = left; x < right; ++x) frame_buffer[y * FRAME_WIDTH + x] = colour;
}

// The edge of a shape in one colour, the pixels beside it in the other: a
// row's edge is its run less the columns that the rows above and below
// also hold inside their ends.
void draw_edge(const Shape& s, bool halo) {
    Span above{0, 0}, here = row_span(s, s.y);
    for (int32_t y = s.y; y < s.y + s.height; ++y) {
        const Span below = y + 1 < s.y + s.height ? row_span(s, y + 1) : Span{0, 0};
        if (here.left < here.right) {
            Span inner = overlap(overlap(above, below), Span{here.left + 1, here.right - 1});
            if (inner.left >= inner.right) inner = Span{here.right, here.right};
            const Span edges[2] = {{here.left, inner.left}, {inner.right, here.right}};
            for (const Span& edge : edges) {
                if (edge.left >= edge.right) continue;
                if (!halo) {
                    fill_row(y, edge.left, edge.right, OUTLINE_COLOUR);
                    continue;
                }
                for (int32_t row = y - 1; row <= y + 1; ++row) fill_row(row, edge.left - 1, edge.right + 1, OUTLINE_HALO);
            }
        }
        above = here;
        here = below;
    }
}

bool outlined(const Hotspot& h) {
    return hotspot_script(&h) != nullptr && h.right > h.left && h.bottom > h.top;
}

}  // namespace

void hotspot_outlines_draw() {
    if (!(input_state.commands_held & COMMAND_HOTSPOTS) || screens.state != SCREEN_GAME) return;
    int32_t left = VIEW_X + VIEW_WIDTH, top = VIEW_Y + VIEW_HEIGHT, right = VIEW_X, bottom = VIEW_Y;
    for (int32_t i = 0; i < scene.hotspot_count; ++i) {
        const Hotspot& h = scene.hotspots[i];
        if (!outlined(h)) continue;
        left = std::min<int32_t>(left, h.left - 1);
        top = std::min<int32_t>(top, h.top - 1);
        right = std::max<int32_t>(right, h.right + 1);
        bottom = std::max<int32_t>(bottom, h.bottom + 1);
    }
    left = std::max(left, VIEW_X);
    top = std::max(top, VIEW_Y);
    right = std::min(right, VIEW_X + VIEW_WIDTH);
    bottom = std::min(bottom, VIEW_Y + VIEW_HEIGHT);
    if (left >= right || top >= bottom || !frame_under_keep(under, left, top, right - left, bottom - top)) return;
    frame_changed(left, top, right - left, bottom - top);
    for (bool halo : {true, false})
        for (int32_t i = 0; i < scene.hotspot_count; ++i)
            if (outlined(scene.hotspots[i])) draw_edge(shape_of(scene.hotspots[i]), halo);
}

void hotspot_outlines_restore() { frame_under_put_back(under); }

void hotspot_outlines_reset() { under.kept = BlitRect{}; }
