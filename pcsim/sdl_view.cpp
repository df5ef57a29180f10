// The SDL window and sound device of molvo-dos: display memory shown as
// it is, keys turned into set-1 scan codes, mouse motion into mickeys, and
// the card's samples queued to the sound device.
#include "pcsim/frontend.h"

#include <cstring>

#include "pcsim/pcsim.h"

#ifdef MOLVO_HAVE_SDL
#include <SDL.h>

namespace {

// Shows the machine's display in an SDL window, passes the window's keys and mouse to the machine
// and queues the card's samples for playback. The state is shared in these variables: sdl_open
// makes the window, sdl_frame and sdl_audio work on it at each refresh, and sdl_close releases
// everything. The sound device is opened later, by sdl_audio, as its format is known only once the
// card has played. Without MOLVO_HAVE_SDL, stubs take the place of all this.
SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* texture;
SDL_AudioDeviceID audio;
// The format last tried, whether or not the device opened; a different one from the card closes
// the device and starts again.
int audio_bits;
int64_t audio_rate_num, audio_rate_den;
// How many samples, not bytes, of the played list are already queued; back to 0 when the list is
// discarded.
size_t audio_sent;
int32_t buttons;
KeyQueue keys;
bool audio_failed;  // the device did not open for the current format: not asked again

// Set-1 scan codes of the SDL scan codes; 0x100 marks the E0 prefix.
int scan_code_of(SDL_Scancode code) {
    // SDL numbers the letters alphabetically while set 1 follows the rows of the keyboard, so they
    // need a table.
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        return letters[code - SDL_SCANCODE_A];
    }
    // Both number the digits 1 to 9 and then 0, so one offset serves: 1 gives 0x02 and 0 gives
    // 0x0B.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) return 0x02 + (code - SDL_SCANCODE_1);
    // F1 to F10 run from 0x3B to 0x44; F11 and F12 do not follow on and are in the switch.
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) return 0x3B + (code - SDL_SCANCODE_F1);
    switch (code) {
        case SDL_SCANCODE_RETURN: return 0x1C;
        case SDL_SCANCODE_ESCAPE: return 0x01;
        case SDL_SCANCODE_BACKSPACE: return 0x0E;
        case SDL_SCANCODE_TAB: return 0x0F;
        case SDL_SCANCODE_SPACE: return 0x39;
        case SDL_SCANCODE_MINUS: return 0x0C;
        case SDL_SCANCODE_EQUALS: return 0x0D;
        case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
        case SDL_SCANCODE_BACKSLASH: return 0x2B;
        case SDL_SCANCODE_SEMICOLON: return 0x27;
        case SDL_SCANCODE_APOSTROPHE: return 0x28;
        case SDL_SCANCODE_GRAVE: return 0x29;
        case SDL_SCANCODE_COMMA: return 0x33;
        case SDL_SCANCODE_PERIOD: return 0x34;
        case SDL_SCANCODE_SLASH: return 0x35;
        case SDL_SCANCODE_LSHIFT: return 0x2A;
        case SDL_SCANCODE_RSHIFT: return 0x36;
        case SDL_SCANCODE_LCTRL: return 0x1D;
        case SDL_SCANCODE_RCTRL: return 0x11D;
        case SDL_SCANCODE_LALT: return 0x38;
        case SDL_SCANCODE_RALT: return 0x138;
        case SDL_SCANCODE_F11: return 0x57;
        case SDL_SCANCODE_F12: return 0x58;
        case SDL_SCANCODE_HOME: return 0x147;
        case SDL_SCANCODE_UP: return 0x148;
        case SDL_SCANCODE_PAGEUP: return 0x149;
        case SDL_SCANCODE_LEFT: return 0x14B;
        case SDL_SCANCODE_RIGHT: return 0x14D;
        case SDL_SCANCODE_END: return 0x14F;
        case SDL_SCANCODE_DOWN: return 0x150;
        case SDL_SCANCODE_PAGEDOWN: return 0x151;
        case SDL_SCANCODE_INSERT: return 0x152;
        case SDL_SCANCODE_DELETE: return 0x153;
        case SDL_SCANCODE_KP_ENTER: return 0x11C;
        case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
        case SDL_SCANCODE_KP_MINUS: return 0x4A;
        case SDL_SCANCODE_KP_PLUS: return 0x4E;
        case SDL_SCANCODE_KP_5: return 0x4C;
        // 0 stands for a key without a code, which sdl_frame ignores.
        default: return 0;
    }
}

// SDL numbers the middle button before the right one, the machine has them the other way round.
// Other buttons give 0 and change nothing.
int button_bit(uint8_t button) {
    return button == SDL_BUTTON_LEFT ? 1 : button == SDL_BUTTON_RIGHT ? 2 : button == SDL_BUTTON_MIDDLE ? 4 : 0;
}

}  // namespace

bool sdl_available() { return true; }

const char* sdl_error() { return SDL_GetError(); }

