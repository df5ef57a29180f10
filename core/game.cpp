// The host's face of the game: the settings at start, the choice between
// the archive and the loose files, and the state summary.
#include "core/game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/archive.h"
#include "core/captions.h"
#include "core/inventory.h"
#include "core/loop.h"
#include "core/mixer.h"
#include "core/music.h"
#include "core/notices.h"
#include "core/save_slots.h"
#include "core/screens.h"
#include "core/script.h"
#include "core/slot_page.h"
#include "core/text.h"

void game_offer_save_slots() { save_slots_offer(1); }

int game_prepare(int32_t language) {
    current_language = language;
    return config_load();
}

namespace {

bool loose_file_exists(const char* path) {
    HostFile* file = host_file_open(path);
    if (file) host_file_close(file);
    return file != nullptr;
}

// The loose-file layout in either language's folder.
bool loose_layout_present() { return loose_file_exists("GAME.SEQ") || loose_file_exists("EN\\GAME.SEQ"); }

}  // namespace

GameEnd game_run() {
    // A development folder of loose files plays without a disc prompt; an
    // archive anywhere the game looks for it comes first.
    const bool archive_there = archive_found(1);
    if (!archive_there && loose_layout_present()) {
        game_play();
        return GameEnd::PLAYER_QUIT;
    }
    if (!archive_open(1))
        return archive_damage() != ArchiveDamage::NONE ? GameEnd::DATA_DAMAGED : GameEnd::DATA_MISSING;
    game_play();
    return GameEnd::PLAYER_QUIT;
}

const char* game_archive_path() { return archive_path(); }

int game_music_waiting() { return sound_waiting(CHANNEL_MUSIC); }

int32_t game_damaged_text(const char* shown_path, char* out, int32_t size) {
    if (size <= 0) return 0;
    constexpr GameText DAMAGED = {"Данные игры повреждены или неполны, играть с ними нельзя: ",
                                  "The game's data is damaged or incomplete and cannot be played: "};
    int written = std::snprintf(out, size_t(size), "%s%s", in_language(DAMAGED, current_language),
                                shown_path ? shown_path : "");
    return written < 0 ? 0 : std::min(written, size - 1);
}

// ---------------------------------------------------------------------------
// The state summary.

namespace {

// Appends to a caller's buffer; once something does not fit, nothing more is written.
struct JsonText {
    char* out;
    int32_t size;
    int32_t length = 0;
    bool fits = true;
    bool first_member = true;

    void raw(const char* text) {
        for (const char* c = text; *c && fits; ++c) put(*c);
    }
    void put(char c) {
        if (length + 1 >= size) {
            fits = false;
            return;
        }
        out[length++] = c;
        out[length] = 0;
    }
    void number(int64_t value) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
        raw(digits);
    }
    void truth(bool value) { raw(value ? "true" : "false"); }
    // At most max bytes up to a NUL; bytes from 0x7F on are escaped one by
    // one, since a damaged name need not be UTF-8.
    void string(const char* text, size_t max) {
        put('"');
        for (size_t i = 0; i < max && text[i]; ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '"' || c == '\\') {
                put('\\');
                put(char(c));
            } else if (c < 0x20 || c >= 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                raw(escaped);
            } else {
                put(char(c));
            }
        }
        put('"');
    }
    // UTF-8 text as it reads: its characters as they are, the quote, the
    // backslash, line breaks and control characters escaped, a damaged byte
    // as U+FFFD.
    void text(const char* value) {
        put('"');
        int32_t at = 0;
        for (;;) {
            int32_t start = at;
            bool damaged = false;
            uint32_t code = text_next_code_point(value, &at, &damaged);
            if (code == 0) break;
            if (code == '"' || code == '\\' || code == '\n') {
                put('\\');
                put(code == '\n' ? 'n' : char(code));
            } else if (code < 0x20 || damaged) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", damaged ? 0xFFFDu : unsigned(code));
                raw(escaped);
            } else {
                for (int32_t i = start; i < at; ++i) put(value[i]);
            }
        }
        put('"');
    }
    void member(const char* name) {
        raw(first_member ? "  \"" : ",\n  \"");
        first_member = false;
        raw(name);
        raw("\": ");
    }
};

