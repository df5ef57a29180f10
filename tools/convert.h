// Running the converters (ffmpeg, sox) for the import commands. File names
// never reach a shell or a converter's option parser: the input is linked
// into a private temporary folder under a fixed name and the converters
// write fixed names there too.
#pragma once

#include <string>
#include <vector>

#include "posix/temp_folder.h"
#include "tools/tool.h"

// Links (or, failing that, copies) input into folder as "input.EXT", keeping
// a plain extension so that converters can tell the format. Returns the
// path, or "" with error set.
std::string stage_input(const TempFolder& folder, const std::string& input, std::string& error);

// ffmpeg with the usual quiet options in front of args. Progress lines
// ("frame=N") are shown on a terminal when show_progress is set.
bool run_ffmpeg(const char* command, const std::vector<std::string>& args, bool show_progress, std::string& error);

// The number of frames of the first video stream of a file (ffprobe counts
// them), or -1 with error set.
int count_video_frames(const std::string& input, std::string& error);

// Turns any sound (or the sound of any video) into a mono 22050 Hz MS ADPCM
// WAVE at out_path: ffmpeg decodes and resamples, sox encodes. has_sound is
// false (and nothing written) when the input has no sound stream.
bool convert_sound(const char* command, const TempFolder& folder, const std::string& staged_input,
                   const std::string& out_path, bool& has_sound, std::string& error);
