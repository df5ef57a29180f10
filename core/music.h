// The music that plays on the music channel, by name: what a saved game
// remembers and a loaded one starts again.
#pragma once

#include <cstdint>

constexpr int MUSIC_NAME_SIZE = 28;  // as the saved game's field

struct MusicState {
    char name[MUSIC_NAME_SIZE];  // "" before any music; a damaged saved game's name may lack its NUL
};
extern MusicState music;

// Remembers name (at most 27 characters are kept) and starts it on the
// music channel.
void music_play(const char* name);
// Starts the music that a saved game names: its field is kept byte for
// byte, with or without a terminator, so that it is saved back as it was.
void music_resume(const char saved[MUSIC_NAME_SIZE]);
// No music remembered (the channels are the mixer's to stop).
void music_reset();
