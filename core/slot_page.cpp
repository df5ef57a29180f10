// The page of save slots.
#include "core/slot_page.h"

#include <cstdio>

#include "core/hit_test.h"
#include "core/host.h"
#include "core/image.h"
#include "core/notices.h"
#include "core/save_slots.h"
#include "core/screens.h"
#include "core/text.h"

namespace {

// Reads current_language at each call, so the page's texts are in the language set when they are
// drawn.
const char* say(const GameText& text) { return in_language(text, current_language); }

constexpr GameText SAVE_TITLE = {"Сохранить игру", "Save the game"};
constexpr GameText LOAD_TITLE = {"Загрузить игру", "Load a game"};
constexpr GameText BACK = {"Назад", "Back"};
constexpr GameText YES = {"Да", "Yes"};
constexpr GameText NO = {"Нет", "No"};
// SAVE_OVER and SCENE are used as snprintf formats: both languages must keep the same conversion,
// %s for the label from slot_label and %d for a scene number.
constexpr GameText SAVE_OVER = {"Записать поверх игры %s?", "Save over game %s?"};
constexpr GameText SCENE = {"Сцена %d", "Scene %d"};
constexpr GameText EMPTY = {"Пусто", "Empty"};
constexpr GameText DAMAGED = {"Испорчена", "Damaged"};

constexpr uint16_t PAGE_COLOUR = 0x18C3, CELL_COLOUR = 0x2124, NO_PICTURE_COLOUR = 0x39E7;
constexpr uint16_t BORDER_COLOUR = 0x632C, HIGHLIGHT_COLOUR = 0xFFE0, GREYED_COLOUR = 0x8410;
constexpr TextStyle GREYED = {GREYED_COLOUR, TEXT_BLACK, TextAlign::LEFT};

// The title, or the question of an overwrite, with the buttons beside it
// in a bar at the top: a caption at the bottom of the view covers no button.
constexpr int32_t COLUMNS = 3;
constexpr int32_t TOP_BAR_HEIGHT = 26;
constexpr int32_t CELL_WIDTH = VIEW_WIDTH / COLUMNS, CELL_HEIGHT = 92;
constexpr int32_t CELL_INSET = 3;
constexpr int32_t BUTTON_WIDTH = 100, BUTTON_HEIGHT = 22, BUTTON_GAP = 8;
constexpr int32_t RIGHT_BUTTON_X = VIEW_X + VIEW_WIDTH - BUTTON_GAP - BUTTON_WIDTH;
// The division rounds down: nine slots make three rows, 26 + 92 * 3 = 302 rows of pixels, but a
// tenth slot would start a fourth row that this check does not count.
static_assert(TOP_BAR_HEIGHT + CELL_HEIGHT * (SAVE_SLOTS / COLUMNS) <= VIEW_HEIGHT, "the page fits the view");

struct SlotPageState {
    int32_t open;
    SlotPageMode mode;
    int32_t asking;   // the slot whose overwrite is asked, -1: none
    int32_t hovered;  // the cell drawn highlighted, -1: none
    SlotView slots[SAVE_SLOTS];
};
// Static storage starts as zeros, and 0 is a valid slot in asking and hovered; slot_page_open sets
// both to -1 before anything is drawn.
SlotPageState page;

// Room for one 16-bit pixel per pixel of the view, the whole area slot_page_open keeps.
uint16_t under_area[VIEW_WIDTH * VIEW_HEIGHT];
FrameUnder under{BlitRect{}, under_area, VIEW_WIDTH * VIEW_HEIGHT};

bool inside(const FrameArea& place) { return point_in_rect(place.x, place.y, place.width, place.height) != 0; }

BlitRect box_of(const FrameArea& place) { return frame_box(place.x, place.y, place.width, place.height); }

// Four strips one pixel thick, all within place, so drawing again in another colour covers exactly
// the same pixels.
void frame_of(const FrameArea& place, uint16_t colour) {
    fill_rect(frame_box(place.x, place.y, place.width, 1), colour);
    fill_rect(frame_box(place.x, place.y + place.height - 1, place.width, 1), colour);
    fill_rect(frame_box(place.x, place.y, 1, place.height), colour);
    fill_rect(frame_box(place.x + place.width - 1, place.y, 1, place.height), colour);
}

// The label's box is 18 pixels high (16 + 2 * 1), so an offset of 2 centres it in a button of 22.
void draw_button(const FrameArea& place, const GameText& label) {
    fill_rect(box_of(place), CELL_COLOUR);
    frame_of(place, BORDER_COLOUR);
    text_draw(frame_box(place.x, place.y + 2, place.width, text_box_height(1)), say(label), TEXT_CENTRED);
}

// Slot 3 reads "3" and the quick slot "F5", in its cell and in the overwrite question alike.
void slot_label(int32_t k, char* out, size_t size) {
    if (k == QUICK_SLOT) std::snprintf(out, size, "F5");
    else std::snprintf(out, size, "%d", int(k));
}

// Also decides what can be picked: cell_at_pointer passes over greyed cells, so they neither light
// up nor take a click.
bool greyed(int32_t k) { return page.mode == SlotPageMode::LOAD && page.slots[k].state == SlotState::EMPTY; }

FrameArea cell_box(int32_t k) {
    const FrameArea cell = slot_page_cell(k);
    return FrameArea{cell.x + CELL_INSET, cell.y + CELL_INSET, cell.width - 2 * CELL_INSET,
                     cell.height - 2 * CELL_INSET};
}

// Enough to move the highlight, since the frame covers none of the cell's picture or text.
void draw_cell_frame(int32_t k) { frame_of(cell_box(k), k == page.hovered ? HIGHLIGHT_COLOUR : BORDER_COLOUR); }

void draw_picture(SlotView& slot, int32_t x, int32_t y) {
    BlitRect target = frame_box(x, y, VIEW_PICTURE_WIDTH, VIEW_PICTURE_HEIGHT);
    if (!slot.has_picture) {
        fill_rect(target, NO_PICTURE_COLOUR);
        return;
    }
    // The pitch is in bytes, two for each 16-bit pixel.
    BlitRect picture{0, 0, VIEW_PICTURE_WIDTH, VIEW_PICTURE_HEIGHT, VIEW_PICTURE_WIDTH * 2, VIEW_PICTURE_HEIGHT,
                     slot.picture};
    blit(&target, &picture, 0);
}

// 5 March 2024, 9:07 gives "05.03.2024 09:07" in Russian and "2024-03-05 09:07" otherwise.
void date_text(const HostTime& time, char* out, size_t size) {
    if (current_language == 0)
        std::snprintf(out, size, "%02d.%02d.%04d %02d:%02d", int(time.day), int(time.month), int(time.year),
                      int(time.hour), int(time.minute));
    else
        std::snprintf(out, size, "%04d-%02d-%02d %02d:%02d", int(time.year), int(time.month), int(time.day),
                      int(time.hour), int(time.minute));
}

// A slot: its picture, its label and scene beside it, its date below.
void draw_cell(int32_t k) {
    SlotView& slot = page.slots[k];
    const FrameArea box = cell_box(k);
    fill_rect(box_of(box), CELL_COLOUR);
    draw_cell_frame(k);
    const TextStyle& style = greyed(k) ? GREYED : TEXT_PLAIN;
    const int32_t picture_x = box.x + 5, picture_y = box.y + 5;
    const int32_t text_x = picture_x + VIEW_PICTURE_WIDTH + 6, text_width = box.x + box.width - 2 - text_x;
    draw_picture(slot, picture_x, picture_y);
    char line[48];
    slot_label(k, line, sizeof line);
    text_draw(frame_box(text_x, picture_y, text_width, text_box_height(1)), line, style);
    if (slot.state == SlotState::USED) std::snprintf(line, sizeof line, say(SCENE), int(slot.scene_number));
    else std::snprintf(line, sizeof line, "%s", say(slot.state == SlotState::EMPTY ? EMPTY : DAMAGED));
    text_draw(frame_box(text_x, picture_y + TEXT_LINE_HEIGHT, text_width, text_box_height(1)), line, style);
    // An empty or damaged slot, or a used one without a stored time, ends here with no date line.
    if (slot.state != SlotState::USED || !slot.has_time) return;
    date_text(slot.time, line, sizeof line);
    text_draw(frame_box(picture_x, picture_y + VIEW_PICTURE_HEIGHT + 4, box.width - 10, text_box_height(1)), line,
              style);
}

// The title and Back, or the question of an overwrite with its two answers.
void draw_bar() {
    // Clears the whole bar first, because the title and question differ in length and Yes has no
    // button under it when Back returns.
    fill_rect(frame_box(VIEW_X, VIEW_Y, VIEW_WIDTH, TOP_BAR_HEIGHT), PAGE_COLOUR);
    const BlitRect title = frame_box(VIEW_X + BUTTON_GAP, VIEW_Y + 4, 330, text_box_height(1));
    if (page.asking < 0) {
        text_draw(title, say(page.mode == SlotPageMode::SAVE ? SAVE_TITLE : LOAD_TITLE), TEXT_PLAIN);
        draw_button(slot_page_back_button(), BACK);
        return;
    }
    // Cyrillic letters take two bytes in UTF-8: the Russian question for "F5" is 24 characters but
    // 42 bytes and the terminator. Its 24 * 8 = 192 pixels fit the one line of the title box.
    char label[16], question[96];
    slot_label(page.asking, label, sizeof label);
    std::snprintf(question, sizeof question, say(SAVE_OVER), label);
    text_draw(title, question, TEXT_PLAIN);
    draw_button(slot_page_yes_button(), YES);
    draw_button(slot_page_no_button(), NO);
}

void draw_page() {
    fill_rect(frame_box(VIEW_X, VIEW_Y, VIEW_WIDTH, VIEW_HEIGHT), PAGE_COLOUR);
    for (int32_t k = 0; k < SAVE_SLOTS; ++k) draw_cell(k);
    draw_bar();
}

// Tests the inset boxes, so the 6-pixel gap between neighbouring cells belongs to no slot.
int32_t cell_at_pointer() {
    for (int32_t k = 0; k < SAVE_SLOTS; ++k)
        if (inside(cell_box(k)) && !greyed(k)) return k;
    return -1;
}

// Redraws just the two frames that change. While a question is asked no cell counts as hovered,
// which takes the highlight away.
void follow_pointer() {
    const int32_t hovered = page.asking < 0 ? cell_at_pointer() : -1;
    if (hovered == page.hovered) return;
    const int32_t before = page.hovered;
    page.hovered = hovered;
    if (before >= 0) draw_cell_frame(before);
    if (hovered >= 0) draw_cell_frame(hovered);
}

// Off the page: the view as it was under it comes back (the options panel).
void close_page(ScreenState next) {
    frame_under_put_back(under);
    page.open = 0;
    clear_input();
    enter_screen(next);
}

void save_into(int32_t k) {
    slot_save(k);
    close_page(SCREEN_GAME);
}

// asking must be set first: follow_pointer and draw_bar both read it. A slot number puts the
// question, -1 withdraws it and lets the cell under the pointer light up again.
void ask(int32_t asking) {
    page.asking = asking;
    follow_pointer();
    draw_bar();
}

// In load mode an empty slot does not get here, but a damaged one does and is left to slot_load to
// accept or refuse.
void choose(int32_t k) {
    const SlotView& slot = page.slots[k];
    if (page.mode == SlotPageMode::SAVE) {
        if (slot.state == SlotState::EMPTY) save_into(k);
        else ask(k);
        return;
    }
    if (slot_load(k)) {
        close_page(SCREEN_GAME);
        return;
    }
    // The file changed since the page read it: the page shows it as it is now.
    slots_read(page.slots, SlotCheck::AGAINST_DATA);
    // The highlighted slot may have become empty and greyed; the next frame's follow_pointer finds
    // the hovered cell anew.
    page.hovered = -1;
    draw_page();
}

// A click outside both buttons leaves the question standing.
void answer() {
    if (inside(slot_page_yes_button())) save_into(page.asking);
    else if (inside(slot_page_no_button())) ask(-1);
}

}  // namespace

