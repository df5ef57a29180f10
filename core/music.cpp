// The music that is playing.
#include "core/music.h"

#include <cstring>

#include "core/mixer.h"

MusicState music;

constexpr size_t FIELD = sizeof music.name;

static void start_remembered_music() {
    // Resource names have at most 7 characters: a longer name (or a field
    // without its terminator in a damaged GAME.SAV) names no sound, and the
    // music channel falls silent.
    char sound[8] = {};
    size_t length = strnlen(music.name, FIELD);
    if (length < sizeof sound) std::memcpy(sound, music.name, length);
    load_sound(CHANNEL_MUSIC, sound);
}

void music_play(const char* name) {
    std::memset(music.name, 0, FIELD);
    std::memcpy(music.name, name, strnlen(name, FIELD - 1));
    start_remembered_music();
}

void music_resume(const char saved[MUSIC_NAME_SIZE]) {
    std::memcpy(music.name, saved, FIELD);
    start_remembered_music();
}

void music_reset() { music = MusicState{}; }