// The save slots: [] where the host does not offer them. The files alone
// are looked at: the summary at the end of a run comes after the data was
// closed.
void slots_json(JsonText& json) {
    json.put('[');
    if (!save_slots_offered()) {
        json.put(']');
        return;
    }
    static SlotView slots[SAVE_SLOTS];
    slots_read(slots, SlotCheck::FILES);
    static constexpr const char* STATES[] = {"empty", "used", "damaged"};
    for (int32_t k = 0; k < SAVE_SLOTS; ++k) {
        const SlotView& slot = slots[k];
        char text[160];
        char time[24] = "";
        if (slot.has_time)
            std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d", int(slot.time.year), int(slot.time.month),
                          int(slot.time.day), int(slot.time.hour), int(slot.time.minute));
        std::snprintf(text, sizeof text,
                      "%s{\"slot\": %d, \"file\": \"%s\", \"state\": \"%s\", \"scene\": %d, \"time\": \"%s\", "
                      "\"picture\": %s}",
                      k ? ",\n    " : "\n    ", int(k), slot_file_name(k), STATES[int32_t(slot.state)],
                      int(slot.state == SlotState::USED ? slot.scene_number : -1), time,
                      slot.has_picture ? "true" : "false");
        json.raw(text);
    }
    json.raw("\n  ]");
}

void items_json(JsonText& json) {
    json.put('[');
    for (int32_t i = 0; i < inventory.item_count; ++i) {
        if (i) json.raw(", ");
        json.number(inventory.slots[i].item);
    }
    json.put(']');
}

}  // namespace

int32_t game_state_json(char* out, int32_t size, const char* host_members) {
    if (!out || size <= 0) return -1;
    out[0] = 0;
    JsonText json{out, size};
    json.raw("{\n");
    json.member("frames");
    json.number(loop_state.frames_presented);
    json.member("tick");
    json.number(tick_count);
    json.member("language");
    json.number(current_language);
    json.member("pointer");
    json.put('[');
    json.number(input_state.pointer_x);
    json.raw(", ");
    json.number(input_state.pointer_y);
    json.put(']');
    json.member("screen_state");
    json.number(screens.state);
    json.member("scene");
    json.number(scene.scene_number);
    json.member("items");
    items_json(json);
    json.member("selected_item");
    json.number(inventory.selected_item);
    json.member("first_shown");
    json.number(inventory.first_shown);
    json.member("music");
    json.string(music.name, sizeof music.name);
    json.member("script_running");
    json.truth(script.running_record != nullptr);
    // Shutdown closes the scene video: the summary tells what the last frame showed.
    json.member("video_open");
    json.truth(loop_state.video_open_at_present != 0);
    json.member("video_frames_shown");
    json.number(loop_state.video_frames_presented);
    json.member("quit");
    json.truth(quit_requested != 0);
    json.member("music_volume");
    json.number(game_config.music_volume);
    json.member("effects_volume");
    json.number(game_config.effects_volume);
    json.member("record_count");
    json.number(scene.record_count);
    json.member("hotspot_count");
    json.number(scene.hotspot_count);
    json.member("caption");
    json.text(caption_shown());
    json.member("notice");
    json.text(notice_shown());
    json.member("slot_page");
    json.string(slot_page_shown(), 8);
    json.member("slots");
    slots_json(json);
    if (host_members && *host_members) {
        json.raw(",\n  ");
        json.raw(host_members);
    }
    json.raw("\n}\n");
    if (!json.fits) {
        out[0] = 0;
        return -1;
    }
    return json.length;
}
