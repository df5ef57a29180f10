// The SDL2 host: a resizable window that shows the frame buffer at 4:3,
// mouse and keys, the 60 Hz clock, sound pulled from the mixer, per-user
// files and the disc prompt. Files and the stream handle come from the
// Linux host layer.
#include <SDL.h>
#include <SDL_syswm.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/game.h"
#include "core/host.h"
#include "hostkit/frame_changes.h"
#include "hostkit/picture_scaler.h"
#include "hostkit/printable_text.h"
#include "hostkit/window_geometry.h"
#include "posix/instance_lock.h"
#include "posix/posix_host.h"
#include "sdl/command_line.h"
#include "sdl/frame_events.h"

#ifndef MOLVO_VERSION
#define MOLVO_VERSION "0"
#endif

namespace {

const char* const game_titles[2] = {"\xD0\x9F\xD0\xB5\xD0\xBB\xD0\xBB\xD0\xB2\xD0\xB8\xD0\xBA", "Pellwick"};
const char* const disc_prompts[2] = {
    "\xD0\x9F\xD0\xBE\xD0\xB6\xD0\xB0\xD0\xBB\xD1\x83\xD0\xB9\xD1\x81\xD1\x82\xD0\xB0 "
    "\xD0\xB2\xD1\x81\xD1\x82\xD0\xB0\xD0\xB2\xD1\x8C\xD1\x82\xD0\xB5 \xD0\xB4\xD0\xB8\xD1\x81\xD0\xBA %d",
    "Please insert CD %d"};

struct SdlHost {
    SDL_Window* window = nullptr;
    // The window's own pixels, which the host scales the picture into: a
    // present draws and sends only the part that changed since the last one,
    // and a still frame costs nothing unless the window asks for its picture.
    SDL_Surface* surface = nullptr;  // the window surface last drawn into
    int surface_width = 0, surface_height = 0;
    SDL_Surface* canvas = nullptr;   // 32-bit pixels for a window surface of another depth
    PictureScaler scaler;
    bool scaled = false;  // false: the window is beyond the scaler and shows black
    uint16_t shown[FRAME_WIDTH * FRAME_HEIGHT] = {};  // the frame buffer as last shown
    bool redraw = true;
    bool window_active = false;
    std::atomic<bool> window_minimized{false};
    bool cursor_shown = true;
    bool fullscreen = false;
    bool window_manager = true;  // false: nothing frames, places or enlarges the window but the host
    // The client rectangle of the framed window, put back after fullscreen.
    ViewRect windowed{0, 0, 0, 0};
    // Until the window manager has framed the new window (its frame is known
    // only some time after the window is shown) the window is not where it
    // is meant to be and its rectangle is not stored.
    bool placed = false;
    bool placed_without_frame = false;
    bool first_window = false;
    ViewRect requested{0, 0, 0, 0};
    Uint32 placing_until = 0;
    Uint64 clock_origin = 0;
    Uint64 clock_frequency = 1;
    std::string user_folder;
    SDL_AudioDeviceID audio = 0;
    SilentPlayback silent_playback{};  // drains the mixer while no output pulls it
    std::recursive_mutex sound_mutex;
};

SdlHost host;

void say(const std::string& message) { print_line(stderr, "molvo: " + message); }

int32_t current_tick() {
    Uint64 elapsed = SDL_GetPerformanceCounter() - host.clock_origin;
    // Split so that the product cannot overflow after a long run.
    Uint64 whole = elapsed / host.clock_frequency, part = elapsed % host.clock_frequency;
    return int32_t(whole * 60 + part * 60 / host.clock_frequency);
}

bool file_exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool folder_exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool make_folders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return folder_exists(path);
}

bool has_archive(const std::string& data) {
    return file_exists(data + "/GAME1.WAD") || file_exists(data + "/EN/GAME1.WAD");
}

bool has_loose_layout(const std::string& data) {
    return file_exists(data + "/GAME.SEQ") || file_exists(data + "/EN/GAME.SEQ");
}

// The program's own folder, "" when the system does not tell.
std::string program_folder() {
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string program(path, size_t(length));
    size_t slash = program.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? "" : program.substr(0, slash);
}

