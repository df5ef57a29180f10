// The one game window: class, window procedure, input, presentation.
#include <windows.h>
#include <windowsx.h>

#include "core/game.h"
#include "core/host.h"

#include <cstring>
#include <memory>
#include <new>

#include "hostkit/frame_changes.h"
#include "hostkit/picture_scaler.h"
#include "hostkit/window_geometry.h"
#include "win/ui_text.h"
#include "win/win_host.h"

HWND game_window;
HDC game_dc;
int32_t client_width = BUILD_W95 ? 640 : 1280;
int32_t client_height = BUILD_W95 ? 480 : 960;
volatile int32_t window_minimized;
int32_t window_active;

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"MOLVO_WND";
constexpr UINT WAVE_BUFFER_DONE = 0x3BD;  // MM_WOM_DONE

uint32_t frame32[FRAME_WIDTH * FRAME_HEIGHT];
BITMAPINFO frame_description;

// A still screen costs nothing: a frame equal to the last one shown is not
// shown again, unless the window needs its picture back (resized, painted,
// switched between framed and borderless); the 64-bit build scales and
// hands over only the part that changed.
uint16_t shown_frame[FRAME_WIDTH * FRAME_HEIGHT];
bool picture_lost = true;

#if !defined(MOLVO_W95)
// The picture at the client's size, scaled here and handed to GDI as it is.
PictureScaler picture_scaler;
std::unique_ptr<uint32_t[]> client_pixels;
size_t client_pixel_capacity;
BITMAPINFO client_description;
#endif
#if !defined(MOLVO_W95)
WINDOWPLACEMENT saved_placement;
#endif

void alt_enter() {
#if !defined(MOLVO_W95)
    toggle_fullscreen();
#endif
}

// A button message ends the message pump of this poll, and the frame sees
// the pointer where the button went down or up, not where it has moved
// since: a click acts where it was made.
bool button_seen;
POINT button_point;  // client coordinates of that message

void button_at(LPARAM lparam) {
    button_seen = true;
    button_point.x = GET_X_LPARAM(lparam);
    button_point.y = GET_Y_LPARAM(lparam);
}

void press(int32_t bit, LPARAM lparam) {
    input_state.held |= bit;
    input_state.clicked |= bit;
    button_at(lparam);
}

void release(int32_t bit, LPARAM lparam) {
    input_state.held &= ~bit;
    button_at(lparam);
}

RECT outer_rect_of_client(LONG width, LONG height) {
    RECT rect = {0, 0, width, height};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    return rect;
}

#if !defined(MOLVO_W95)
// The work area of the screen that holds most of the rectangle (the primary
// one when none does).
ViewRect work_area_of(const ViewRect& window) {
    RECT rect = {window.x, window.y, window.x + window.width, window.y + window.height};
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoA(MonitorFromRect(&rect, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &monitor.rcWork, 0);
    }
    return {monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right - monitor.rcWork.left,
            monitor.rcWork.bottom - monitor.rcWork.top};
}

