// molvo-tool import-sound IN OUT.WAV
#include "tools/convert.h"
#include "tools/media.h"
#include "tools/tool.h"

namespace {

// Converts a sound into the game's WAVE format through a temporary folder and copies the result to
// the place the user named. The input is staged, converted and read back, and the result is
// checked before the output is written, so a failed conversion leaves the output path alone. A
// sound that is too large for some uses is still written, with a warning that says where it fits.
int run_import_sound(const std::vector<std::string>& raw) {
    const char* cmd = "import-sound";
    ToolArgs args = parse_args(raw, {}, {});
    if (args.help) return print_help(cmd);
    if (!args.error.empty()) return usage_error(cmd, args.error);
    if (args.positional.size() != 2) return usage_error(cmd, "needs IN and OUT.WAV");
    TempFolder folder("molvo-tool");
    if (!folder.ok()) return fail(cmd, "cannot make a temporary folder");
    std::string error;
    std::string input = stage_input(folder, args.positional[0], error);
    if (input.empty()) return fail(cmd, error);
    std::string result = folder / "result.wav";
    bool has_sound = false;
    if (!convert_sound(cmd, folder, input, result, has_sound, error))
        return fail(cmd, args.positional[0] + ": " + error);
    // The conversion can succeed and still find nothing to convert, so this case has its own
    // message.
    if (!has_sound) return fail(cmd, args.positional[0] + ": holds no sound");
    std::vector<uint8_t> bytes;
    SoundInfo info;
    if (!read_whole_file(result, bytes, error)) return fail(cmd, error);
    std::string problem = sound_info(bytes, info);
    if (!problem.empty()) return fail(cmd, "the converted sound is unusable: " + problem);
    if (!write_whole_file(args.positional[1], bytes, error)) return fail(cmd, error);
    // The limits are tested from the smallest up: 300000 bytes fits music and a video soundtrack,
    // 900000 only a video soundtrack, and 3000000 no channel at all.
    if (bytes.size() > 262144)
        warn(cmd, format("%zu bytes: too long for an effect or voice (262144 bytes, about 23 s); fits %s", bytes.size(),
                         bytes.size() <= 819200 ? "music (819200) and a video soundtrack (2359296)"
                         : bytes.size() <= 2359296 ? "only a video soundtrack (2359296)"
                                                   : "no channel"));
    // The cast makes this a division of real numbers: 33075 samples at 22050 Hz show as 1.50 s.
    say(stdout, format("%s: %llu samples (%.2f s), %zu bytes", args.positional[1].c_str(),
                       (unsigned long long)info.samples, double(info.samples) / GAME_SAMPLE_RATE, bytes.size()));
    return EXIT_OK;
}

}  // namespace

extern const ToolCommand command_import_sound = {
    "import-sound", "a sound (WAV, MP3, OGG, FLAC, ...) into the game's WAVE",
    "Usage: molvo-tool import-sound IN OUT.WAV\n"
    "\n"
    "Converts any sound that ffmpeg reads (or the sound of a video) into the\n"
    "sound format of the game: mono, 22050 Hz, Microsoft ADPCM in a WAVE file.\n"
    "ffmpeg decodes, mixes down and resamples; sox encodes the ADPCM blocks.\n"
    "Sizes the game takes: effects and voices up to 262144 bytes (about 23 s),\n"
    "music up to 819200 bytes, video soundtracks up to 2359296 bytes; a longer\n"
    "sound is written with a warning.\n"
    "\n"
    "Needs ffmpeg, ffprobe and sox. Exit status: 0 written, 1 the conversion\n"
    "failed (OUT.WAV is then not written), 2 wrong usage.\n",
    run_import_sound,
};
