// The one game window: class, window procedure, input, presentation.
#include <windows.h>

#include "core/host.h"
#include "core/saves.h"
#include "win/picture_geometry.h"
#include "win/win_host.h"

HWND game_window;
HDC game_dc;
int32_t client_width = BUILD_W95 ? 640 : 1280;
int32_t client_height = BUILD_W95 ? 480 : 960;
volatile int32_t window_minimized;
int32_t window_active;

namespace {

constexpr char WINDOW_CLASS[] = "MOLVO_WND";
constexpr UINT WAVE_BUFFER_DONE = 0x3BD;  // MM_WOM_DONE

uint32_t frame32[FRAME_WIDTH * FRAME_HEIGHT];
BITMAPINFO frame_description;
#if !defined(MOLVO_W95)
WINDOWPLACEMENT saved_placement;
#endif

void alt_enter() {
#if !defined(MOLVO_W95)
    toggle_fullscreen();
#endif
}

void press(int32_t bit) {
    input_state.held |= bit;
    input_state.clicked |= bit;
}

void release(int32_t bit) { input_state.held &= ~bit; }

RECT outer_rect_of_client(LONG width, LONG height) {
    RECT rect = {0, 0, width, height};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    return rect;
}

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
            host_present();
            return 0;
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
            return DefWindowProcA(window, message, wparam, lparam);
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
            if (GetAsyncKeyState(VK_MENU) != 0 && wparam == VK_RETURN) alt_enter();
            return 0;
        case WM_SYSKEYDOWN:
            if (wparam == VK_RETURN) alt_enter();
            return 0;  // every other key too: Alt+F4 and F10 do nothing
        case WM_KEYUP:
            if (wparam == VK_F5) game_save();
            if (wparam == VK_F9) game_load();
            return 0;
        case WM_SYSKEYUP:
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            press(INPUT_LEFT);
            SetCapture(window);
            return 0;
        case WM_LBUTTONUP:
            release(INPUT_LEFT);
            ReleaseCapture();
            return 0;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            press(INPUT_RIGHT);
            return 0;
        case WM_RBUTTONUP:
            release(INPUT_RIGHT);
            return 0;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            press(INPUT_MIDDLE);
            return 0;
        case WM_MBUTTONUP:
            release(INPUT_MIDDLE);
            return 0;
        case WAVE_BUFFER_DONE:
            if (audio_running) ReleaseSemaphore(buffer_done, 1, nullptr);
            return 0;
        default:
            return DefWindowProcA(window, message, wparam, lparam);
    }
}

void drain_messages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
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

    WNDCLASSEXA window_class = {};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = program_instance;
    window_class.hIcon = LoadIconA(program_instance, MAKEINTRESOURCEA(ICON_GAME));
    window_class.hIconSm = window_class.hIcon;
    window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = WINDOW_CLASS;
    RegisterClassExA(&window_class);

#if defined(MOLVO_W95)
    DWORD style = WS_POPUP;
#else
    DWORD style = WS_OVERLAPPEDWINDOW;
    // No rectangle stored (a width or height of 0, or a damaged negative
    // one): a 1280x960 client area centred on the primary screen.
    if (game_config.window_width <= 0 || game_config.window_height <= 0) {
        RECT rect = outer_rect_of_client(1280, 960);
        game_config.window_width = rect.right - rect.left;
        game_config.window_height = rect.bottom - rect.top;
        game_config.window_left = (GetSystemMetrics(SM_CXSCREEN) - game_config.window_width) / 2;
        game_config.window_top = (GetSystemMetrics(SM_CYSCREEN) - game_config.window_height) / 2;
    }
#endif
    game_window = CreateWindowExA(0, WINDOW_CLASS, nullptr, style, game_config.window_left,
                                  game_config.window_top, game_config.window_width, game_config.window_height,
                                  nullptr, nullptr, program_instance, nullptr);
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
void toggle_fullscreen() {
    LONG style = GetWindowLongA(game_window, GWL_STYLE);
    uint8_t was_fullscreen = game_config.fullscreen;
    if (style & WS_OVERLAPPEDWINDOW) {
        saved_placement.length = sizeof(saved_placement);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof(monitor);
        if (GetWindowPlacement(game_window, &saved_placement) &&
            GetMonitorInfoA(MonitorFromWindow(game_window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
            SetWindowLongA(game_window, GWL_STYLE, style & ~LONG(WS_OVERLAPPEDWINDOW));
            game_config.fullscreen = 1;
            MoveWindow(game_window, monitor.rcMonitor.left, monitor.rcMonitor.top,
                       monitor.rcMonitor.right - monitor.rcMonitor.left,
                       monitor.rcMonitor.bottom - monitor.rcMonitor.top, FALSE);
        }
    } else {
        SetWindowLongA(game_window, GWL_STYLE, style | LONG(WS_OVERLAPPEDWINDOW));
        SetWindowPlacement(game_window, &saved_placement);
        game_config.fullscreen = 0;
    }
    if (game_config.fullscreen != was_fullscreen) config_save();
}
#endif

void save_window_rect() {
    if (!window_active || window_minimized || IsIconic(game_window) || game_config.fullscreen != 0) return;
    RECT rect;
    if (!GetWindowRect(game_window, &rect)) return;
    game_config.window_left = rect.left;
    game_config.window_top = rect.top;
    game_config.window_width = rect.right - rect.left;
    game_config.window_height = rect.bottom - rect.top;
    config_save();
}

void update_mouse_position() {
    POINT point;
    if (!GetCursorPos(&point) || !ScreenToClient(game_window, &point)) return;
    map_pointer(point.x, point.y, client_width, client_height, &input_state.pointer_x, &input_state.pointer_y);
}

int32_t host_poll() {
    drain_messages();
    while (window_minimized && !quit_requested) {
        Sleep(10);
        drain_messages();
    }
    update_mouse_position();
    return clock_ticks();
}

int32_t host_wait() {
    Sleep(16);
    return clock_ticks();
}

void host_present() {
    if (window_minimized || game_dc == nullptr) return;
    convert_pixels(frame_buffer, frame32, FRAME_WIDTH * FRAME_HEIGHT);
#if defined(MOLVO_W95)
    SetDIBitsToDevice(game_dc, 0, 0, FRAME_WIDTH, FRAME_HEIGHT, 0, 0, 0, FRAME_HEIGHT, frame32, &frame_description,
                      DIB_RGB_COLORS);
#else
    PicturePlacement picture = picture_placement(client_width, client_height);
    SetStretchBltMode(game_dc, HALFTONE);
    StretchDIBits(game_dc, picture.x, 0, picture.width, client_height, 0, 0, FRAME_WIDTH, FRAME_HEIGHT, frame32,
                  &frame_description, DIB_RGB_COLORS, SRCCOPY);
#endif
}