bool sdl_open() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) return false;
    window = SDL_CreateWindow("MOLVO (DOS)", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                              SDL_WINDOW_RESIZABLE);
    if (!window) return false;
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) return false;
    // Drawing keeps to 640 by 480 coordinates and SDL scales it when the window is resized.
    SDL_RenderSetLogicalSize(renderer, 640, 480);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, 640, 480);
    if (!texture) return false;
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

bool sdl_frame(const std::vector<uint8_t>& vram, int video_mode) {
    // A line is 640 pixels of two bytes, hence 1280. The texture takes the first 614400 bytes, so
    // vram must hold at least that many. In other modes the window is just cleared.
    if (video_mode == 0x111) SDL_UpdateTexture(texture, nullptr, vram.data(), 1280);
    SDL_RenderClear(renderer);
    if (video_mode == 0x111) SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            // The caller ends the run on false.
            case SDL_QUIT: return false;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                int scan = scan_code_of(event.key.keysym.scancode);
                if (!scan) break;
                // The prefix goes before the release as well as the press, and a release has bit 7
                // set: cursor up, 0x148, sends E0 48 and later E0 C8.
                if (scan & 0x100) key_queue_push(keys, 0xE0);
                key_queue_push(keys, uint8_t((scan & 0x7F) | (event.type == SDL_KEYUP ? 0x80 : 0)));
                break;
            }
            case SDL_MOUSEMOTION: pcsim_mouse_move(event.motion.xrel, event.motion.yrel); break;
            case SDL_MOUSEBUTTONDOWN:
                buttons |= button_bit(event.button.button);
                pcsim_mouse_buttons(buttons);
                break;
            case SDL_MOUSEBUTTONUP:
                buttons &= ~button_bit(event.button.button);
                pcsim_mouse_buttons(buttons);
                break;
            default: break;
        }
    }
    // Done on every frame, even without new events, so that bytes still in the queue can move on.
    for (uint8_t scan : key_queue_take(keys)) pcsim_key(scan);
    return true;
}

void sdl_audio(bool discard) {
    const PcsimPlayed& played = pcsim_played();
    // Until something was played there is no format to open a device with.
    if (!played.bits) return;
    bool same = played.bits == audio_bits && played.rate_num == audio_rate_num && played.rate_den == audio_rate_den;
    if (!same) {
        if (audio) SDL_CloseAudioDevice(audio);
        audio = 0;
        // A new format gets its own try, even if the last one failed.
        audio_failed = false;
        audio_bits = played.bits;
        audio_rate_num = played.rate_num;
        audio_rate_den = played.rate_den;
    }
    if (!audio && !audio_failed) {
        SDL_AudioSpec want{}, have{};
        // Adding half the divisor rounds to the nearest rate: 1000000 / 60 gives 16667, not 16666.
        want.freq = int((played.rate_num + played.rate_den / 2) / played.rate_den);
        want.format = played.bits == 16 ? AUDIO_S16SYS : AUDIO_U8;
        want.channels = 1;
        want.samples = 1024;
        // The final 0 allows SDL no changes to the format, so it converts where needed and have
        // can be ignored.
        audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!audio) {
            audio_failed = true;
            return;
        }
        // Playback begins with what comes after this point, not with the backlog.
        audio_sent = played.bits == 16 ? played.samples16.size() : played.bytes8.size();
        // SDL opens devices paused.
        SDL_PauseAudioDevice(audio, 0);
    }
    // The device failed for this format; the samples are still dropped when allowed, so the list
    // does not grow.
    if (!audio) {
        if (discard) pcsim_discard_played();
        audio_sent = 0;
        return;
    }
    if (played.bits == 16) {
        size_t n = played.samples16.size();
        // SDL counts in bytes: 800 new samples are 1600.
        if (n > audio_sent) SDL_QueueAudio(audio, played.samples16.data() + audio_sent, uint32_t((n - audio_sent) * 2));
        audio_sent = n;
    } else {
        size_t n = played.bytes8.size();
        if (n > audio_sent) SDL_QueueAudio(audio, played.bytes8.data() + audio_sent, uint32_t(n - audio_sent));
        audio_sent = n;
    }
    // SDL_QueueAudio has made its own copy, so the samples can go at once. Without discard the
    // list keeps growing and audio_sent marks where the next call goes on.
    if (discard) {
        pcsim_discard_played();
        audio_sent = 0;
    }
}

// Goes in reverse order of creation, as the texture belongs to the renderer and the renderer to
// the window. The checks let it cope with parts that were not made.
void sdl_close() {
    if (audio) SDL_CloseAudioDevice(audio);
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
}

#else

bool sdl_available() { return false; }
const char* sdl_error() { return "built without SDL"; }
bool sdl_open() { return false; }
// True, because false would mean that the window was closed.
bool sdl_frame(const std::vector<uint8_t>&, int) { return true; }
void sdl_audio(bool) {}
void sdl_close() {}

#endif