// A stored rectangle is used when it fits its screen's work area. Without
// one (a width or height of 0, or a damaged negative one), or when it does
// not fit, the framed window is the largest 4:3 one of at most 1280x960
// that fits the work area with its frame, centred there; leaving
// borderless comes back to it, so its title bar is always on the screen.
void fit_stored_window() {
    const ConfigWindow window = config_window();
    ViewRect stored = {window.left, window.top, window.width, window.height};
    ViewRect work = work_area_of(stored);
    if (window_fits(stored, work)) return;
    RECT frame = outer_rect_of_client(0, 0);
    ViewRect fitted = fitted_window(work, frame.right - frame.left, frame.bottom - frame.top);
    config_set_window({fitted.x, fitted.y, fitted.width, fitted.height});
}
#endif

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            request_quit();
            return 0;
        case WM_MOVE:
            save_window_rect();
            return 0;
        case WM_SIZE:
            // Only SIZE_MINIMIZED freezes the game; SIZE_MAXSHOW (3), sent to
            // popups when another window is restored, is not a minimise.
            window_minimized = wparam == SIZE_MINIMIZED;
            client_width = LOWORD(lparam);
            client_height = HIWORD(lparam);
            save_window_rect();
            picture_lost = true;
            host_present();
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            picture_lost = true;
            host_present();
            return 0;
        }
        case WM_ACTIVATE:
            window_active = wparam != 0;
            clear_input();
            return 0;
        case WM_SETCURSOR:
            if (window_active && LOWORD(lparam) == HTCLIENT && input_state.pointer_x >= 0 &&
                input_state.pointer_x < FRAME_WIDTH && input_state.pointer_y >= 0 &&
                input_state.pointer_y < FRAME_HEIGHT) {
                SetCursor(nullptr);
                return TRUE;
            }
            return default_window_procedure(window, message, wparam, lparam);
        case WM_WINDOWPOSCHANGING:
            // The size that the system (or the window manager) gives is the
            // size the window gets: the picture is scaled to the client it
            // really has. Sizing by the user keeps to the minimum of
            // WM_GETMINMAXINFO; a window manager that never asks (Wine's
            // windows under one of X's) can still make the window smaller,
            // and the default handling would then keep a larger client than
            // the window shows, with the picture cut off.
            return 0;
        case WM_GETMINMAXINFO: {
            auto info = reinterpret_cast<MINMAXINFO*>(lparam);
            RECT rect = outer_rect_of_client(640, 480);
            info->ptMinTrackSize.x = rect.right - rect.left;
            info->ptMinTrackSize.y = rect.bottom - rect.top;
            info->ptMaxTrackSize.x = 32768;
            info->ptMaxTrackSize.y = 32768;
            return 0;
        }
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) input_state.clicked |= INPUT_RIGHT;
            // Every repeat too: a clear of the input while Tab is held lasts a moment.
            if (wparam == VK_TAB) input_state.commands_held |= COMMAND_HOTSPOTS;
            if (GetAsyncKeyState(VK_MENU) != 0 && wparam == VK_RETURN) alt_enter();
            return 0;
        case WM_SYSKEYDOWN:
            if (wparam == VK_RETURN) alt_enter();
            return 0;  // every other key too: Alt+F4 and F10 do nothing
        case WM_KEYUP:
            if (wparam == VK_F5) input_state.commands |= COMMAND_SAVE;
            if (wparam == VK_F9) input_state.commands |= COMMAND_LOAD;
            if (wparam == 'T') input_state.commands |= COMMAND_CAPTIONS;  // Cyrillic layouts keep Latin key codes
            if (wparam == VK_TAB) input_state.commands_held &= ~COMMAND_HOTSPOTS;
            return 0;
        case WM_SYSKEYUP:
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            press(INPUT_LEFT, lparam);
            SetCapture(window);
            return 0;
        case WM_LBUTTONUP:
            release(INPUT_LEFT, lparam);
            ReleaseCapture();
            return 0;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            press(INPUT_RIGHT, lparam);
            return 0;
        case WM_RBUTTONUP:
            release(INPUT_RIGHT, lparam);
            return 0;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            press(INPUT_MIDDLE, lparam);
            return 0;
        case WM_MBUTTONUP:
            release(INPUT_MIDDLE, lparam);
            return 0;
        case WAVE_BUFFER_DONE:
            if (audio_running) ReleaseSemaphore(buffer_done, 1, nullptr);
            return 0;
        default:
            return default_window_procedure(window, message, wparam, lparam);
    }
}

// Dispatches the waiting messages up to and including the first button
// message; the rest wait for the next poll.
void drain_messages() {
    MSG message;
    while (!button_seen && peek_message(&message, PM_REMOVE)) {
        TranslateMessage(&message);
        dispatch_message(&message);
    }
}

}  // namespace

int create_game_window() {
    frame_description.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    frame_description.bmiHeader.biWidth = FRAME_WIDTH;
    frame_description.bmiHeader.biHeight = -FRAME_HEIGHT;
    frame_description.bmiHeader.biPlanes = 1;
    frame_description.bmiHeader.biBitCount = 32;
    frame_description.bmiHeader.biCompression = BI_RGB;

    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = program_instance;
    window_class.hIcon = LoadIconA(program_instance, MAKEINTRESOURCEA(ICON_GAME));
    window_class.hIconSm = window_class.hIcon;
    window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = WINDOW_CLASS;
    register_window_class(window_class);

#if defined(MOLVO_W95)
    DWORD style = WS_POPUP;
#else
    DWORD style = WS_OVERLAPPEDWINDOW;
    fit_stored_window();
#endif
    const ConfigWindow window = config_window();
    game_window = create_window(WINDOW_CLASS, nullptr, style, window.left, window.top, window.width, window.height,
                                nullptr);
    if (game_window == nullptr) return 0;
    game_dc = GetDC(game_window);
    return 1;
}

