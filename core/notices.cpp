// Notices at the top of the view.
#include "core/notices.h"

#include <cstdio>
#include <cstring>

#include "core/frame_clock.h"
#include "core/image.h"
#include "core/text.h"

namespace {

// Indexed by Notice. A failed write says its reason after a colon.
constexpr GameText notice_texts[] = {
    {"Игра сохранена.", "Game saved."},
    {"Игра загружена.", "Game loaded."},
    {"Сохранённой игры пока нет.", "There is no saved game yet."},
    {"Не удалось сохранить игру", "The game could not be saved"},
    {"Сохранённая игра повреждена и не загружена.", "The saved game is damaged and was not loaded."},
    {"Не удалось сохранить настройки", "The settings could not be saved"},
    {"Не удалось прочитать часть данных игры; игра продолжается без неё.",
     "Part of the game's data could not be read; the game goes on without it."},
};

// Indexed by UserFileFailure; nothing is said when no reason is known.
constexpr GameText reason_texts[] = {
    {"", ""},
    {"нет папки для файлов игры", "there is no folder for the game's files"},
    {"не осталось места", "there is no room left to keep it"},
    {"диск защищён от записи", "the disk is read-only"},
    {"нет прав на запись", "writing there is not allowed"},
};

// The texts of these two notices end without a full stop, so notice_text can add either the reason
// or just the stop.
bool is_write_failure(Notice notice) { return notice == Notice::SAVE_FAILED || notice == Notice::SETTINGS_FAILED; }

constexpr int32_t NOTICE_TEXT_BYTES = 256;
constexpr int32_t NOTICE_LINES = 2;  // each notice's
constexpr int32_t NOTICE_TOP = VIEW_Y + 6;
constexpr int32_t NOTICE_PADDING = 6;  // around the text in its dark box
constexpr int32_t NOTICE_MAX_WIDTH = VIEW_WIDTH - 16;
constexpr int32_t NOTICE_TEXT_WIDTH = text_room_width(NOTICE_MAX_WIDTH - 2 * NOTICE_PADDING);
// Room for NOTICES_AT_ONCE notices that each fill NOTICE_LINES lines. under_area is sized from it,
// so a change to either constant resizes that buffer too.
constexpr int32_t NOTICE_MAX_HEIGHT = text_box_height(NOTICES_AT_ONCE * NOTICE_LINES) + 2 * NOTICE_PADDING;

struct ShownNotice {
    Notice notice;
    int32_t reason;
    int32_t ticks_left;
    // Composed once in notice_show, so a later change of language leaves a notice already on
    // screen as it was.
    char text[NOTICE_TEXT_BYTES];
};

struct NoticeState {
    ShownNotice shown[NOTICES_AT_ONCE];  // oldest first
    int32_t count;
    FrameUnder under;
};

uint16_t under_area[NOTICE_MAX_WIDTH * NOTICE_MAX_HEIGHT];
NoticeState notices{{}, 0, {BlitRect{}, under_area, NOTICE_MAX_WIDTH * NOTICE_MAX_HEIGHT}};

// Closes the gap by moving later notices down, which keeps them oldest first. The index must be
// below count.
void forget(int32_t index) {
    for (int32_t i = index; i + 1 < notices.count; ++i) notices.shown[i] = notices.shown[i + 1];
    --notices.count;
}

void count_down() {
    const int32_t ticks = frame_elapsed_ticks();
    // Runs from the end because forget moves later entries down: when index 1 of three goes, the
    // entry that lands there has already been counted down. Going upwards would skip it for this
    // call.
    for (int32_t i = notices.count - 1; i >= 0; --i) {
        notices.shown[i].ticks_left -= ticks;
        if (notices.shown[i].ticks_left <= 0) forget(i);
    }
}

// The lines of every notice shown, oldest first.
struct NoticeLayouts {
    TextLayout layouts[NOTICES_AT_ONCE];
    int32_t widest;
    int32_t lines;
};

NoticeLayouts lay_out() {
    NoticeLayouts all{};
    for (int32_t i = 0; i < notices.count; ++i) {
        TextLayout& layout = all.layouts[i];
        text_layout(notices.shown[i].text, NOTICE_TEXT_WIDTH, NOTICE_LINES, &layout);
        if (layout.widest > all.widest) all.widest = layout.widest;
        all.lines += layout.line_count;
    }
    return all;
}

}  // namespace