// The first of the default folders that holds a game; the current folder
// when none does (its message then names it).
std::string default_game_folder() {
    for (const std::string& folder : default_data_folders(program_folder()))
        if (has_archive(folder) || has_loose_layout(folder)) return folder;
    return ".";
}

void client_size(int* width, int* height) {
    SDL_GetWindowSize(host.window, width, height);
}

ViewRect client_rect() {
    ViewRect r{0, 0, 0, 0};
    SDL_GetWindowPosition(host.window, &r.x, &r.y);
    SDL_GetWindowSize(host.window, &r.width, &r.height);
    return r;
}

FrameSize window_frame() {
    FrameSize frame{0, 0, 0, 0};
    if (SDL_GetWindowBordersSize(host.window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
        frame = {0, 0, 0, 0};
    return frame;
}

// The part of the window's display that windows may cover (without panels).
ViewRect usable_area() {
    int display = host.window ? std::max(SDL_GetWindowDisplayIndex(host.window), 0) : 0;
    SDL_Rect area{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0) {
        if (SDL_GetDisplayBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0) area = {0, 0, 1280, 1024};
    }
    return {area.x, area.y, area.w, area.h};
}

// Keeps the client rectangle (where the client area is on the screen, and
// its size) in GameConfig while the window is placed, shown, not minimised
// and not fullscreen: the next start puts the client area back exactly.
void save_window_rect() {
    if (!host.placed || host.window_minimized || host.fullscreen) return;
    Uint32 flags = SDL_GetWindowFlags(host.window);
    if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_HIDDEN)) return;
    ViewRect r = client_rect();
    if (r.width <= 0 || r.height <= 0) return;
    host.windowed = r;
    config_store_window({r.x, r.y, r.width, r.height});
}

void move_window_to(ViewRect r) {
    ViewRect now = client_rect();
    if (now.width != r.width || now.height != r.height) SDL_SetWindowSize(host.window, r.width, r.height);
    if (now.x != r.x || now.y != r.y) SDL_SetWindowPosition(host.window, r.x, r.y);
}

// Once the window manager has framed the window (or, without one, after a
// while), puts the client area where it was asked for, fitted with its
// frame to the usable area: the first window as large as fits at 4:3.
// A frame that comes only after the wait (a slow window manager) still
// gets the window fitted once.
void place_window() {
    FrameSize frame = window_frame();
    bool framed = frame.left || frame.top || frame.right || frame.bottom;
    if (host.placed) {
        if (!host.placed_without_frame || !framed) return;
        host.placed_without_frame = false;
        if (!host.fullscreen) move_window_to(fit_client_rect(client_rect(), usable_area(), frame));
        return;
    }
    if (!framed && host.window_manager && !SDL_TICKS_PASSED(SDL_GetTicks(), host.placing_until)) return;
    ViewRect usable = usable_area();
    ViewRect wanted = host.first_window ? first_client_rect(usable, frame) : fit_client_rect(host.requested, usable, frame);
    move_window_to(wanted);
    host.placed = true;
    host.placed_without_frame = host.window_manager && !framed;
    save_window_rect();
}

// Whether a window manager runs on the window's X display (a window
// manager announces itself on the root window). Other systems always have one.
bool window_manager_runs() {
#if defined(MOLVO_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(host.window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type,
                                    &format, &count, &after, &data) == Success &&
                 count == 1 && data;
    if (data) XFree(data);
    return found;
#else
    return true;
#endif
}

// Fullscreen covers the display. A window manager does it when asked; with
// none, the host moves and sizes the window over the display itself, since
// SDL would then only believe that the window had grown.
bool switch_fullscreen(bool fullscreen) {
    if (host.window_manager)
        return SDL_SetWindowFullscreen(host.window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
    if (fullscreen) {
        SDL_Rect display{0, 0, 0, 0};
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(host.window), 0), &display) != 0) return false;
        move_window_to({display.x, display.y, display.w, display.h});
    } else {
        move_window_to(host.windowed);
    }
    return true;
}

