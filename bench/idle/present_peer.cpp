// The peer of the idle-screen benchmark: what a host that shows every frame
// does, 60 times a second, on a still picture: the whole 640x480 RGB565
// frame uploaded and drawn scaled into a 1280x960 window.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// RGB565 pixels, two bytes each, so a row takes 1280 bytes, the pitch given to SDL_UpdateTexture.
// Filled once and uploaded unchanged every frame.
uint16_t frame[640 * 480];
}

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "present_peer: %s\n", SDL_GetError());
        return 1;
    }
    // Unsigned multiplication wraps at 32 bits and the top half becomes the pixel: i = 1 gives
    // 40503.
    for (int i = 0; i < 640 * 480; ++i) frame[i] = uint16_t(i * 2654435761u >> 16);
    SDL_Window* window = SDL_CreateWindow("present peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280,
                                          960, SDL_WINDOW_RESIZABLE);
    // Must come before the texture is created, because SDL fixes a texture's scale mode at
    // creation.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (!renderer && window) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565,
                                                        SDL_TEXTUREACCESS_STREAMING, 640, 480)
                                    : nullptr;
    // A failed window or renderer leaves the texture null too, so one test covers all three.
    if (!texture) {
        std::fprintf(stderr, "present_peer: %s\n", SDL_GetError());
        return 1;
    }
    const Uint64 frequency = SDL_GetPerformanceFrequency(), start = SDL_GetPerformanceCounter();
    for (Uint64 frame_number = 1;; ++frame_number) {
        SDL_Event event;
        // Quitting jumps to the last frame number; that frame is still presented before the loop
        // ends.
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) frame_number = Uint64(seconds) * 60;
        SDL_UpdateTexture(texture, nullptr, frame, 1280);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        if (frame_number >= Uint64(seconds) * 60) break;
        // Due times count from the start, so delay errors do not add up: frame 90 is due at 1.5 s.
        // A late frame skips the wait.
        const Uint64 due = start + frame_number * frequency / 60, now = SDL_GetPerformanceCounter();
        if (due > now) SDL_Delay(Uint32((due - now) * 1000 / frequency));
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
