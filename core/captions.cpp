// Captions of the sounds that play, drawn at the bottom of the view.
#include "core/captions.h"

#include <cstring>

#include "core/archive.h"
#include "core/frame_clock.h"
#include "core/host.h"
#include "core/mixer.h"
#include "core/settings.h"

namespace {

// Channels 1 (a video's soundtrack) and 2 (effects and lines) have captions.
constexpr int32_t CAPTIONED_CHANNELS = 2;
constexpr int32_t FIRST_CAPTIONED = CHANNEL_VIDEO;

struct CaptionSlot {
    int32_t load_count;    // the channel's load that this slot follows
    int32_t showing;       // 1 while its sound plays and it has a caption
    int32_t order;         // later captions have higher numbers
    int32_t muted_ticks;   // how long it still shows while the channel is at volume 0
    int32_t left_mixer;    // 1 once its sound has ended in the mixer
    int32_t unheard_ticks; // from then on: how long the output still plays it
    int32_t waited;        // 1 while its sound waits for its bytes: its length is not known yet
    char text[CAPTION_TEXT_BYTES];
};

struct CaptionState {
    CaptionSlot slots[CAPTIONED_CHANNELS];
    int32_t next_order;
    int32_t picture_order;  // the caption the picture holds, 0: none
    BlitRect picture_box;   // where the picture goes in the frame
    uint16_t picture[CAPTION_MAX_WIDTH * CAPTION_MAX_HEIGHT];
};

CaptionState captions;

uint16_t under_area[CAPTION_MAX_WIDTH * CAPTION_MAX_HEIGHT];
FrameUnder under{BlitRect{}, under_area, CAPTION_MAX_WIDTH * CAPTION_MAX_HEIGHT};

constexpr int32_t PICTURE_PITCH = CAPTION_MAX_WIDTH * 2;

void follow_new_load(CaptionSlot& slot, int channel, const SoundLoad& load) {
    slot.load_count = load.count;
    slot.showing = channel_loaded(channel) && caption_load(load.name, slot.text);
    if (!slot.showing) return;
    slot.order = ++captions.next_order;
    slot.muted_ticks = ticks_of_samples(sound_sample_count(channel));
    slot.waited = sound_waiting(channel);
    slot.left_mixer = 0;
}

// The mixer is done with the sound, but the output plays it for
// sound_output_latency ticks more: the caption stays that long.
void follow_unheard_end(CaptionSlot& slot) {
    if (!slot.left_mixer) {
        slot.left_mixer = 1;
        slot.unheard_ticks = sound_output_latency;
    } else {
        slot.unheard_ticks -= frame_elapsed_ticks();
    }
    if (slot.unheard_ticks <= 0) slot.showing = 0;
}

// A channel at volume 0 keeps its sound without playing it, so the sound
// would never end: its caption then shows for the sound's length.
void follow_playing(CaptionSlot& slot, int channel) {
    if (!channel_loaded(channel)) {
        follow_unheard_end(slot);
        return;
    }
    // A sound that came late lasts from when it starts.
    if (sound_waiting(channel)) return;
    if (slot.waited) {
        slot.waited = 0;
        slot.muted_ticks = ticks_of_samples(sound_sample_count(channel));
    }
    if (slot.muted_ticks > 0) slot.muted_ticks -= frame_elapsed_ticks();
    if (!channel_active(channel) && slot.muted_ticks <= 0) slot.showing = 0;
}

const CaptionSlot* newest_showing() {
    const CaptionSlot* newest = nullptr;
    for (const CaptionSlot& slot : captions.slots)
        if (slot.showing && (!newest || slot.order > newest->order)) newest = &slot;
    return newest;
}

const CaptionSlot* slot_on_screen() { return game_config.captions_hidden ? nullptr : newest_showing(); }

// Lays the caption out, centred at the bottom of the view, into the picture
// that each frame copies over the frame (the colour key around the text).
void build_picture(const CaptionSlot& slot) {
    captions.picture_order = slot.order;
    TextLayout layout;
    text_layout(slot.text, CAPTION_TEXT_WIDTH, CAPTION_LINES, &layout);
    int32_t width = layout.widest + 2 * TEXT_OUTLINE;
    int32_t height = text_box_height(layout.line_count);
    for (uint16_t& pixel : captions.picture) pixel = COLOUR_KEY;
    BlitRect box{0, 0, width, height, PICTURE_PITCH, CAPTION_MAX_HEIGHT, captions.picture};
    text_draw_layout(box, slot.text, layout, TEXT_CENTRED);
    int32_t x = VIEW_X + (VIEW_WIDTH - width) / 2;
    int32_t y = VIEW_Y + VIEW_HEIGHT - CAPTION_MARGIN - height;
    captions.picture_box = frame_box(x, y, width, height);
}

}  // namespace

int32_t caption_text_from_bytes(const uint8_t* bytes, int32_t size, char* out, int32_t capacity) {
    int32_t length = 0;
    for (int32_t i = 0; i < size && bytes[i] != 0 && length + 1 < capacity; ++i)
        if (bytes[i] != '\r') out[length++] = char(bytes[i]);
    while (length > 0 && out[length - 1] == '\n') --length;
    if (capacity > 0) out[length] = 0;
    return length;
}

int caption_fits_view(const char* text) {
    TextLayout layout;
    return std::strlen(text) < size_t(CAPTION_TEXT_BYTES) && text_layout(text, CAPTION_TEXT_WIDTH, CAPTION_LINES, &layout);
}

int caption_load(const char* name, char* out) {
    out[0] = 0;
    int32_t size = 0;
    ResourceHandle handle = resource_open(name, RESOURCE_CAPTION, &size);
    if (handle.kind == ResourceHandle::NONE) return 0;
    uint8_t bytes[CAPTION_TEXT_BYTES];
    int32_t count = size < CAPTION_TEXT_BYTES ? size : CAPTION_TEXT_BYTES;
    int read = resource_read(&handle, bytes, count);
    resource_close(&handle);
    if (!read) return 0;
    return caption_text_from_bytes(bytes, count, out, CAPTION_TEXT_BYTES) > 0;
}

void captions_update() {
    for (int32_t i = 0; i < CAPTIONED_CHANNELS; ++i) {
        CaptionSlot& slot = captions.slots[i];
        int channel = FIRST_CAPTIONED + i;
        SoundLoad load = sound_last_load(channel);
        if (load.count != slot.load_count) follow_new_load(slot, channel, load);
        else if (slot.showing) follow_playing(slot, channel);
    }
}

void captions_draw() {
    under.kept = BlitRect{};
    const CaptionSlot* slot = slot_on_screen();
    if (!slot) return;
    if (captions.picture_order != slot->order) build_picture(*slot);
    BlitRect rect = captions.picture_box;
    if (!frame_under_keep(under, rect.x, rect.y, rect.width, rect.height)) return;
    BlitRect picture{0, 0, rect.width, rect.height, PICTURE_PITCH, CAPTION_MAX_HEIGHT, captions.picture};
    blit(&rect, &picture, 1);
}

void captions_restore() { frame_under_put_back(under); }

const char* caption_shown() {
    const CaptionSlot* slot = slot_on_screen();
    return slot ? slot->text : "";
}

void captions_toggle() {
    game_config.captions_hidden = game_config.captions_hidden ? 0 : 1;
    config_save();
}

void captions_reset() {
    for (CaptionSlot& slot : captions.slots) slot = CaptionSlot{};
    captions.next_order = 0;
    captions.picture_order = 0;
    under.kept = BlitRect{};
}
