/*
 * Each event is handled before its type is tested; an early return leaves later ones in SDL's
 * queue.
 */
#include "sdl/frame_events.h"

ButtonEventAt take_frame_events(void (*handle)(const SDL_Event&)) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        handle(event);
        if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP)
            return {true, event.button.x, event.button.y};
    }
    return {false, 0, 0};
}
