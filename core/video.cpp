// The video player: a walk over the RIFF items of an AVI file up to its
// movi list, then one "00dc" chunk after another, paced by the tick counter.
//
// Every read goes through resource_read_or_later, which fails rather than
// return fewer bytes; a failed read or seek, a frame chunk larger than the
// chunk buffer, or a header that does not fit the subset read here marks
// the video broken, and a broken video has ended. A read whose bytes are
// still on their way (a host that reads in the background) is made again
// in a later frame: the video's time goes on meanwhile.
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

// What a read, or the walk over the headers, came to: on a stream handle
// that reads in the background the bytes may still be on their way.
enum class Read { DONE, FAILED, LATER };

Read read_bytes(ResourceHandle* handle, void* buffer, int32_t count) {
    const int result = resource_read_or_later(handle, buffer, count);
    return result == 1 ? Read::DONE : result == RESOURCE_NOT_YET ? Read::LATER : Read::FAILED;
}

Read read_header(ResourceHandle* handle, ChunkHeader* header) {
    uint8_t bytes[8];
    if (Read got = read_bytes(handle, bytes, 8); got != Read::DONE) return got;
    std::memcpy(header->id, bytes, 4);
    header->size = load_u32le(bytes + 4);
    return Read::DONE;
}

// Skips count bytes forward (count + 1 when pad is set and count is odd).
bool skip(ResourceHandle* handle, uint32_t count, bool pad) {
    uint64_t total = uint64_t(count) + (pad && (count & 1) ? 1 : 0);
    if (total == 0) return true;
    if (total > 0x7FFFFFFF) return false;
    return resource_seek(handle, int32_t(total), 1) != 0;
}

// The header walk up to the movi list. DONE with frame_count set and the
// handle just after the movi type.
Read walk_headers(VideoStream* video) {
    ResourceHandle* handle = &video->handle;
    if (!skip(handle, RIFF_HEADER, false)) return Read::FAILED;
    for (;;) {
        ChunkHeader header;
        if (Read got = read_header(handle, &header); got != Read::DONE) return got;
        if (!is_id(header.id, "LIST")) {
            if (!skip(handle, header.size, true)) return Read::FAILED;
            continue;
        }
        char type[4];
        if (header.size < 4) return Read::FAILED;
        if (Read got = read_bytes(handle, type, 4); got != Read::DONE) return got;
        if (is_id(type, "movi")) return Read::DONE;
        if (is_id(type, "hdrl")) {
            // The walk goes on inside the list, after its main header.
            ChunkHeader main;
            uint8_t bytes[MAIN_HEADER_SIZE];
            if (Read got = read_header(handle, &main); got != Read::DONE) return got;
            if (!is_id(main.id, "avih") || main.size < uint32_t(MAIN_HEADER_SIZE)) return Read::FAILED;
            if (Read got = read_bytes(handle, bytes, MAIN_HEADER_SIZE); got != Read::DONE) return got;
            video->frame_count = int32_t(load_u32le(bytes + TOTAL_FRAMES_OFFSET));
            if (!skip(handle, main.size - MAIN_HEADER_SIZE, false)) return Read::FAILED;
            if ((main.size & 1) && !skip(handle, 1, false)) return Read::FAILED;
            continue;
        }
        if (!skip(handle, header.size - 4, false)) return Read::FAILED;
        if ((header.size & 1) && !skip(handle, 1, false)) return Read::FAILED;
    }
}

// Walks the headers from the file's first byte. True once they are read,
// and while their bytes are on their way (the walk starts again in a later
// frame); false when they are damaged.
bool read_headers(VideoStream* video) {
    switch (walk_headers(video)) {
        case Read::DONE:
            video->opening = 0;
            video->movi_start = resource_tell(&video->handle);
            return true;
        case Read::LATER:
            video->opening = 1;
            return resource_seek(&video->handle, video->file_start, 0) != 0;
        case Read::FAILED: break;
    }
    return false;
}

void mark_broken(VideoStream* video) { video->broken = 1; }

// The next frame's bytes are on their way: its chunk is read again from
// its start (consumed bytes back) in a later frame, the picture stays, and
// the due frames not drawn stay due. Once the bytes come the video catches
// up with its soundtrack, painting the frames it is behind over one another.
void hold(VideoStream* video, int32_t consumed, int64_t due) {
    if (consumed > 0) resource_seek(&video->handle, -consumed, 1);
    video->frame_tick = int32_t(uint32_t(video->frame_tick) - uint32_t(due) * FRAME_TICKS);
}

}  // namespace

int avi_open_handle(VideoStream* video, ResourceHandle handle, int looping) {
    if (video->handle.kind != ResourceHandle::NONE) avi_close(video);  // one open video at a time
    *video = VideoStream{};
    video->looping = looping ? 1 : 0;
    video->handle = handle;
    // The video's time runs from here, with its soundtrack, also while its
    // headers are on their way.
    avi_rewind(video);
    if (handle.kind != ResourceHandle::NONE) video->file_start = resource_tell(&video->handle);
    if (handle.kind == ResourceHandle::NONE || !read_headers(video)) {
        resource_close(&video->handle);
        video->handle = ResourceHandle{};
        video->frame_count = 0;
        mark_broken(video);
        return 0;
    }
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
    if (video->opening) {
        if (!read_headers(video)) return mark_broken(video);
        if (video->opening) return;
    }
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
        const Read got = read_header(handle, &header);
        if (got == Read::LATER) return hold(video, 0, due);
        if (got == Read::FAILED) return mark_broken(video);
        if (is_id(header.id, "00dc")) {
            if (header.size > uint32_t(FRAME_CHUNK_SIZE)) return mark_broken(video);
            int32_t size = int32_t(header.size);
            const Read payload = size > 0 ? read_bytes(handle, frame_chunk_buffer, size) : Read::DONE;
            if (payload == Read::LATER) return hold(video, 8, due);
            if (payload == Read::FAILED) return mark_broken(video);
            ++video->frame_index;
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
    if (video->opening) return 0;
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
