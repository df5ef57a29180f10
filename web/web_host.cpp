// The browser host: the frame buffer on a canvas that the page keeps at 4:3,
// mouse and keys through the HTML5 event interface, a 60 Hz clock on the
// page's time, sound through Web Audio at 22050 Hz, GAME.CFG and GAME.SAV in
// the browser's local storage, and messages on the page. Files and the
// stream handle are in web_files.cpp; the page's side is page.js.
//
// The game loop is the core's own: the host's waits give the browser its
// turn (asyncify), so the page stays responsive while game_run runs.
//
// For tests and authors the page's address may ask for a virtual clock
// (ticks-per-frame=K: K ticks from one frame to the next, as fast as the
// browser allows), scripted input (input=URL, the lines molvo-headless
// takes) and pauses after given frames (pause-at=N,M,...).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/host.h"
#include "hostkit/input_script.h"
#include "hostkit/virtual_clock.h"
#include "web/canvas_picture.h"
#include "web/web_host.h"

// clang-format off
EM_JS(int, page_language, (), { return MolvoPage.language(); });
EM_JS(int, page_option_number, (const char* name), { return MolvoPage.optionNumber(UTF8ToString(name)); });
// Texts come back in memory from malloc (the caller frees them), or null.
EM_JS(char*, page_option_text, (const char* name), {
    return MolvoPage.newText(MolvoPage.optionText(UTF8ToString(name)));
});
// The text at the address.
EM_ASYNC_JS(char*, page_fetch_text, (const char* url), {
    return MolvoPage.newText(await MolvoTiming.around(MolvoPage.fetchText(UTF8ToString(url))));
});
// Gives the browser its turn: at least milliseconds, 0 for a turn without delay.
EM_ASYNC_JS(void, page_yield, (int milliseconds), { await MolvoTiming.around(MolvoPage.yield(milliseconds)); });
// A rectangle of the 640x480 RGBA picture changed.
EM_JS(void, page_present, (const void* rgba, int x, int y, int width, int height), {
    MolvoPage.present(rgba, x, y, width, height);
});
EM_JS(void, page_canvas_rect, (double* rect), { MolvoPage.canvasRect(rect); });
EM_JS(void, page_toggle_fullscreen, (), { MolvoPage.toggleFullscreen(); });
// The bytes read (up to size), or -1 when there is no such file.
EM_JS(int, page_storage_read, (const char* name, void* buffer, int size), {
    return MolvoPage.storageRead(UTF8ToString(name), buffer, size);
});
EM_JS(int, page_storage_write, (const char* name, const void* buffer, int size), {
    return MolvoPage.storageWrite(UTF8ToString(name), buffer, size);
});
// Why the latest write failed, a UserFileFailure.
EM_JS(int, page_storage_failure, (), { return MolvoPage.storageFailure; });
// The local date and time into five int32 values: year, month, day, hour, minute.
EM_JS(void, page_local_time, (int32_t* out), {
    const now = new Date();
    HEAP32.set([now.getFullYear(), now.getMonth() + 1, now.getDate(), now.getHours(), now.getMinutes()], out >> 2);
});
EM_JS(int, page_audio_open, (int rate), { return MolvoAudio.open(rate); });
EM_JS(void, page_audio_close, (), { MolvoAudio.close(); });
// 1 while Web Audio is pulling the mixer.
EM_JS(int, page_audio_pulling, (), { return MolvoAudio.pulling(); });
// The samples mixed and not yet heard.
EM_JS(int, page_audio_latency, (), { return MolvoAudio.latency(); });
// The page notes the time a pause of the virtual clock began.
EM_JS(void, page_paused, (), { MolvoTiming.paused = [performance.now(), MolvoTiming.busy]; });
EM_JS(void, page_message, (const char* text), { MolvoPage.message(UTF8ToString(text)); });
EM_JS(void, page_missing_data, (int language), { MolvoPage.missingData(language); });
EM_JS(void, page_damaged_data, (int language), { MolvoPage.damagedData(language); });
// 1 once a read the game asked for could not be had from the server.
EM_JS(int, page_data_broken, (), { return MolvoFiles.broken ? 1 : 0; });
EM_JS(void, page_broken_data, (int language), { MolvoPage.brokenData(language); });
EM_JS(void, page_game_over, (int language), { MolvoPage.gameOver(language); });
// The background fetch of the archive: count (offset, size) pairs of bytes, likely first.
EM_JS(void, page_prefetch, (const double* ranges, int count), {
    MolvoFiles.prefetchArchive(Array.from(HEAPF64.subarray(ranges >> 3, (ranges >> 3) + 2 * count)));
});
// clang-format on