// Slots run left to right, then down: slot 5 is column 2, row 1, so its y is VIEW_Y + 26 + 92.
FrameArea slot_page_cell(int32_t k) {
    return FrameArea{VIEW_X + (k % COLUMNS) * CELL_WIDTH, VIEW_Y + TOP_BAR_HEIGHT + (k / COLUMNS) * CELL_HEIGHT,
                     CELL_WIDTH, CELL_HEIGHT};
}

FrameArea slot_page_back_button() { return FrameArea{RIGHT_BUTTON_X, VIEW_Y + 2, BUTTON_WIDTH, BUTTON_HEIGHT}; }
// No and Back can share a place because the bar shows one of them at a time, and slot_page_frame
// passes clicks to answer() while a question is asked.
FrameArea slot_page_no_button() { return slot_page_back_button(); }
FrameArea slot_page_yes_button() {
    return FrameArea{RIGHT_BUTTON_X - BUTTON_GAP - BUTTON_WIDTH, VIEW_Y + 2, BUTTON_WIDTH, BUTTON_HEIGHT};
}

void slot_page_open(SlotPageMode mode) {
    page.open = 1;
    page.mode = mode;
    page.asking = -1;
    page.hovered = -1;
    slots_read(page.slots, SlotCheck::AGAINST_DATA);
    // The view has to be kept before draw_page paints over it, or close_page would put the page
    // itself back.
    frame_under_keep(under, VIEW_X, VIEW_Y, VIEW_WIDTH, VIEW_HEIGHT);
    draw_page();
    clear_input();
    enter_screen(SCREEN_SLOTS);
}

// The right button steps back one level: it withdraws a question first, and closes the page when
// none is asked.
void slot_page_frame() {
    if (input_state.clicked & INPUT_RIGHT) {
        if (page.asking >= 0) ask(-1);
        else close_page(SCREEN_OPTIONS);
        return;
    }
    follow_pointer();
    if (!(input_state.clicked & INPUT_LEFT)) return;
    if (page.asking >= 0) {
        answer();
        return;
    }
    if (inside(slot_page_back_button())) {
        close_page(SCREEN_OPTIONS);
        return;
    }
    const int32_t k = cell_at_pointer();
    if (k >= 0) choose(k);
}

const char* slot_page_shown() {
    if (!page.open) return "";
    return page.mode == SlotPageMode::SAVE ? "save" : "load";
}

// Unlike close_page, this leaves the frame and the screen state alone and forgets the kept
// rectangle. The mode and slots may stay, as slot_page_open sets them again.
void slot_page_reset() {
    page.open = 0;
    page.asking = -1;
    page.hovered = -1;
    under.kept = BlitRect{};
}
