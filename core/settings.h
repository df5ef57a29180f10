// Settings (GAME.CFG, 32 bytes), a per-user file read and written whole
// through the host.
#pragma once

#include <cstddef>
#include <cstdint>

struct GameConfig {
    uint8_t music_volume;    // 0..10, default 7
    uint8_t effects_volume;  // 0..10, default 10
    uint8_t fullscreen;      // 1 fullscreen, 0 windowed; default 1
    uint8_t reserved;        // written as 1
    int32_t window_left;     // outer window rectangle; width or height 0: none stored
    int32_t window_top;
    int32_t window_width;
    int32_t window_height;
    uint8_t captions_hidden;  // 0 shows the captions of sounds (the default), 1 hides them
    uint8_t reserved_tail[11];
};
static_assert(sizeof(GameConfig) == 32);
static_assert(offsetof(GameConfig, captions_hidden) == 20);

extern GameConfig game_config;

// Reads GAME.CFG over the defaults (all zero, then 7, 10, 1, 1): the bytes
// the file has replace theirs, a missing, empty or short file keeps the rest.
// 1 when there was a file, 0 when there was none.
int config_load();
// Writes GAME.CFG; a write that fails is told to the player (once until one works).
void config_save();
// Tells a background write of GAME.CFG that failed (by the same rule); the
// loop asks after each frame's work.
void config_check_written();

// The two volume levels GAME.CFG keeps: the music's, and the effects', which
// the videos' soundtracks and the voices share.
enum class Volume : int32_t { MUSIC, EFFECTS };
// The mixer's channels take the stored levels (as the game starts).
void volumes_apply();
// A level chosen on a slider (0..10): stored, given to the volume's
// channels, and GAME.CFG written.
void config_store_volume(Volume volume, int32_t level);

// The window as a host keeps it in GAME.CFG: its rectangle (the host's own
// rule says which one) and the fullscreen flag. The store operations write
// GAME.CFG when the value changed; the set operations change it for this
// run only, and the next write of GAME.CFG stores it.
struct ConfigWindow {
    int32_t left, top, width, height;
};
ConfigWindow config_window();
void config_store_window(ConfigWindow window);
void config_set_window(ConfigWindow window);
void config_store_fullscreen(int32_t fullscreen);
void config_set_fullscreen(int32_t fullscreen);
// The failure of a settings write is told again at the next one; game_config is kept.
void settings_reset();
