#include "core/video.h"

int avi_open(VideoStream* video, const char*, int) {
    *video = VideoStream{};
    video->broken = 1;
    return 0;
}
int avi_open_handle(VideoStream* video, ResourceHandle handle, int) {
    *video = VideoStream{};
    resource_close(&handle);
    video->broken = 1;
    return 0;
}
void avi_advance(VideoStream*, uint16_t*, int32_t, int32_t) {}
int avi_ended(const VideoStream* video) {
    return video->broken || (!video->looping && video->frame_index == video->frame_count);
}
void avi_close(VideoStream* video) { resource_close(&video->handle); }
void avi_rewind(VideoStream* video) { video->frame_index = 0; }