void set_fullscreen(bool fullscreen) {
    if (fullscreen == host.fullscreen) return;
    if (fullscreen) {
        if (!host.placed) {
            host.placed = true;
            host.windowed = host.requested;
        } else if (!host.window_minimized) {
            host.windowed = client_rect();
        }
        host.fullscreen = true;  // first: the window's changes on the way are not stored
        if (!switch_fullscreen(true)) {
            host.fullscreen = false;
            return;
        }
    } else {
        if (!switch_fullscreen(false)) return;
        host.fullscreen = false;
    }
    host.redraw = true;
    config_store_fullscreen(fullscreen);
}

void toggle_fullscreen() {
    set_fullscreen(!host.fullscreen);
}

// The pointer where the button event that ended this frame's events
// happened, else where it is now.
void update_mouse_position(const ButtonEventAt& button) {
    int client_x = 0, client_y = 0, width = 0, height = 0;
    bool inside = SDL_GetMouseFocus() == host.window;
    if (button.valid) {
        client_x = button.x;
        client_y = button.y;
    } else if (inside) {
        SDL_GetMouseState(&client_x, &client_y);
    } else {
        // Outside the window (or captured while a button is held): the
        // system position, relative to the client area.
        int global_x = 0, global_y = 0, window_x = 0, window_y = 0;
        SDL_GetGlobalMouseState(&global_x, &global_y);
        SDL_GetWindowPosition(host.window, &window_x, &window_y);
        client_x = global_x - window_x;
        client_y = global_y - window_y;
    }
    client_size(&width, &height);
    int32_t x, y;
    if (client_to_frame(picture_inside(width, height), client_x, client_y, &x, &y)) {
        input_state.pointer_x = x;
        input_state.pointer_y = game_pointer_row(y, inside && pointer_over_picture(x, y), input_state.held);
    }
    // The game draws its own pointer over the picture.
    bool show = !(host.window_active && inside && pointer_over_picture(input_state.pointer_x, input_state.pointer_y));
    if (show != host.cursor_shown) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
        host.cursor_shown = show;
    }
}

int32_t button_bit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return INPUT_LEFT;
        case SDL_BUTTON_RIGHT: return INPUT_RIGHT;
        case SDL_BUTTON_MIDDLE: return INPUT_MIDDLE;
        default: return 0;
    }
}

// Follows the window surface, which SDL makes anew when the window's real
// size changes: the picture is laid out for it and drawn whole. false when
// there is nothing to draw into.
bool take_surface(SDL_Surface* surface) {
    if (surface == host.surface && surface->w == host.surface_width && surface->h == host.surface_height)
        return true;
    host.surface = surface;
    host.surface_width = surface->w;
    host.surface_height = surface->h;
    if (host.canvas) SDL_FreeSurface(host.canvas);
    host.canvas = nullptr;
    if (surface->format->BytesPerPixel != 4) {
        host.canvas = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
        if (!host.canvas) {
            host.surface = nullptr;
            return false;
        }
    }
    SDL_Surface* target = host.canvas ? host.canvas : surface;
    const PixelFormat format{target->format->Rshift, target->format->Gshift, target->format->Bshift, 0, true};
    host.scaled = scaler_prepare(host.scaler, surface->w, surface->h, picture_inside(surface->w, surface->h), format);
    host.redraw = true;
    return true;
}

void handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            request_quit();
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: request_quit(); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    host.window_active = true;
                    clear_input();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    host.window_active = false;
                    clear_input();
                    break;
                case SDL_WINDOWEVENT_MINIMIZED: host.window_minimized = true; break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SHOWN:
                    host.window_minimized = false;
                    save_window_rect();
                    break;
                case SDL_WINDOWEVENT_MOVED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    save_window_rect();
                    host.redraw = true;
                    host_present();
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    host.redraw = true;
                    host_present();
                    break;
            }
            if (event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN)
                host.redraw = true;
            break;

        case SDL_MOUSEBUTTONDOWN: {
            int32_t bit = button_bit(event.button.button);
            input_state.held |= bit;
            input_state.clicked |= bit;
            if (bit == INPUT_LEFT) SDL_CaptureMouse(SDL_TRUE);
            break;
        }
        case SDL_MOUSEBUTTONUP: {
            int32_t bit = button_bit(event.button.button);
            input_state.held &= ~bit;
            if (bit == INPUT_LEFT) SDL_CaptureMouse(SDL_FALSE);
            break;
        }
        case SDL_KEYDOWN: {
            SDL_Keycode key = event.key.keysym.sym;
            if (key == SDLK_ESCAPE) input_state.clicked |= INPUT_RIGHT;  // every repeat too
            // Every repeat too: a clear of the input while Tab is held lasts a moment.
            if (event.key.keysym.scancode == SDL_SCANCODE_TAB) input_state.commands_held |= COMMAND_HOTSPOTS;
            if (event.key.repeat) break;
            if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT)) toggle_fullscreen();
            if (key == SDLK_F11) toggle_fullscreen();
            break;
        }
        case SDL_KEYUP:
            if (event.key.keysym.sym == SDLK_F5) input_state.commands |= COMMAND_SAVE;
            if (event.key.keysym.sym == SDLK_F9) input_state.commands |= COMMAND_LOAD;
            // The key where T is on any layout (Е on a Russian one).
            if (event.key.keysym.scancode == SDL_SCANCODE_T) input_state.commands |= COMMAND_CAPTIONS;
            if (event.key.keysym.scancode == SDL_SCANCODE_TAB) input_state.commands_held &= ~COMMAND_HOTSPOTS;
            break;
    }
}

// Without a sound output (none could be opened, or the device went away)
// the clock drains the mixer, so sounds end on time and scripts go on.
void drain_silent_mixer(int32_t tick) {
    if (host.audio && SDL_GetAudioDeviceStatus(host.audio) != SDL_AUDIO_STOPPED) return;
    sound_output_latency = 0;
    silent_playback_advance(host.silent_playback, tick);
}

void audio_callback(void*, Uint8* stream, int length) {
    if (host.window_minimized) {
        std::memset(stream, 0, size_t(length));
        return;
    }
    // mix_sound takes an even count of at most 4096 samples.
    int samples = length / 2;
    auto out = reinterpret_cast<int16_t*>(stream);
    while (samples >= 2) {
        int count = std::min(samples, 4096) & ~1;
        mix_sound(out, 16, count);
        out += count;
        samples -= count;
    }
    if (samples == 1) *out = 0;
}

// SDL falls back to drivers that show nothing when there is no display;
// they count only when asked for by name.
bool real_display() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked && std::strstr(asked, driver);
}

