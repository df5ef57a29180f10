/*
 * Gets an input ready for the external converters, runs them and turns their failures into a
 * single error text. An input is first staged under a fixed name, and the staged path is then
 * handed to ffprobe, ffmpeg or sox, with every run going through run_converter. Sound takes a
 * chain of steps: ffprobe looks for a stream, ffmpeg writes a PCM WAVE, sox encodes it, and the
 * result is copied to the output path. A status of -1 means that error is already set; for any
 * other failing status the caller builds the message from the captured log.
 */
#include "tools/convert.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <functional>

#include "posix/run_program.h"

// Runs a converter, its standard error kept in *log and each line of its
// output handed to on_line (or dropped). Returns the exit status, or -1
// with error set when it could not be started.
static int run_converter(const std::vector<std::string>& argv, std::string* log, std::string& error,
                         const std::function<void(const std::string&)>& on_line = [](const std::string&) {}) {
    if (!program_available(argv[0].c_str())) {
        error = argv[0] + " not found (install it: apt-get install " + argv[0] + ")";
        return -1;
    }
    ProgramOptions options;
    options.on_line = on_line;
    ProgramRun run = run_program(argv, options);
    *log = std::move(run.err);
    // An empty run.error leaves the caller's error untouched; convert_sound relies on that to tell
    // "no sound" from a failure.
    if (!run.error.empty()) error = run.error;
    return run.status;
}

std::string stage_input(const TempFolder& folder, const std::string& input, std::string& error) {
    // Links are followed, so a link to a regular file is accepted.
    if (!is_regular_file(input)) {
        error = input + ": " + (access(input.c_str(), F_OK) == 0 ? "not a regular file" : strerror(ENOENT));
        return "";
    }
    if (access(input.c_str(), R_OK) != 0) {
        error = input + ": " + strerror(errno);
        return "";
    }
    std::string extension;
    size_t slash = input.find_last_of('/');
    size_t dot = input.find_last_of('.');
    // A dot counts only after the last slash: "clip.WAV" gives "wav", while "/a.b/clip" has no
    // extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        extension = lower_ascii(input.substr(dot + 1));
        for (char c : extension)
            if (!isalnum((unsigned char)c)) extension.clear();
        // With no usable extension the staged file is called just "input".
        if (extension.size() > 8) extension.clear();
    }
    std::string staged = folder / (extension.empty() ? std::string("input") : "input." + extension);
    // The target has to be absolute, because a relative one would be looked up from the temporary
    // folder. If the link cannot be made, the whole input is read into memory and copied.
    if (symlink(absolute_path(input).c_str(), staged.c_str()) == 0) return staged;
    std::vector<uint8_t> bytes;
    if (!read_whole_file(input, bytes, error) || !write_whole_file(staged, bytes, error)) return "";
    return staged;
}

bool run_ffmpeg(const char* command, const std::vector<std::string>& args, bool show_progress, std::string& error) {
    // -nostdin keeps ffmpeg off the terminal's input, and -y lets it overwrite without asking. At
    // log level "error" the captured log holds only what is worth quoting in a message.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    // -progress pipe:1 sends key=value lines to standard output, which is where on_line gets its
    // lines from.
    if (show_progress) {
        argv.push_back("-progress");
        argv.push_back("pipe:1");
        argv.push_back("-nostats");
    }
    argv.insert(argv.end(), args.begin(), args.end());
    std::string log;
    Progress progress(command, 0);
    int status = run_converter(argv, &log, error, [&](const std::string& line) {
        // "frame=120" is read from its seventh character on and gives 120; lines with other keys
        // are ignored.
        if (line.rfind("frame=", 0) == 0) progress.update(atoll(line.c_str() + 6), "frames");
    });
    progress.finish();
    if (status == -1) return false;
    if (status != 0) {
        std::string tail = log_tail(log);
        error = "ffmpeg failed" + (tail.empty() ? format(" (exit status %d)", status) : ": " + tail);
        return false;
    }
    return true;
}

// False has two meanings: with error empty there is no sound stream, otherwise ffprobe failed.
// ffprobe prints one index for each audio stream, so any output at all means sound.
static bool has_sound_stream(const std::string& input, std::string& error) {
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                     "stream=index", "-of", "csv=p=0", "file:" + input};
    std::string log, lines;
    int status = run_converter(argv, &log, error, [&](const std::string& line) { lines += line; });
    if (status == -1) return false;
    if (status != 0) {
        error = "ffprobe cannot read the input: " + log_tail(log);
        return false;
    }
    return !lines.empty();
}

int count_video_frames(const std::string& input, std::string& error) {
    // Packets are counted, which needs no decoding. The "file:" prefix keeps a path from being
    // taken for an option or a protocol.
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                                     "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", "file:" + input};
    std::string log, lines;
    int status = run_converter(argv, &log, error, [&](const std::string& line) { lines += line; });
    if (status == -1) return -1;
    char* end = nullptr;
    long frames = strtol(lines.c_str(), &end, 10);
    // The whole output must be one number: "250" passes, while "250," or "N/A" leaves *end on a
    // character and is refused. The upper bound keeps the conversion to int exact.
    if (status != 0 || lines.empty() || *end || frames < 0 || frames > INT32_MAX) {
        error = "ffprobe cannot count the frames: " + (status != 0 ? log_tail(log) : lines);
        return -1;
    }
    return int(frames);
}

bool convert_sound(const char* command, const TempFolder& folder, const std::string& staged_input,
                   const std::string& out_path, bool& has_sound, std::string& error) {
    has_sound = has_sound_stream(staged_input, error);
    // No sound counts as success, with has_sound telling the caller. This works only if error is
    // empty on entry, as a text left from earlier would look like a failure.
    if (!has_sound) return error.empty();
    std::string pcm = folder / "sound.wav", adpcm = folder / "adpcm.wav";
    // Takes the first audio stream only. Dropping the metadata and asking for bitexact output
    // keeps tags and encoder versions out of the file.
    if (!run_ffmpeg(command,
                    {"-i", "file:" + staged_input, "-vn", "-map", "0:a:0", "-ac", "1", "-ar", "22050", "-c:a",
                     "pcm_s16le", "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact",
                     "file:" + pcm},
                    false, error))
        return false;
    std::string log;
    // -R: sox dithers with a fixed seed, so the same input always gives the same file.
    int status = run_converter({"sox", "-V1", "-R", pcm, "-e", "ms-adpcm", adpcm}, &log, error);
    if (status == -1) return false;
    if (status != 0) {
        error = "sox failed: " + log_tail(log);
        return false;
    }
    // out_path is touched only here, so a failure in ffmpeg or sox leaves it as it was.
    std::vector<uint8_t> bytes;
    if (!read_whole_file(adpcm, bytes, error)) return false;
    return write_whole_file(out_path, bytes, error);
}
