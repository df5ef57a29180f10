// Reading the game's media formats for checks (pictures, sounds, videos),
// as the game reads them, and writing the game's 16-bit BMP.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/mixer.h"
#include "core/video.h"

// The game's own figures, as the tools check media against them.
constexpr uint16_t KEY_COLOUR = COLOUR_KEY;  // pixels of this value are transparent in keyed copies
constexpr int GAME_SAMPLE_RATE = MIX_RATE;
constexpr int VIDEO_WIDTH = VIEW_WIDTH, VIDEO_HEIGHT = VIEW_HEIGHT;
constexpr uint32_t VIDEO_CHUNK_LIMIT = uint32_t(FRAME_CHUNK_SIZE);

struct PictureInfo {
    int32_t width = 0, height = 0;
    int bits = 0;
    uint32_t data_offset = 0;
};
// Empty when the picture loads in the game, else what is wrong.
std::string picture_info(const std::vector<uint8_t>& file, PictureInfo& info);

struct SoundInfo {
    int format = 0, channels = 0;
    uint32_t rate = 0;
    uint16_t block_align = 0;
    uint32_t data_length = 0;
    uint64_t samples = 0;
};
// Empty when the sound is a mono MS ADPCM WAVE that the mixer plays to its
// end, else what is wrong (the first problem found).
std::string sound_info(const std::vector<uint8_t>& file, SoundInfo& info);
// Problems that do not stop the mixer but that a player hears (a sample rate
// other than 22050 Hz plays at the wrong speed).
std::string sound_warning(const SoundInfo& info);

struct VideoInfo {
    int32_t frame_count = 0;   // from the main header
    int32_t width = 0, height = 0;
    std::string compression;   // the video stream's codec ("cvid" for Cinepak)
    int32_t frame_chunks = 0;  // 00dc chunks in movi
    uint32_t largest_chunk = 0;
    bool has_sound_stream = false;
};
// Empty when the player can play the whole video, else what is wrong.
std::string video_info(const std::vector<uint8_t>& file, VideoInfo& info);

// A 16-bit BMP as the game loads it: rows bottom-up, each width x 2 bytes,
// RGB565 with bit-field masks. pixels are top row first.
std::vector<uint8_t> write_bmp565(int32_t width, int32_t height, const std::vector<uint16_t>& pixels);
