// Fuzz inputs reach the game as files, the way players' data does. The
// targets of formats serve them from memory (memory_files.cpp), those of
// the Linux file layer write them into a game folder of their own and read
// them back through the real file layer (disk_files.cpp). molvo-tool's
// have a folder of their own in memory (memory_tool_files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/input_numbers.h"

// Serves data as the file game_path ("GAME1.WAD", "SND\\X.WAV") of the game
// folder to the plain files and the stream handle, until it is served again.
void fuzz_serve_file(const char* game_path, const uint8_t* data, size_t size);

// A new folder for this run, with the IMG, FMV, SND and CAP sub-folders, made on
// the first call and set as the game folder of the Linux file layer.
const std::string& fuzz_game_folder();

// Writes the input as relative_path ("SND/X.WAV") in that folder and returns
// the file's full path, or "" when it cannot be written.
std::string fuzz_stage_file(const char* relative_path, const uint8_t* data, size_t size);

// Serves data as the per-user file name (GAME.CFG, GAME.SAV) to
// read_user_file until the next call; an empty input serves no file. Also
// forgets the last file written.
void fuzz_serve_user_file(const char* name, const uint8_t* data, size_t size);

// The bytes of the last write_user_file since fuzz_serve_user_file.
const std::vector<uint8_t>& fuzz_written_user_file();

// The input of a target of the window settings: its first bytes (as many as
// GAME.CFG holds) served as GAME.CFG and loaded by config_load, the rest
// given back as numbers.
InputNumbers fuzz_load_config(const uint8_t* data, size_t size);