bool create_window(int fullscreen_option) {
    ViewRect usable = usable_area();
    const FrameSize unknown{0, 0, 0, 0};
    const ConfigWindow stored = config_window();
    host.first_window = stored.width <= 0 || stored.height <= 0;
    host.requested = host.first_window
                         ? first_client_rect(usable, unknown)
                         : fit_client_rect({stored.left, stored.top, stored.width, stored.height}, usable, unknown);
    const ViewRect& r = host.requested;
    host.window = SDL_CreateWindow(game_titles[current_language == 0 ? 0 : 1], r.x, r.y, r.width, r.height,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!host.window) return false;
    SDL_SetWindowMinimumSize(host.window, std::min(640, usable.width), std::min(480, usable.height));
    if (!SDL_GetWindowSurface(host.window)) return false;
    SDL_ShowWindow(host.window);
    host.window_manager = window_manager_runs();
    host.windowed = host.requested;
    host.placing_until = SDL_GetTicks() + 2000;
    place_window();
    bool fullscreen = fullscreen_option >= 0 ? fullscreen_option == 1 : game_config.fullscreen != 0;
    if (fullscreen) set_fullscreen(true);
    else config_set_fullscreen(0);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The host interface.

int32_t host_poll() {
    ButtonEventAt button = take_frame_events(handle_event);
    place_window();
    if (host.window_minimized) {
        while (host.window_minimized && !quit_requested) {
            SDL_Delay(10);
            button = take_frame_events(handle_event);
        }
        // The game stood still: so does the sound, as with a real output.
        host.silent_playback.started = 0;
    }
    update_mouse_position(button);
    int32_t tick = current_tick();
    drain_silent_mixer(tick);
    return tick;
}

int32_t host_wait() {
    // Sleep to the next tick, but never longer than 16 ms.
    Uint64 elapsed = SDL_GetPerformanceCounter() - host.clock_origin;
    Uint64 next = (elapsed * 60 / host.clock_frequency + 1) * host.clock_frequency / 60;
    Uint64 ms = (next - elapsed) * 1000 / host.clock_frequency + 1;
    SDL_Delay(Uint32(std::min<Uint64>(ms, 16)));
    int32_t tick = current_tick();
    drain_silent_mixer(tick);
    return tick;
}

// The window areas to draw and send: the whole window when it asks for its
// picture again (shown, exposed, resized), else those of what changed since
// the last present, looked for only where the core drew.
int32_t window_parts(SDL_Rect* parts) {
    const FrameChanges drawn = frame_take_changes();
    if (host.redraw) {
        std::memcpy(host.shown, frame_buffer, sizeof host.shown);
        parts[0] = {0, 0, host.surface_width, host.surface_height};
        return 1;
    }
    const FrameChanges changed = take_changed_parts(frame_buffer, host.shown, drawn);
    int32_t count = 0;
    for (int32_t i = 0; i < changed.count; ++i) {
        const ViewRect area = scaled_area(host.scaler, changed.rects[i]);
        if (area.width > 0) parts[count++] = {area.x, area.y, area.width, area.height};
    }
    return count;
}

// Draws only what changed since the last present, or the whole window when
// it asks for its picture again.
void host_present() {
    if (host.window_minimized || !host.window) return;
    SDL_Surface* surface = SDL_GetWindowSurface(host.window);
    if (!surface || !take_surface(surface)) return;
    if (!host.scaled && !host.redraw) return;
    SDL_Rect parts[FRAME_CHANGE_RECTS];
    const int32_t count = window_parts(parts);
    if (count == 0) return;
    SDL_Surface* target = host.canvas ? host.canvas : surface;
    if (SDL_LockSurface(target) != 0) {
        host.redraw = true;  // what changed is not lost
        return;
    }
    auto* pixels = static_cast<uint32_t*>(target->pixels);
    const size_t pitch = size_t(target->pitch / 4);
    if (!host.scaled) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    else if (host.redraw) scale_frame(host.scaler, frame_buffer, pixels, pitch);
    else
        for (int32_t i = 0; i < count; ++i)
            scale_area(host.scaler, frame_buffer, pixels, pitch, {parts[i].x, parts[i].y, parts[i].w, parts[i].h});
    SDL_UnlockSurface(target);
    if (host.canvas)
        for (int32_t i = 0; i < count; ++i) SDL_BlitSurface(host.canvas, &parts[i], surface, &parts[i]);
    SDL_UpdateWindowSurfaceRects(host.window, parts, count);
    host.redraw = false;
}

void request_quit() { quit_requested = 1; }

void audio_open() {
    if (host.audio) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 2048;
    want.callback = audio_callback;
    SDL_AudioSpec have{};
    host.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!host.audio) return;
    // What the callback mixes waits behind the buffer that plays.
    sound_output_latency = ticks_of_samples(2 * int64_t(have.samples));
    SDL_PauseAudioDevice(host.audio, 0);
}

void audio_close() {
    if (host.audio) SDL_CloseAudioDevice(host.audio);
    host.audio = 0;
    sound_output_latency = 0;
}

void sound_lock() { host.sound_mutex.lock(); }
void sound_unlock() { host.sound_mutex.unlock(); }

int32_t read_user_file(const char* name, void* buffer, int32_t size) {
    if (host.user_folder.empty()) return -1;  // nowhere to keep them
    return posix_read_user_file(host.user_folder.c_str(), name, buffer, size);
}

int write_user_file(const char* name, const void* buffer, int32_t size) {
    if (host.user_folder.empty()) return 0;
    return posix_write_user_file(host.user_folder.c_str(), name, buffer, size);
}

int user_file_written(const char* name) {
    return host.user_folder.empty() ? 0 : posix_user_file_written(host.user_folder.c_str(), name);
}

int32_t user_file_failure(const char* name) {
    return host.user_folder.empty() ? USER_FILE_NO_FOLDER : posix_user_file_failure(host.user_folder.c_str(), name);
}

int host_local_time(HostTime* now) { return posix_local_time(now); }

