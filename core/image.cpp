// Picture loading (16-bit BMP) and rectangle clipping and copying.
#include "core/image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/byte_reader.h"

namespace {

constexpr int32_t HEADER_BYTES = 54;  // 14-byte file header + 40-byte info header
// Pictures wider or taller than this are refused as damaged.
constexpr int32_t MAX_SIDE = 16384;

}  // namespace

uint16_t* image_load(const char* name, uint16_t* destination, int32_t pitch,
                     int32_t* width_out, int32_t* height_out, int32_t room_width, int32_t room_height) {
    int32_t size = -1;
    ResourceHandle handle = resource_open(name, RESOURCE_IMAGE, &size);
    if (handle.kind == ResourceHandle::NONE) return nullptr;
    uint16_t* pixels = image_load_handle(&handle, size, destination, pitch, width_out, height_out,
                                         room_width, room_height);
    resource_close(&handle);
    return pixels;
}

uint16_t* image_load_handle(ResourceHandle* handle, int32_t size, uint16_t* destination, int32_t pitch,
                            int32_t* width_out, int32_t* height_out, int32_t room_width, int32_t room_height) {
    uint8_t header[HEADER_BYTES];
    if (!resource_read(handle, header, HEADER_BYTES)) return nullptr;
    ByteReader reader(header, sizeof header);
    reader.skip(10);
    uint32_t data_offset = reader.read_u32le();
    reader.skip(4);
    int32_t width = reader.read_s32le();
    int32_t height = reader.read_s32le();
    reader.skip(2);
    uint16_t bits = reader.read_u16le();
    if (!reader.ok() || bits != 16) return nullptr;
    // Rows must be stored bottom-up (positive height); anything else is refused.
    if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE) return nullptr;
    if (data_offset < uint32_t(HEADER_BYTES)) return nullptr;

    int64_t row_bytes = int64_t(width) * 2;
    int64_t data_end = int64_t(data_offset) + row_bytes * height;
    // A picture whose rows are not all there is refused before anything is written.
    if (size >= 0 && data_end > size) return nullptr;

    if (pitch == 0) pitch = int32_t(row_bytes);
    if (pitch < 0 || pitch % 2 != 0) return nullptr;

    bool allocated = destination == nullptr;
    if (allocated) {
        room_width = pitch / 2;
        room_height = height;
    }
    room_width = std::max(room_width, 0);
    room_height = std::max(room_height, 0);

    if (!resource_seek(handle, int32_t(data_offset) - HEADER_BYTES, 1)) return nullptr;
    if (allocated) {
        destination = new (std::nothrow) uint16_t[size_t(height) * size_t(pitch / 2)]();
        if (!destination) return nullptr;
    }

    // The part of each row that lies inside the room is read straight into
    // place; the rest of the row, and rows below the room, are skipped.
    // Rows go in from the bottom up, and top_written is the highest that may
    // hold new pixels: when a read fails part way (the file changed under
    // the game), the rows already in the frame are noted as drawn all the same.
    int32_t columns = std::min(width, room_width);
    int32_t skip_after = int32_t(row_bytes) - columns * 2;
    int32_t rows_in_room = std::min(height, room_height);
    int32_t top_written = rows_in_room;
    bool ok = true;
    for (int32_t k = 0; k < height && ok; ++k) {
        int32_t row = height - 1 - k;
        if (row >= room_height || columns == 0) {
            ok = resource_seek(handle, int32_t(row_bytes), 1);
            continue;
        }
        uint16_t* target = destination + ptrdiff_t(row) * (pitch / 2);
        top_written = row;
        ok = resource_read(handle, target, columns * 2);
        if (ok && skip_after > 0) ok = resource_seek(handle, skip_after, 1);
    }
    if (pitch == FRAME_PITCH && top_written < rows_in_room)
        frame_changed_at(destination + ptrdiff_t(top_written) * (pitch / 2), columns, rows_in_room - top_written);
    if (!ok) {
        if (allocated) delete[] destination;
        return nullptr;
    }
    if (width_out) *width_out = width;
    if (height_out) *height_out = height;
    return destination;
}

void image_free(uint16_t* pixels) { delete[] pixels; }

namespace {

FrameChanges frame_changes;

bool touching(const FrameArea& a, const FrameArea& b) {
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

FrameArea joined(const FrameArea& a, const FrameArea& b) {
    int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    int32_t right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return FrameArea{left, top, right - left, bottom - top};
}

// Joins rectangle k into any other it touches, again until none does.
void join_touching(int32_t k) {
    for (int32_t i = 0; i < frame_changes.count; ++i) {
        if (i == k || !touching(frame_changes.rects[i], frame_changes.rects[k])) continue;
        frame_changes.rects[i] = joined(frame_changes.rects[i], frame_changes.rects[k]);
        frame_changes.rects[k] = frame_changes.rects[--frame_changes.count];
        join_touching(i < frame_changes.count ? i : k);
        return;
    }
}

}  // namespace

void frame_changed(int32_t x, int32_t y, int32_t width, int32_t height) {
    BlitRect clipped{x, y, width, height, FRAME_PITCH, FRAME_HEIGHT, frame_buffer};
    clip_rect(&clipped);
    if (clipped.width <= 0 || clipped.height <= 0) return;
    const FrameArea rect{clipped.x, clipped.y, clipped.width, clipped.height};
    if (frame_changes.count == FRAME_CHANGE_RECTS) {
        for (int32_t i = 1; i < frame_changes.count; ++i)
            frame_changes.rects[0] = joined(frame_changes.rects[0], frame_changes.rects[i]);
        frame_changes.count = 1;
    }
    frame_changes.rects[frame_changes.count++] = rect;
    join_touching(frame_changes.count - 1);
}

void frame_changed_at(const uint16_t* pixels, int32_t width, int32_t height) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(pixels), first = reinterpret_cast<uintptr_t>(frame_buffer);
    if (at < first || at >= first + sizeof frame_buffer) return;
    const int32_t offset = int32_t((at - first) / sizeof frame_buffer[0]);
    frame_changed(offset % FRAME_WIDTH, offset / FRAME_WIDTH, width, height);
}

