// The game's own pointer: animated strips CUR_0 to CUR_5 and the held item.
//
// Each frame the main loop puts back the pixels saved under the pointer,
// lets the screen draw, then saves what lies under the new position and
// draws the pointer over it.
#include "core/pointer.h"

#include <cstring>

#include "core/host.h"

PointerState pointer;
int32_t pointer_kind;

void pointer_picture_name(int index, char name[8]) {
    std::memcpy(name, "CUR_X", sizeof "CUR_X");
    name[4] = char('0' + index);
}

void pointer_load_all() {
    char name[8];
    for (int i = 0; i < POINTER_PICTURES; ++i) {
        pointer_picture_name(i, name);
        PointerImage& image = pointer.images[i];
        int32_t width = 0, height = 0;
        uint16_t* pixels = image_load(name, nullptr, 0, &width, &height, 0, 0);
        // A picture wider than the save area or shorter than one frame cannot be drawn.
        if (!pixels || width <= 0 || width > POINTER_MAX_SIZE || height < width) {
            if (pixels) image_free(pixels);
            image = PointerImage{};
            continue;
        }
        image = PointerImage{width, height, 0, pixels};
    }
}

void pointer_free_all() {
    for (int i = 0; i < POINTER_PICTURES; ++i) {
        if (pointer.images[i].pixels) image_free(pointer.images[i].pixels);
        pointer.images[i] = PointerImage{};
    }
    pointer.images[POINTER_HELD_ITEM] = PointerImage{};
}

void pointer_set_item(uint16_t* pixels, int32_t size, int32_t frame) {
    if (!pixels || size <= 0 || size > POINTER_MAX_SIZE) {
        pointer.images[POINTER_HELD_ITEM] = PointerImage{};
        return;
    }
    // An icon holds two frames: normal, then highlighted.
    pointer.images[POINTER_HELD_ITEM] = PointerImage{size, size * 2, frame, pixels};
}

void pointer_restore() {
    BlitRect& kept = pointer.saved_rect;
    if (!kept.pixels || kept.width <= 0 || kept.height <= 0) return;
    BlitRect source{0, 0, kept.width, kept.height, pointer.save_pitch, POINTER_MAX_SIZE, pointer.save_area};
    blit(&kept, &source, 0);
}

void pointer_draw() {
    pointer.saved_rect = BlitRect{};
    if (pointer_kind < 0 || pointer_kind >= POINTER_KINDS) return;
    const PointerImage& image = pointer.images[pointer_kind];
    int32_t size = image.width;
    if (!image.pixels || size <= 0 || size > POINTER_MAX_SIZE || image.height < size) return;
    int32_t frames = image.height / size;
    int32_t frame = pointer_kind == POINTER_HELD_ITEM ? image.frame : (tick_count / 12) % frames;
    if (frame < 0 || frame >= frames) frame = 0;
    int32_t half = size / 2;
    int32_t x = input_state.pointer_x - half;
    int32_t y = input_state.pointer_y - half;
    BlitRect rect{x, y, size, size, FRAME_PITCH, FRAME_HEIGHT, frame_buffer};
    clip_rect(&rect);
    if (rect.width <= 0 || rect.height <= 0) return;
    pointer.save_pitch = size * 2;
    BlitRect save{0, 0, rect.width, rect.height, size * 2, size, pointer.save_area};
    blit(&save, &rect, 0);
    BlitRect source{rect.x - x, rect.y - y, size, size, size * 2, size, image.pixels + frame * size * size};
    blit(&rect, &source, 1);
    pointer.saved_rect = rect;
}

void pointer_reset() {
    pointer.saved_rect = BlitRect{};
    pointer.save_pitch = 0;
}