int32_t notice_text(Notice notice, int32_t reason, int32_t language, char* out, int32_t size) {
    if (size <= 0) return 0;
    const char* text = in_language(notice_texts[int32_t(notice)], language);
    // Guards the index into reason_texts. Any reason outside the range gives the plain sentence
    // with a full stop.
    const bool reasons_known = reason > USER_FILE_FAILED && reason <= USER_FILE_NOT_ALLOWED;
    int written;
    if (!is_write_failure(notice)) {
        written = std::snprintf(out, size_t(size), "%s", text);
    } else if (reasons_known) {
        written = std::snprintf(out, size_t(size), "%s: %s.", text, in_language(reason_texts[reason], language));
    } else {
        written = std::snprintf(out, size_t(size), "%s.", text);
    }
    // snprintf returns the length the whole text needs, even when it cuts it. With size 256 and a
    // text of 300 bytes, the result here is 255, the bytes kept before the terminator.
    if (written < 0) return 0;
    return written < size ? written : size - 1;
}

void notice_show(Notice notice, int32_t reason) {
    // Other notices ignore the reason, so one fixed value lets the search below recognise a repeat
    // whatever the caller passed.
    if (!is_write_failure(notice)) reason = USER_FILE_FAILED;
    // A repeated notice moves to the newest place with its full time again. Since each addition
    // first removes its equal, at most one entry can match, and the shift inside forget hides no
    // second one.
    for (int32_t i = 0; i < notices.count; ++i)
        if (notices.shown[i].notice == notice && notices.shown[i].reason == reason) forget(i);
    // The oldest gives way when the list is full, which keeps the index count++ below inside the
    // array.
    if (notices.count == NOTICES_AT_ONCE) forget(0);
    ShownNotice& shown = notices.shown[notices.count++];
    shown.notice = notice;
    shown.reason = reason;
    shown.ticks_left = NOTICE_TICKS;
    notice_text(notice, reason, current_language, shown.text, NOTICE_TEXT_BYTES);
}

void notices_draw() {
    count_down();
    if (notices.count == 0) return;
    const NoticeLayouts all = lay_out();
    const int32_t width = all.widest + 2 * TEXT_OUTLINE + 2 * NOTICE_PADDING;
    const int32_t height = text_box_height(all.lines) + 2 * NOTICE_PADDING;
    const int32_t x = VIEW_X + (VIEW_WIDTH - width) / 2;
    // The pixels must be kept before darken_rect changes them, or notices_restore would put back
    // the darkened box. When they cannot be kept, nothing is drawn.
    if (!frame_under_keep(notices.under, x, NOTICE_TOP, width, height)) return;
    darken_rect(frame_box(x, NOTICE_TOP, width, height));
    int32_t y = NOTICE_TOP + NOTICE_PADDING;
    for (int32_t i = 0; i < notices.count; ++i) {
        const TextLayout& layout = all.layouts[i];
        const int32_t lines_height = text_box_height(layout.line_count);
        text_draw_layout(frame_box(x + NOTICE_PADDING, y, width - 2 * NOTICE_PADDING, lines_height),
                         notices.shown[i].text, layout, TEXT_CENTRED);
        // Steps by whole lines, not by lines_height, because the dark box was measured for all the
        // lines as one block.
        y += layout.line_count * TEXT_LINE_HEIGHT;
    }
}

void notices_restore() { frame_under_put_back(notices.under); }

// The newest notice's text. The pointer leads into the list, so its contents can change at the
// next notice_show or notices_draw.
const char* notice_shown() { return notices.count > 0 ? notices.shown[notices.count - 1].text : ""; }

void notices_reset() {
    notices.count = 0;
    // Only the rectangle is emptied; the buffer pointer and its capacity must stay for the next
    // notices_draw.
    notices.under.kept = BlitRect{};
}
