// The 64-bit Windows build's presentation at a 1280x960 client: ours
// (the frame scaled here with smoothing into a DIB of the client's size,
// handed to GDI unscaled) against the old way (the frame converted to 32
// bits and stretched by GDI in HALFTONE mode), in the same run, on the
// same window. Every present shows a changed frame. Run under Wine on a
// virtual display (bench/run-windows-present-bench.sh); prints one line a
// way and the ratio.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "hostkit/picture_scaler.h"
#include "hostkit/window_geometry.h"

namespace {

constexpr int CLIENT_WIDTH = 1280, CLIENT_HEIGHT = 960;

HDC window_dc;
std::vector<uint16_t> frame(640 * 480);

// A frame like the game's: a painted scene (smooth shades with detail) that
// moves a little every present, so nothing can be skipped.
void draw_frame(int n) {
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            int r = (x + n) & 31, g = ((y * 2 + x / 4 + n) >> 1) & 63, b = ((x ^ y) + n / 2) & 31;
            frame[size_t(y) * 640 + x] = uint16_t(r << 11 | g << 5 | b);
        }
}

BITMAPINFO description(int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

auto scaler = std::make_unique<PictureScaler>();
std::vector<uint32_t> client_pixels(size_t(CLIENT_WIDTH) * CLIENT_HEIGHT);
std::vector<uint32_t> frame32(640 * 480);

void present_ours() {
    scaler_prepare(*scaler, CLIENT_WIDTH, CLIENT_HEIGHT, picture_filling_height(CLIENT_WIDTH, CLIENT_HEIGHT), GDI_PIXELS);
    scale_frame(*scaler, frame.data(), client_pixels.data(), CLIENT_WIDTH);
    BITMAPINFO info = description(CLIENT_WIDTH, CLIENT_HEIGHT);
    SetDIBitsToDevice(window_dc, 0, 0, CLIENT_WIDTH, CLIENT_HEIGHT, 0, 0, 0, CLIENT_HEIGHT, client_pixels.data(),
                      &info, DIB_RGB_COLORS);
}

void present_old() {
    convert_pixels(frame.data(), frame32.data(), frame32.size(), GDI_PIXELS);
    BITMAPINFO info = description(640, 480);
    ViewRect picture = picture_filling_height(CLIENT_WIDTH, CLIENT_HEIGHT);
    SetStretchBltMode(window_dc, HALFTONE);
    StretchDIBits(window_dc, picture.x, 0, picture.width, CLIENT_HEIGHT, 0, 0, 640, 480, frame32.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
}

void scale_only() {
    scaler_prepare(*scaler, CLIENT_WIDTH, CLIENT_HEIGHT, picture_filling_height(CLIENT_WIDTH, CLIENT_HEIGHT), GDI_PIXELS);
    scale_frame(*scaler, frame.data(), client_pixels.data(), CLIENT_WIDTH);
}

void hand_over_only() {
    BITMAPINFO info = description(CLIENT_WIDTH, CLIENT_HEIGHT);
    SetDIBitsToDevice(window_dc, 0, 0, CLIENT_WIDTH, CLIENT_HEIGHT, 0, 0, 0, CLIENT_HEIGHT, client_pixels.data(),
                      &info, DIB_RGB_COLORS);
}

double now_ms() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// The median time of one present over rounds of count presents each; a
// pixel read at the end of each round waits until the display has taken
// every drawing request.
double measure(void (*present)(), int rounds, int count) {
    std::vector<double> per_present;
    int n = 0;
    for (int round = 0; round < rounds; ++round) {
        double start = now_ms();
        for (int i = 0; i < count; ++i) {
            draw_frame(n++);
            present();
        }
        GetPixel(window_dc, CLIENT_WIDTH / 2, CLIENT_HEIGHT / 2);
        per_present.push_back((now_ms() - start) / count);
    }
    // Drawing the test frame is no part of a present: taken off below.
    std::sort(per_present.begin(), per_present.end());
    return per_present[per_present.size() / 2];
}

double frame_drawing_ms(int count) {
    double start = now_ms();
    for (int i = 0; i < count; ++i) draw_frame(i);
    return (now_ms() - start) / count;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int count = 30;
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "MOLVO_PRESENT_BENCH";
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassA(&window_class);
    HWND window = CreateWindowExA(0, window_class.lpszClassName, "present", WS_POPUP | WS_VISIBLE, 0, 0, CLIENT_WIDTH,
                                  CLIENT_HEIGHT, nullptr, nullptr, window_class.hInstance, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "windows_present_bench: no window\n");
        return 1;
    }
    window_dc = GetDC(window);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);

    present_ours();  // warm up both ways
    present_old();
    double drawing = frame_drawing_ms(count);
    double ours = measure(present_ours, rounds, count) - drawing;
    double old = measure(present_old, rounds, count) - drawing;
    std::printf("present %dx%d, ours (own smoothing scale, unscaled SetDIBitsToDevice): %.2f ms\n", CLIENT_WIDTH,
                CLIENT_HEIGHT, ours);
    std::printf("present %dx%d, old (HALFTONE StretchDIBits): %.2f ms\n", CLIENT_WIDTH, CLIENT_HEIGHT, old);
    std::printf("present ratio (old / ours): %.1fx\n", old / ours);
    double scaling = measure(scale_only, rounds, count) - drawing;
    double hand_over = measure(hand_over_only, rounds, count) - drawing;
    std::printf("  of ours: scaling %.2f ms, SetDIBitsToDevice %.2f ms\n", scaling, hand_over);
    ReleaseDC(window, window_dc);
    DestroyWindow(window);
    return 0;
}