namespace {

// Events from the page wait here for the next host_poll, in order.
constexpr int EVENT_QUEUE_SIZE = 256;

struct WebHost {
    InputEvent queue[EVENT_QUEUE_SIZE];
    int queued = 0;
    bool frame_events_ended = false;  // a button event was applied in this frame
    double clock_origin = 0;
    double last_yield = 0;
    SilentPlayback silent{};
    bool audio_open = false;
    int lock_depth = 0;

    // The virtual clock (ticks_per_frame > 0) with its scripted input; its
    // sound is mixed and dropped.
    VirtualClock clock{.ticks_per_frame = 0};
    int64_t frames = 0;
    std::vector<InputEvent> script;
    size_t next_script_event = 0;
    std::vector<int64_t> pause_frames;
    bool paused = false;

    bool ended = false;  // game_run has returned
    bool data_broken = false;
    int data_waits = 0;
    double data_wait_start = 0;

};

WebHost host;

// The longest the game runs without giving the browser its turn.
constexpr double LONGEST_TURN_MS = 12;

int16_t audio_samples[MIX_MAX_SAMPLES];

// What the canvas shows. The core notes every rectangle it draws into the
// frame buffer; only those are looked at.
CanvasPicture canvas;

double now_ms() { return emscripten_get_now(); }

int32_t real_tick() { return int32_t((now_ms() - host.clock_origin) * 60.0 / 1000.0); }

bool virtual_clock() { return host.clock.ticks_per_frame > 0; }

void give_turn(int milliseconds) {
    page_yield(milliseconds);
    host.last_yield = now_ms();
}

void queue_event(InputKind kind, int32_t x = 0, int32_t y = 0, int32_t button = 0) {
    if (host.queued == EVENT_QUEUE_SIZE) return;  // a frame that long behind drops the rest
    host.queue[host.queued++] = InputEvent{0, kind, x, y, button};
}

void apply_event(const InputEvent& event) {
    if (!apply_to_input_state(event, input_state) && event.kind == InputKind::QUIT) request_quit();
}

// A button event ends the frame's events: the rest wait for the next
// frame (also through the waits for its tick), so a press and its release
// act where they happened even when the pointer moved on before the game
// looked. host_poll starts each frame's events.
void apply_page_events() {
    int taken = 0;
    while (taken < host.queued && !host.frame_events_ended) {
        const InputEvent& event = host.queue[taken++];
        apply_event(event);
        host.frame_events_ended = event.kind == InputKind::DOWN || event.kind == InputKind::UP;
    }
    std::memmove(host.queue, host.queue + taken, sizeof(InputEvent) * size_t(host.queued - taken));
    host.queued -= taken;
}

void apply_script_events(int64_t frame) {
    while (host.next_script_event < host.script.size() && host.script[host.next_script_event].frame <= frame)
        apply_event(host.script[host.next_script_event++]);
}

// Client coordinates of the page to frame-buffer coordinates; the canvas
// shows the whole frame buffer.
void frame_point(double client_x, double client_y, int32_t* x, int32_t* y) {
    double rect[4];  // left, top, width, height
    page_canvas_rect(rect);
    if (rect[2] <= 0 || rect[3] <= 0) {
        *x = input_state.pointer_x;
        *y = input_state.pointer_y;
        return;
    }
    *x = int32_t(std::floor((client_x - rect[0]) * FRAME_WIDTH / rect[2]));
    *y = int32_t(std::floor((client_y - rect[1]) * FRAME_HEIGHT / rect[3]));
}

int32_t button_bit(unsigned short button) {
    switch (button) {
        case 0: return INPUT_LEFT;
        case 1: return INPUT_MIDDLE;
        case 2: return INPUT_RIGHT;
        default: return 0;
    }
}

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* event, void*) {
    int32_t x, y;
    frame_point(event->clientX, event->clientY, &x, &y);
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        queue_event(InputKind::MOVE, x, y);
        return EM_FALSE;
    }
    int32_t bit = button_bit(event->button);
    if (!bit) return EM_FALSE;
    queue_event(InputKind::MOVE, x, y);
    queue_event(type == EMSCRIPTEN_EVENT_MOUSEDOWN ? InputKind::DOWN : InputKind::UP, 0, 0, bit);
    return EM_TRUE;
}

