// The molvo-dos front end: scripted input, screenshots, the played sound
// and the port trace around a run of the simulated PC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScriptEvent {
    int32_t frame;           // display refresh, 1-based
    enum Kind { MOVE, DOWN, UP, SCAN } kind;
    int32_t x = 0, y = 0;    // MOVE: absolute pointer position
    int32_t button = 0;      // DOWN, UP: 1 left, 2 right, 4 middle
    uint8_t scan = 0;        // SCAN
};

// Parses the scripted input: 'N move X Y', 'N down|up left|right|middle',
// 'N key esc|f5|f9|f12', 'N quit' (F12), 'N scan HEX' (one raw scan-code
// byte); '#' starts a comment. A key is pressed at N and released at N + 3.
// false with a one-line message in error.
bool parse_script(const std::string& text, std::vector<ScriptEvent>& events, std::string& error);

// Key bytes from the window on their way to the keyboard controller. A key
// let go in the same retrace in which it went down is released one retrace
// later, so that a program that looks at its key table once a retrace (the
// installer) sees every short tap; everything after it waits with it, so
// the order stays.
struct KeyQueue {
    std::vector<uint8_t> pending;  // set-1 bytes, E0 prefixes included
};
void key_queue_push(KeyQueue& queue, uint8_t scan);
// The bytes to hand to the keyboard controller at this retrace.
std::vector<uint8_t> key_queue_take(KeyQueue& queue);

// Pictures and sound files.
bool write_shot(const std::string& path, const std::vector<uint8_t>& vram);  // BMP when .bmp, else raw RGB565
bool write_played_wave(const std::string& path);  // what the card played

// The SDL window and sound (only when built with SDL).
bool sdl_available();
bool sdl_open();
// Why sdl_open failed.
const char* sdl_error();
// Shows display memory and turns window events into keys and mouse; false
// once the window is closed.
bool sdl_frame(const std::vector<uint8_t>& vram, int video_mode);
// Hands the card's newly played samples to the sound device; with discard
// they are then dropped from the machine's record.
void sdl_audio(bool discard);
void sdl_close();
