#include "core/image.h"

uint16_t* image_load(const char*, uint16_t*, int32_t, int32_t*, int32_t*, int32_t, int32_t) { return nullptr; }
uint16_t* image_load_handle(ResourceHandle*, int32_t, uint16_t*, int32_t, int32_t*, int32_t*, int32_t, int32_t) {
    return nullptr;
}
void image_free(uint16_t*) {}
void clip_rect(BlitRect*) {}
void blit(BlitRect*, const BlitRect*, int) {}