bool is_key(const EmscriptenKeyboardEvent* event, const char* name) { return std::strcmp(event->key, name) == 0; }

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* event, void*) {
    bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    if (is_key(event, "Escape")) {
        if (down) queue_event(InputKind::KEY_ESCAPE);  // every repeat too
        return EM_TRUE;
    }
    if (is_key(event, "F11") || (is_key(event, "Enter") && event->altKey)) {
        // Fullscreen may only be asked for inside the key's own handler.
        if (down && !event->repeat) page_toggle_fullscreen();
        return EM_TRUE;
    }
    // F5 would reload the page: it saves the game, as F9 loads it, when released.
    if (is_key(event, "F5") || is_key(event, "F9")) {
        if (!down) queue_event(is_key(event, "F5") ? InputKind::KEY_SAVE : InputKind::KEY_LOAD);
        return EM_TRUE;
    }
    // T turns the captions on or off, as on the desktop.
    if ((is_key(event, "t") || is_key(event, "T")) && !event->ctrlKey && !event->altKey && !event->metaKey) {
        if (down && !event->repeat) queue_event(InputKind::KEY_CAPTIONS);
        return EM_TRUE;
    }
    // Tab, held, shows the hotspots (every repeat too: a clear of the input
    // while it is held lasts a moment); the page's own Tab is the game's
    // only while the game runs.
    if (is_key(event, "Tab") && !host.ended) {
        queue_event(down ? InputKind::HOTSPOTS_DOWN : InputKind::HOTSPOTS_UP);
        return EM_TRUE;
    }
    return EM_FALSE;
}

EM_BOOL on_focus(int type, const EmscriptenFocusEvent*, void*) {
    (void)type;
    clear_input();
    host.queued = 0;
    return EM_FALSE;
}

void listen_to_page() {
    const char* canvas = "#screen";
    emscripten_set_mousedown_callback(canvas, nullptr, true, on_mouse);
    // Moves and releases count outside the canvas too, as a held button captures the pointer.
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, on_mouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, on_mouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, on_key);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, on_focus);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, on_focus);
}

// Until Web Audio pulls the mixer (it starts with the first click), and
// whenever it stops, the sound is consumed at the real rate all the same.
void consume_sound_silently(int32_t tick) {
    if (page_audio_pulling()) {
        host.silent.started = 0;
        sound_output_latency = ticks_of_samples(page_audio_latency());
        return;
    }
    sound_output_latency = 0;
    silent_playback_advance(host.silent, tick);
}

bool pause_after(int64_t frame) {
    return std::find(host.pause_frames.begin(), host.pause_frames.end(), frame) != host.pause_frames.end();
}

bool load_input_script(const char* url, std::string& error) {
    char* text = page_fetch_text(url);
    if (!text) {
        error = std::string("the input script ") + url + " cannot be loaded";
        return false;
    }
    std::string contents = text;
    std::free(text);
    if (!parse_input_events(contents, host.script, error)) {
        error = std::string(url) + ": " + error;
        return false;
    }
    return true;
}

// The page's address: ticks-per-frame, input, pause-at.
bool read_page_options(std::string& error) {
    host.clock.ticks_per_frame = std::clamp(page_option_number("ticks-per-frame"), 0, 3600);
    if (char* pauses = page_option_text("pause-at")) {
        for (char* part = std::strtok(pauses, ","); part; part = std::strtok(nullptr, ","))
            host.pause_frames.push_back(std::atoll(part));
        std::free(pauses);
    }
    if (char* url = page_option_text("input")) {
        bool ok = load_input_script(url, error);
        std::free(url);
        if (!ok) return false;
    }
    return true;
}

// Once the title is up, the rest of the archive comes in the background.
void start_prefetch() {
    std::vector<double> ranges = range_pairs(prefetch_plan());
    page_prefetch(ranges.data(), int(ranges.size() / 2));
}

// What a touch does to the pointer and the buttons (touch.js).
enum TouchAction {
    TOUCH_MOVE, TOUCH_PRESS, TOUCH_RELEASE, TOUCH_BACK, TOUCH_LEAVE, TOUCH_CAPTIONS, TOUCH_HOTSPOTS_SHOWN,
    TOUCH_HOTSPOTS_HIDDEN,
};