FrameChanges frame_take_changes() {
    FrameChanges taken = frame_changes;
    frame_changes.count = 0;
    return taken;
}

void clip_rect(BlitRect* rect) {
    int64_t surface_width = rect->pitch / 2;
    int64_t surface_height = rect->surface_height;
    int64_t x = rect->x, y = rect->y, width = rect->width, height = rect->height;
    if (width <= 0 || height <= 0 || x + width <= 0 || y + height <= 0 || x >= surface_width ||
        y >= surface_height) {
        rect->width = 0;
        rect->height = 0;
        return;
    }
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    if (x + width > surface_width) width = surface_width - x;
    if (y + height > surface_height) height = surface_height - y;
    rect->x = int32_t(x);
    rect->y = int32_t(y);
    rect->width = int32_t(width);
    rect->height = int32_t(height);
}

namespace {

// One row of a keyed copy as a select, not a branch per pixel: every
// destination pixel is written, with its own value where the source holds
// the key. Compilers turn the loop into vector compares and blends.
void keyed_row(uint16_t* out, const uint16_t* in, int32_t width) {
    for (int32_t j = 0; j < width; ++j) {
        const uint16_t source = in[j];
        const uint16_t keep = uint16_t(-uint16_t(source == COLOUR_KEY));  // all ones on the key
        out[j] = uint16_t((out[j] & keep) | (source & ~keep));
    }
}

}  // namespace

void blit(BlitRect* destination, const BlitRect* source, int keyed) {
    if (!destination->pixels || !source->pixels) return;
    int32_t width = destination->width, height = destination->height;
    if (width <= 0 || height <= 0) return;
    if (destination->pixels == frame_buffer) frame_changed(destination->x, destination->y, width, height);
    ptrdiff_t destination_stride = destination->pitch / 2, source_stride = source->pitch / 2;
    for (int32_t i = 0; i < height; ++i) {
        uint16_t* out = destination->pixels + (ptrdiff_t(destination->y) + i) * destination_stride +
                        destination->x;
        const uint16_t* in = source->pixels + (ptrdiff_t(source->y) + i) * source_stride + source->x;
        if (!keyed) {
            std::memmove(out, in, size_t(width) * 2);
            continue;
        }
        keyed_row(out, in, width);
    }
}

namespace {

// Clips rect to its surface, notes it as drawn when it lies on the frame
// buffer, and hands each of its rows to change_row (first pixel, width).
template <typename RowChange>
void change_rows(BlitRect rect, RowChange change_row) {
    clip_rect(&rect);
    if (!rect.pixels || rect.width <= 0 || rect.height <= 0) return;
    if (rect.pixels == frame_buffer) frame_changed(rect.x, rect.y, rect.width, rect.height);
    const ptrdiff_t stride = rect.pitch / 2;
    for (int32_t i = 0; i < rect.height; ++i)
        change_row(rect.pixels + (ptrdiff_t(rect.y) + i) * stride + rect.x, rect.width);
}

}  // namespace

void darken_rect(BlitRect rect) {
    change_rows(rect, [](uint16_t* row, int32_t width) {
        // Each channel shifted right by one: the bit that would cross into
        // the next channel is masked off first.
        for (int32_t j = 0; j < width; ++j) row[j] = uint16_t((row[j] >> 1) & 0x7BEF);
    });
}

void fill_rect(BlitRect rect, uint16_t colour) {
    change_rows(rect, [colour](uint16_t* row, int32_t width) { std::fill_n(row, width, colour); });
}

int frame_under_keep(FrameUnder& under, int32_t x, int32_t y, int32_t width, int32_t height) {
    under.kept = BlitRect{};
    BlitRect rect{x, y, width, height, FRAME_PITCH, FRAME_HEIGHT, frame_buffer};
    clip_rect(&rect);
    if (rect.width <= 0 || int64_t(rect.width) * rect.height > under.capacity) return 0;
    BlitRect area{0, 0, rect.width, rect.height, rect.width * 2, rect.height, under.area};
    blit(&area, &rect, 0);
    under.kept = rect;
    return 1;
}

void frame_under_put_back(FrameUnder& under) {
    BlitRect& kept = under.kept;
    if (!kept.pixels) return;
    BlitRect area{0, 0, kept.width, kept.height, kept.width * 2, kept.height, under.area};
    blit(&kept, &area, 0);
    kept = BlitRect{};
}
