// Fuzz inputs reach the game as files, the way players' data does: each
// target writes its input into a game folder of its own and reads it back
// through the real file layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A new folder for this run, with the IMG, FMV and SND sub-folders, made on
// the first call and set as the game folder of the Linux file layer.
const std::string& fuzz_game_folder();

// Writes the input as relative_path ("SND/X.WAV") in that folder and returns
// the file's full path, or "" when it cannot be written.
std::string fuzz_stage_file(const char* relative_path, const uint8_t* data, size_t size);