// Off the picture, where the game draws no pointer: where the pointer is
// until the mouse or a finger first moves it, and where it goes when a
// finger lifts, as touch has no hover.
constexpr int32_t AWAY = -1000;

// The game cannot go on without data it asked for: it ends and the page says why.
void check_data() {
    if (host.data_broken || !page_data_broken()) return;
    host.data_broken = true;
    request_quit();
}

}  // namespace

// ---------------------------------------------------------------------------
// Called by the page.

extern "C" {

EMSCRIPTEN_KEEPALIVE void web_touch(int action, double client_x, double client_y) {
    int32_t x, y;
    frame_point(client_x, client_y, &x, &y);
    switch (action) {
        case TOUCH_MOVE: queue_event(InputKind::MOVE, x, y); break;
        case TOUCH_PRESS:
            queue_event(InputKind::MOVE, x, y);
            queue_event(InputKind::DOWN, 0, 0, INPUT_LEFT);
            break;
        case TOUCH_RELEASE:
            queue_event(InputKind::MOVE, x, y);
            queue_event(InputKind::UP, 0, 0, INPUT_LEFT);
            break;
        case TOUCH_BACK: queue_event(InputKind::KEY_ESCAPE); break;
        case TOUCH_LEAVE: queue_event(InputKind::MOVE, AWAY, AWAY); break;
        case TOUCH_CAPTIONS: queue_event(InputKind::KEY_CAPTIONS); break;
        case TOUCH_HOTSPOTS_SHOWN: queue_event(InputKind::HOTSPOTS_DOWN); break;
        case TOUCH_HOTSPOTS_HIDDEN: queue_event(InputKind::HOTSPOTS_UP); break;
        default: break;
    }
}

// A tap on a button of the bar or the options screen (ButtonNumber), from
// a larger target beside the picture: pressed and let go in its middle in
// two frames, as a finger would, then the pointer leaves the picture.
EMSCRIPTEN_KEEPALIVE void web_press_button(int button) {
    if (button < 0 || button >= BUTTON_COUNT) return;
    const ButtonPlace& place = BUTTON_PLACES[button];
    queue_event(InputKind::MOVE, place.screen_x + place.width / 2, place.screen_y + place.height / 2);
    queue_event(InputKind::DOWN, 0, 0, INPUT_LEFT);
    queue_event(InputKind::UP, 0, 0, INPUT_LEFT);
    queue_event(InputKind::MOVE, AWAY, AWAY);
}

// Mixes count samples for Web Audio; silence while the core holds the lock
// (a sound being loaded over the network) and while the game waits for data.
EMSCRIPTEN_KEEPALIVE const int16_t* web_audio_fill(int count) {
    count = std::clamp(count, 0, MIX_MAX_SAMPLES) & ~1;
    if (host.lock_depth > 0 || host.data_waits > 0) std::memset(audio_samples, 0, sizeof audio_samples);
    else mix_sound(audio_samples, 16, count);
    return audio_samples;
}

// Ends a pause of the virtual clock.
EMSCRIPTEN_KEEPALIVE void web_resume() { host.paused = false; }

// A summary of the game state for tests and authors, as JSON.
EMSCRIPTEN_KEEPALIVE const char* web_state_json() {
    static char summary[GAME_STATE_JSON_SIZE + 64];
    char members[64];
    std::snprintf(members, sizeof members, "\"paused\": %s,\n  \"music_waiting\": %s", host.paused ? "true" : "false",
                  game_music_waiting() ? "true" : "false");
    game_state_json(summary, int32_t(sizeof summary), members);
    return summary;
}

}  // extern "C"

// ---------------------------------------------------------------------------
// Waiting for data: the game's time stands still, as its sound does, so
// that a video and its soundtrack go on together where they stopped.

void data_wait_begin() {
    if (host.data_waits++ == 0) host.data_wait_start = now_ms();
}

bool on_virtual_clock() { return virtual_clock(); }

void data_wait_end() {
    if (--host.data_waits > 0 || virtual_clock()) return;
    double waited = now_ms() - host.data_wait_start;
    host.clock_origin += waited;
    host.last_yield += waited;
}

// ---------------------------------------------------------------------------
// The host interface.