int ask_for_disc(int disc) {
    char text[128];
    std::snprintf(text, sizeof text, disc_prompts[current_language == 0 ? 0 : 1], disc);
    const SDL_MessageBoxButtonData buttons[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, current_language == 0 ? "\xD0\x9F\xD0\xBE\xD0\xB2\xD1\x82\xD0\xBE\xD1\x80" : "Retry"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, current_language == 0 ? "\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0" : "Cancel"},
    };
    SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING, host.window, game_titles[current_language == 0 ? 0 : 1],
                           text, 2, buttons, nullptr};
    int chosen = 0;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) return 0;  // no way to ask: give up
    return chosen == 1 ? 1 : 0;
}

// The archive was refused at start: said on standard error and in a box
// over the game's window, so that a game started from a desktop's menu says
// it too.
void tell_damaged_archive(const std::string& text) {
    say(text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, game_titles[current_language == 0 ? 0 : 1], text.c_str(),
                             host.window);
}

// There is no installation record on Linux: the archive is looked for in
// the game folder only.
void install_source_path(char* buffer) { buffer[0] = 0; }

// ---------------------------------------------------------------------------

int main(int argc, char** argv) {
    HostOptions options;
    std::string error;
    if (!parse_command_line(argc, argv, &options, &error)) {
        say(error);
        return 2;
    }
    const passwd* account = ::getpwuid(::getuid());
    host.user_folder =
        user_data_folder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), account ? account->pw_dir : nullptr);
    if (options.help) {
        std::fputs(usage_text(host.user_folder).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("molvo %s\n", MOLVO_VERSION);
        return 0;
    }

    const int32_t language = options.language >= 0 ? options.language : language_from_environment();
    std::string data = options.data.empty() ? default_game_folder() : options.data;
    if (!folder_exists(data)) {
        say(data + ": no such folder");
        return 1;
    }
    if (!has_archive(data) && !has_loose_layout(data)) {
        say(data + " holds neither GAME1.WAD nor GAME.SEQ");
        return 1;
    }
    // An archive only in EN/ serves Russian too: its entries fall back to the other language.
    std::string folder = data;
    if (language == 0 && !file_exists(data + "/GAME1.WAD") && file_exists(data + "/EN/GAME1.WAD"))
        folder += "/EN";
    posix_set_game_folder(folder.c_str());

    if (host.user_folder.empty()) {
        say("neither XDG_DATA_HOME nor HOME names a folder and the user has no home folder; settings and saves are "
            "not kept");
    } else if (!make_folders(host.user_folder)) {
        say("cannot create " + host.user_folder + "; settings and saves are not kept");
    } else if (take_instance_lock(host.user_folder) == InstanceLock::HELD_ELSEWHERE) {
        say("the game is already running (settings and saves in " + host.user_folder + ")");
        return 0;
    }
    // The first start (no GAME.CFG yet) is windowed.
    if (!game_prepare(language)) config_set_fullscreen(0);
    game_offer_save_slots();

    // The host scales the picture itself and sends the window only what
    // changed: plain shared-memory pixels do that best, with a GPU or without.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        say(std::string("no display was found (") + SDL_GetError() + ")");
        return 1;
    }
    if (!real_display()) {
        say("no display was found (set DISPLAY or WAYLAND_DISPLAY, or start it on a desktop)");
        SDL_Quit();
        return 1;
    }
    if (!create_window(options.fullscreen)) {
        say(std::string("cannot open the window: ") + SDL_GetError());
        SDL_Quit();
        return 1;
    }
    host.window_active = (SDL_GetWindowFlags(host.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    host.clock_frequency = SDL_GetPerformanceFrequency();
    host.clock_origin = SDL_GetPerformanceCounter();

    int status = 0;
    switch (game_run()) {
    case GameEnd::PLAYER_QUIT: break;
    case GameEnd::DATA_DAMAGED:
        tell_damaged_archive(posix_damaged_archive_text());
        status = 1;
        break;
    case GameEnd::DATA_MISSING:
        say("the archive GAME1.WAD in " + data + " cannot be opened");
        status = 1;
        break;
    }

    audio_close();
    if (host.canvas) SDL_FreeSurface(host.canvas);
    SDL_DestroyWindow(host.window);
    SDL_Quit();
    return status;
}
