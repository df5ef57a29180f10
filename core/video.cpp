// The video player: a walk over the RIFF items of an AVI file up to its
// movi list, then one "00dc" chunk after another, paced by the tick counter.
//
// Every read goes through resource_read, which fails rather than return
// fewer bytes; a failed read or seek, a frame chunk larger than the chunk
// buffer, or a header that does not fit the subset read here marks the video
// broken, and a broken video has ended.
#include "core/video.h"

#include <cstring>

#include "core/byte_reader.h"
#include "core/cinepak.h"
#include "core/host.h"
#include "core/image.h"
#include "core/mixer.h"

namespace {

constexpr int32_t RIFF_HEADER = 12;
constexpr int32_t MAIN_HEADER_SIZE = 56;
constexpr int32_t TOTAL_FRAMES_OFFSET = 16;

// The payload of one frame chunk, before decoding.
uint8_t frame_chunk_buffer[FRAME_CHUNK_SIZE];

struct ChunkHeader {
    char id[4];
    uint32_t size;
};

bool is_id(const char* id, const char* expected) { return std::memcmp(id, expected, 4) == 0; }

bool read_header(ResourceHandle* handle, ChunkHeader* header) {
    uint8_t bytes[8];
    if (!resource_read(handle, bytes, 8)) return false;
    std::memcpy(header->id, bytes, 4);
    header->size = load_u32le(bytes + 4);
    return true;
}

// Skips count bytes forward (count + 1 when pad is set and count is odd).
bool skip(ResourceHandle* handle, uint32_t count, bool pad) {
    uint64_t total = uint64_t(count) + (pad && (count & 1) ? 1 : 0);
    if (total == 0) return true;
    if (total > 0x7FFFFFFF) return false;
    return resource_seek(handle, int32_t(total), 1) != 0;
}

// The header walk up to the movi list. 1 with frame_count set and the
// handle just after the movi type, or 0.
int walk_headers(VideoStream* video) {
    ResourceHandle* handle = &video->handle;
    if (!skip(handle, RIFF_HEADER, false)) return 0;
    for (;;) {
        ChunkHeader header;
        if (!read_header(handle, &header)) return 0;
        if (!is_id(header.id, "LIST")) {
            if (!skip(handle, header.size, true)) return 0;
            continue;
        }
        char type[4];
        if (header.size < 4 || !resource_read(handle, type, 4)) return 0;
        if (is_id(type, "movi")) return 1;
        if (is_id(type, "hdrl")) {
            // The walk goes on inside the list, after its main header.
            ChunkHeader main;
            uint8_t bytes[MAIN_HEADER_SIZE];
            if (!read_header(handle, &main) || !is_id(main.id, "avih")) return 0;
            if (main.size < uint32_t(MAIN_HEADER_SIZE) || !resource_read(handle, bytes, MAIN_HEADER_SIZE))
                return 0;
            video->frame_count = int32_t(load_u32le(bytes + TOTAL_FRAMES_OFFSET));
            if (!skip(handle, main.size - MAIN_HEADER_SIZE, false)) return 0;
            if ((main.size & 1) && !skip(handle, 1, false)) return 0;
            continue;
        }
        if (!skip(handle, header.size - 4, false)) return 0;
        if ((header.size & 1) && !skip(handle, 1, false)) return 0;
    }
}

void mark_broken(VideoStream* video) { video->broken = 1; }

}  // namespace

int avi_open_handle(VideoStream* video, ResourceHandle handle, int looping) {
    if (video->handle.kind != ResourceHandle::NONE) avi_close(video);  // one open video at a time
    *video = VideoStream{};
    video->looping = looping ? 1 : 0;
    video->handle = handle;
    if (handle.kind == ResourceHandle::NONE || !walk_headers(video)) {
        resource_close(&video->handle);
        video->handle = ResourceHandle{};
        video->frame_count = 0;
        mark_broken(video);
        avi_rewind(video);
        return 0;
    }
    video->movi_start = resource_tell(&video->handle);
    avi_rewind(video);
    return 1;
}

int avi_open(VideoStream* video, const char* name, int looping) {
    load_sound(CHANNEL_VIDEO, name);
    int32_t size = 0;
    ResourceHandle handle = resource_open(name, RESOURCE_VIDEO, &size);
    return avi_open_handle(video, handle, looping);
}

void avi_advance(VideoStream* video, uint16_t* surface, int32_t room_width, int32_t room_rows) {
    if (video->broken || video->handle.kind == ResourceHandle::NONE) return;
    int64_t due = (int64_t(tick_count) - video->frame_tick) / FRAME_TICKS;
    if (due <= 0) return;
    if (video->frame_index == video->frame_count) {
        if (!video->looping) return;
        if (!resource_seek(&video->handle, video->movi_start, 0)) return mark_broken(video);
        avi_rewind(video);
    }
    if (due > 0x7FFFFFFF / FRAME_TICKS) due = 0x7FFFFFFF / FRAME_TICKS;
    video->frame_tick = int32_t(uint32_t(video->frame_tick) + uint32_t(due) * FRAME_TICKS);

    ResourceHandle* handle = &video->handle;
    while (video->frame_index != video->frame_count) {
        ChunkHeader header;
        if (!read_header(handle, &header)) return mark_broken(video);
        if (is_id(header.id, "00dc")) {
            ++video->frame_index;
            if (header.size > uint32_t(FRAME_CHUNK_SIZE)) return mark_broken(video);
            int32_t size = int32_t(header.size);
            if (size > 0 && !resource_read(handle, frame_chunk_buffer, size)) return mark_broken(video);
            cinepak_decode_frame(surface, room_width, room_rows, frame_chunk_buffer, size);
            frame_changed_at(surface, room_width, room_rows);
            --due;
            if ((header.size & 1) && !skip(handle, 1, false)) return mark_broken(video);
        } else if (!skip(handle, header.size, true)) {
            return mark_broken(video);
        }
        if (due == 0) break;
    }
}

int avi_ended(const VideoStream* video) {
    if (video->broken || video->handle.kind == ResourceHandle::NONE) return 1;
    return !video->looping && video->frame_index == video->frame_count;
}

void avi_close(VideoStream* video) {
    resource_close(&video->handle);
    video->handle = ResourceHandle{};
}

void avi_rewind(VideoStream* video) {
    video->frame_tick = int32_t(uint32_t(tick_count) - uint32_t(FRAME_TICKS));
    video->frame_index = 0;
}