void destroy_game_window() {
    if (game_window == nullptr) return;
    if (IsWindow(game_window)) {
        ReleaseDC(game_window, game_dc);
        DestroyWindow(game_window);
    }
    game_window = nullptr;
    game_dc = nullptr;
}

#if !defined(MOLVO_W95)
namespace {

// Wine holds the pointer for a window that fills the screen, in a window of
// its own that then takes every click, and keeps holding it after the game's
// window has its frame again. Holding the pointer to the window and letting
// it go at once ends that; elsewhere it changes nothing.
void release_pointer_hold() {
    RECT rect;
    if (GetWindowRect(game_window, &rect)) ClipCursor(&rect);
    ClipCursor(nullptr);
}

}  // namespace

void toggle_fullscreen() {
    LONG style = GetWindowLongA(game_window, GWL_STYLE);
    if (style & WS_OVERLAPPEDWINDOW) {
        saved_placement.length = sizeof(saved_placement);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof(monitor);
        if (GetWindowPlacement(game_window, &saved_placement) &&
            GetMonitorInfoA(MonitorFromWindow(game_window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
            SetWindowLongA(game_window, GWL_STYLE, style & ~LONG(WS_OVERLAPPEDWINDOW));
            // Stored first: the window's changes on the way to fullscreen are not stored.
            config_store_fullscreen(1);
            MoveWindow(game_window, monitor.rcMonitor.left, monitor.rcMonitor.top,
                       monitor.rcMonitor.right - monitor.rcMonitor.left,
                       monitor.rcMonitor.bottom - monitor.rcMonitor.top, FALSE);
        }
    } else {
        SetWindowLongA(game_window, GWL_STYLE, style | LONG(WS_OVERLAPPEDWINDOW));
        SetWindowPlacement(game_window, &saved_placement);
        release_pointer_hold();
        config_store_fullscreen(0);
    }
    picture_lost = true;
}
#endif

void save_window_rect() {
    if (!window_active || window_minimized || IsIconic(game_window) || game_config.fullscreen != 0) return;
    RECT rect;
    if (!GetWindowRect(game_window, &rect)) return;
    config_store_window({rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top});
}

// Beside the picture (the black sides, the frame, the title bar, another
// window) the system pointer shows and the game's pointer goes away.
void update_mouse_position() {
    POINT point = button_point;
    bool on_window = true;
    if (!button_seen) {
        if (!GetCursorPos(&point)) return;
        on_window = WindowFromPoint(point) == game_window;
        if (!ScreenToClient(game_window, &point)) return;
    }
    button_seen = false;
    int32_t x, y;
    if (!client_to_frame(picture_filling_height(client_width, client_height), point.x, point.y, &x, &y)) return;
    input_state.pointer_x = x;
    input_state.pointer_y = game_pointer_row(y, on_window && pointer_over_picture(x, y), input_state.held);
}

int32_t host_poll() {
    drain_messages();
    while (window_minimized && !quit_requested) {
        Sleep(10);
        button_seen = false;  // a press on a minimised window has no place in the picture
        drain_messages();
    }
    update_mouse_position();
    int32_t tick = clock_ticks();
    audio_advance(tick);
    return tick;
}

int32_t host_wait() {
    Sleep(16);
    return clock_ticks();
}

#if !defined(MOLVO_W95)
namespace {

// A top-down DIB of count rows of the client's width.
const BITMAPINFO& client_rows_description(int32_t count) {
    client_description.bmiHeader = frame_description.bmiHeader;
    client_description.bmiHeader.biWidth = client_width;
    client_description.bmiHeader.biHeight = -count;
    return client_description;
}

// Hands the client area to GDI, its rows as a DIB of their own so that the
// area's first row is the DIB's row 0.
void hand_over(ViewRect area) {
    const uint32_t* first_row = client_pixels.get() + size_t(area.y) * size_t(client_width);
    SetDIBitsToDevice(game_dc, area.x, area.y, DWORD(area.width), DWORD(area.height), area.x, 0, 0,
                      UINT(area.height), first_row, &client_rows_description(area.height), DIB_RGB_COLORS);
}

// The picture scaled here into a DIB of the client's size, whole or only
// where the frame changed, and what was drawn handed to GDI; false when the
// size is beyond the scaler or the memory for it cannot be had.
bool present_scaled(const FrameChanges& changed, bool whole) {
    whole = whole || picture_scaler.width != client_width || picture_scaler.height != client_height;
    const ViewRect picture = picture_filling_height(client_width, client_height);
    if (!scaler_prepare(picture_scaler, client_width, client_height, picture, GDI_PIXELS)) return false;
    size_t needed = size_t(client_width) * size_t(client_height);
    if (needed > client_pixel_capacity) {
        // Grown only when the window grows, never per frame.
        client_pixels.reset(new (std::nothrow) uint32_t[needed]);
        client_pixel_capacity = client_pixels ? needed : 0;
        if (!client_pixels) return false;
        whole = true;
    }
    if (whole) {
        scale_frame(picture_scaler, frame_buffer, client_pixels.get(), size_t(client_width));
        hand_over({0, 0, client_width, client_height});
        return true;
    }
    for (int32_t i = 0; i < changed.count; ++i) {
        const ViewRect area = scaled_area(picture_scaler, changed.rects[i]);
        if (area.width == 0) continue;  // cut off at the sides of a narrow client
        scale_area(picture_scaler, frame_buffer, client_pixels.get(), size_t(client_width), area);
        hand_over(area);
    }
    return true;
}

// GDI's own smoothing stretch: the way for a client the scaler cannot hold.
void present_stretched() {
    convert_pixels(frame_buffer, frame32, FRAME_WIDTH * FRAME_HEIGHT, GDI_PIXELS);
    ViewRect picture = picture_filling_height(client_width, client_height);
    SetStretchBltMode(game_dc, HALFTONE);
    StretchDIBits(game_dc, picture.x, 0, picture.width, client_height, 0, 0, FRAME_WIDTH, FRAME_HEIGHT, frame32,
                  &frame_description, DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace
#endif

// Shows what changed since the last present, looked for only where the core
// drew, or the whole picture when the window needs it back.
#if defined(MOLVO_W95)
namespace {

// The 32-bit build shows the frame unscaled on its 640x480 display: only
// the changed parts are converted and handed to GDI, each part's rows as a
// DIB of their own so that its first row is the DIB's row 0.
void present_unscaled(const FrameChanges& changed) {
    BITMAPINFO rows = frame_description;
    for (int32_t i = 0; i < changed.count; ++i) {
        const FrameArea& part = changed.rects[i];
        for (int32_t y = part.y; y < part.y + part.height; ++y) {
            const size_t at = size_t(y) * FRAME_WIDTH + size_t(part.x);
            convert_pixels(frame_buffer + at, frame32 + at, size_t(part.width), GDI_PIXELS);
        }
        rows.bmiHeader.biHeight = -part.height;
        SetDIBitsToDevice(game_dc, part.x, part.y, DWORD(part.width), DWORD(part.height), part.x, 0, 0,
                          UINT(part.height), frame32 + size_t(part.y) * FRAME_WIDTH, &rows, DIB_RGB_COLORS);
    }
}

}  // namespace
#endif

void host_present() {
    if (window_minimized || game_dc == nullptr || client_width <= 0 || client_height <= 0) return;
    const FrameChanges drawn = frame_take_changes();
    const bool whole = picture_lost;
    FrameChanges changed{0, {}};
    if (whole) std::memcpy(shown_frame, frame_buffer, sizeof shown_frame);
    else changed = take_changed_parts(frame_buffer, shown_frame, drawn);
    if (!whole && changed.count == 0) return;
    picture_lost = false;
#if defined(MOLVO_W95)
    present_unscaled(whole ? FrameChanges{1, {{0, 0, FRAME_WIDTH, FRAME_HEIGHT}}} : changed);
#else
    if (!present_scaled(changed, whole)) present_stretched();
#endif
}
