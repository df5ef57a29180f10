// The video player: AVI files read chunk by chunk, one Cinepak frame per
// FRAME_TICKS ticks of the 60 Hz clock, painted straight into a surface.
// The soundtrack is the sound resource of the same name on mixer channel 1.
#pragma once

#include <cstdint>

#include "core/archive.h"

// One video frame per 4 ticks: 15 frames per second. The rate stored in the
// file is not read.
constexpr int32_t FRAME_TICKS = 4;
// The largest frame chunk that is read; a larger one ends the video.
constexpr int32_t FRAME_CHUNK_SIZE = 65536;

struct VideoStream {
    ResourceHandle handle;     // NONE before opening and after closing
    int32_t frame_count = 0;   // total frames, from the AVI main header
    int32_t frame_index = 0;   // frames read since the start or the last restart
    int32_t looping = 0;       // restart at the end instead of ending
    int32_t movi_start = 0;    // position just after the type of the movi list
    int32_t frame_tick = 0;    // tick at which the last frame period began
    int32_t broken = 0;        // 1 once the file cannot be read further: the video has ended
    int32_t file_start = 0;    // position of the file's first byte, where the header walk starts
    int32_t opening = 0;       // 1 while the headers' bytes are on their way: the walk is made again
};

// Starts the soundtrack, opens the video resource and prepares the first
// frame (nothing is drawn yet). 1, or 0 when the video is missing or its
// headers are damaged; the video then counts as ended.
int avi_open(VideoStream* video, const char* name, int looping);
// The same on a resource that is already open (tools), without a soundtrack.
// The video owns the handle from then on, also when 0 is returned.
int avi_open_handle(VideoStream* video, ResourceHandle handle, int looping);
// Draws the frames that are due onto surface (top-left pixel, rows 640
// pixels apart, room_width x room_rows pixels available). Frames whose
// bytes are on their way stay due: the picture holds until they come, and
// the frames that fell behind are then painted over one another.
void avi_advance(VideoStream* video, uint16_t* surface, int32_t room_width, int32_t room_rows);
// 1 when frame_index == frame_count and not looping, or when the file cannot
// be read further.
int avi_ended(const VideoStream* video);
// Closes the resource; the soundtrack plays on.
void avi_close(VideoStream* video);
// Makes the first frame due at once: frame_tick = now - FRAME_TICKS, frame_index = 0.
void avi_rewind(VideoStream* video);