// Between two frames, before the next one's input: the background fetch
// starts once the title is up, the browser gets its turn when the game
// has run for long enough, and on the virtual clock the game stops after
// the frames the page asked for. Frames that need no wait run on without
// giving the turn away, and host_present never does: the game is
// suspended (asyncify) only where it must wait.
void between_frames() {
    if (host.frames == 1) start_prefetch();
    if (now_ms() - host.last_yield > LONGEST_TURN_MS) give_turn(0);
    if (!virtual_clock() || !pause_after(host.frames)) return;
    host.paused = true;
    page_paused();
    while (host.paused) give_turn(10);
}

int32_t host_poll() {
    check_data();
    between_frames();
    host.frame_events_ended = false;
    if (virtual_clock()) {
        apply_page_events();
        apply_script_events(host.frames + 1);
        tick_count = host.clock.tick;
        return tick_count;
    }
    apply_page_events();
    int32_t tick = real_tick();
    consume_sound_silently(tick);
    return tick;
}

int32_t host_wait() {
    if (virtual_clock()) {
        tick_count = virtual_clock_wait(host.clock);
        return tick_count;
    }
    // Until the next tick, but never longer than 16 ms.
    double elapsed = now_ms() - host.clock_origin;
    double next = (std::floor(elapsed * 60.0 / 1000.0) + 1) * 1000.0 / 60.0;
    give_turn(std::clamp(int(std::ceil(next - elapsed)), 1, 16));
    apply_page_events();
    int32_t tick = real_tick();
    consume_sound_silently(tick);
    return tick;
}

void host_present() {
    FrameChanges changes = frame_take_changes();
    if (!canvas.drawn) changes = FrameChanges{1, {FrameArea{0, 0, FRAME_WIDTH, FRAME_HEIGHT}}};
    for (int32_t i = 0; i < changes.count; ++i) {
        FrameArea changed = canvas_picture_update(canvas, frame_buffer, changes.rects[i]);
        if (changed.height > 0) page_present(canvas.rgba, changed.x, changed.y, changed.width, changed.height);
    }
    ++host.frames;
    if (virtual_clock()) virtual_clock_next_frame(host.clock);
}

void request_quit() { quit_requested = 1; }

// On the virtual clock the sound is mixed as molvo-headless mixes it, and dropped.
void audio_open() {
    if (virtual_clock()) host.clock.sound_open = true;
    if (host.audio_open || virtual_clock()) return;
    host.audio_open = page_audio_open(MIX_RATE) != 0;
}

void audio_close() {
    host.clock.sound_open = false;
    if (host.audio_open) page_audio_close();
    host.audio_open = false;
}

// One thread runs the core and Web Audio's callbacks; the lock only keeps
// the callback away from channels that a suspended load is filling.
void sound_lock() { ++host.lock_depth; }
void sound_unlock() { --host.lock_depth; }

int32_t read_user_file(const char* name, void* buffer, int32_t size) { return page_storage_read(name, buffer, size); }

int write_user_file(const char* name, const void* buffer, int32_t size) {
    return page_storage_write(name, buffer, size);
}

// The page's storage is written at once.
int user_file_written(const char*) { return 0; }

int32_t user_file_failure(const char*) { return page_storage_failure(); }

int host_local_time(HostTime* now) {
    static_assert(sizeof(HostTime) == 5 * sizeof(int32_t));
    page_local_time(&now->year);
    return 1;
}

// A page cannot change discs: the data on the server is all there is.
int ask_for_disc(int) { return 0; }

void install_source_path(char* buffer) { buffer[0] = 0; }

// ---------------------------------------------------------------------------

int main() {
    const int32_t language = page_language();
    std::string error;
    if (!read_page_options(error)) {
        page_message(error.c_str());
        return 1;
    }
    game_prepare(language);
    game_offer_save_slots();
    input_state.pointer_x = input_state.pointer_y = AWAY;
    listen_to_page();
    host.clock_origin = host.last_yield = now_ms();

    const GameEnd end = game_run();
    host.ended = true;
    switch (end) {
        case GameEnd::PLAYER_QUIT:
            if (host.data_broken) {
                page_broken_data(current_language);
                return 1;
            }
            page_game_over(current_language);
            return 0;
        case GameEnd::DATA_DAMAGED: page_damaged_data(current_language); return 1;
        case GameEnd::DATA_MISSING: break;
    }
    page_missing_data(current_language);
    return 1;
}
