// molvo-tool import-video IN OUT.AVI
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "tools/convert.h"
#include "tools/media.h"
#include "tools/tool.h"

namespace {

// The soundtrack's place: SND/ beside FMV/ (SND/EN/ for FMV/EN/) when the
// video goes into a loose layout, else beside the video.
std::string soundtrack_path(const std::string& video) {
    // A name without a slash gets an empty folder, and the last dot separates the stem, so
    // "A.B.AVI" has the stem "A.B".
    size_t slash = video.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : video.substr(0, slash);
    std::string file = slash == std::string::npos ? video : video.substr(slash + 1);
    size_t dot = file.find_last_of('.');
    std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    std::string extension = dot == std::string::npos ? "WAV" : file.substr(dot + 1);
    // The soundtrack follows the letter case of the video's extension: .avi gives .wav, while .AVI
    // and .Avi give .WAV. The comparison with the upper-case form rules out extensions without
    // letters, such as "123", which equal both forms. A missing or empty extension also gives
    // .WAV.
    bool lower = !extension.empty() && extension == lower_ascii(extension) && extension != upper_ascii(extension);
    std::string sound_file = stem + (lower ? ".wav" : ".WAV");
    auto last_part = [](const std::string& path) {
        size_t s = path.find_last_of('/');
        return s == std::string::npos ? path : path.substr(s + 1);
    };
    auto parent = [](const std::string& path) {
        size_t s = path.find_last_of('/');
        return s == std::string::npos ? std::string() : path.substr(0, s);
    };
    std::string part = last_part(folder);
    // For data/FMV/INTRO.AVI this looks for data/SND and gives data/SND/INTRO.WAV. If there is no
    // such folder, the video is not taken to be in a layout and the search goes on to the plain
    // case at the end.
    if (upper_ascii(part) == "FMV") {
        std::string snd = join_path(parent(folder), part == "fmv" ? "snd" : "SND");
        if (is_directory(snd)) return join_path(snd, sound_file);
    }
    // For data/FMV/EN/INTRO.AVI the result is data/SND/EN/INTRO.WAV. Only SND has to exist,
    // because run_import_video makes the missing folders before it writes the soundtrack. The
    // language folder keeps the spelling it has on the video's side.
    if (upper_ascii(part) == "EN" && upper_ascii(last_part(parent(folder))) == "FMV") {
        std::string fmv = last_part(parent(folder));
        std::string snd = join_path(join_path(parent(parent(folder)), fmv == "fmv" ? "snd" : "SND"), part);
        if (is_directory(parent(snd))) return join_path(snd, sound_file);
    }
    return join_path(folder, sound_file);
}

// The Cinepak encoder works on one core and takes most of an import's time,
// so the fitted picture is encoded in pieces of PIECE_FRAMES frames side by
// side and the pieces are joined. Each piece starts with a key frame, as the
// encoder puts one every 12 frames anyway; the pieces are the same however
// many run at once, so the same input always gives the same file.
constexpr int PIECE_FRAMES = 12;

// The processors this process may run on.
int usable_processors() {
    // The affinity mask counts just the processors this process is allowed to use, which can be
    // fewer than the machine has.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // Reached when the mask cannot be read, for example because the system's mask is larger than
    // cpu_set_t. The result stays between 1 and 1024, the range --jobs accepts.
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(std::min(online, 1024L)) : 1;
}

// The input fitted into 576x324 (black bars where the shape differs) at 15
// frames a second, in a lossless file that the pieces are cut from (Ut Video:
// quick to write and to read, since each piece reads the frames before it).
bool fit_picture(const char* cmd, const std::string& input, const std::string& fitted, std::string& error) {
    // The frame rate is changed first, so that dropped frames are not scaled for nothing. The
    // scaling then keeps the shape and the padding centres the picture: 640x480 becomes 432x324
    // with a bar of 72 pixels on each side.
    const char* filter =
        "fps=15,scale=576:324:force_original_aspect_ratio=decrease:flags=lanczos,"
        "pad=576:324:(ow-iw)/2:(oh-ih)/2:black,setsar=1,format=rgb24";
    // Takes the first video stream only and no sound. Dropping the metadata and asking for
    // bitexact output keeps titles and version strings out of the file, which equal output for
    // equal input depends on.
    return run_ffmpeg(cmd,
                      {"-i", "file:" + input, "-map", "0:v:0", "-an", "-vf", filter, "-c:v", "utvideo",
                       "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact", "file:" + fitted},
                      true, error);
}

// The one place that forms these names, so that encode_piece and join_pieces agree on them.
std::string piece_name(const TempFolder& folder, int piece) { return folder / format("piece%05d.avi", piece); }

// Encodes one run of PIECE_FRAMES frames of the fitted file into its own AVI. It writes to no file
// but its own piece, which is what lets several calls run side by side.
bool encode_piece(const char* cmd, const TempFolder& folder, const std::string& fitted, int piece, int strips,
                  std::string& error) {
    // end_frame is the first frame left out, so piece 2 holds frames 24 to 35 and neighbours
    // neither overlap nor leave a gap; the last piece may be shorter. setpts restarts the clock at
    // zero, as piece 2 would otherwise begin 1.6 seconds in.
    std::string trim = format("trim=start_frame=%d:end_frame=%d,setpts=PTS-STARTPTS", piece * PIECE_FRAMES,
                              (piece + 1) * PIECE_FRAMES);
    return run_ffmpeg(cmd,
                      {"-i", "file:" + fitted, "-vf", trim, "-c:v", "cinepak", "-max_strips", std::to_string(strips),
                       "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact", "-f", "avi",
                       "file:" + piece_name(folder, piece)},
                      false, error);
}

// Encodes every piece, up to jobs at once; the first failure is kept.
bool encode_pieces(const char* cmd, const TempFolder& folder, const std::string& fitted, int pieces, int strips,
                   int jobs, std::string& error) {
    // The workers draw piece numbers from this counter. The atomic increment hands each number to
    // exactly one of them, whichever finishes first. error must be empty on entry, since its text
    // is also what marks a failure in the return value.
    std::atomic<int> next{0};
    std::mutex lock;
    int done = 0;
    Progress progress(cmd, pieces);
    auto work = [&] {
        for (int piece = next++; piece < pieces; piece = next++) {
            // Each piece has its own message, so the threads share error only under the lock.
            std::string problem;
            bool ok = encode_piece(cmd, folder, fitted, piece, strips, problem);
            // Guards error, done and progress, which all workers use. It is taken after the
            // encoding, so that the slow part runs in parallel.
            std::lock_guard<std::mutex> hold(lock);
            if (!ok && error.empty()) error = problem;
            progress.update(++done, "pieces of 12 frames encoded");
        }
    };
    std::vector<std::thread> workers;
    // Counting starts at 1 because the calling thread works too: 4 jobs start 3 threads, and 1 job
    // starts none. There are never more workers than pieces.
    for (int i = 1; i < std::min(jobs, pieces); i++) workers.emplace_back(work);
    work();
    // The workers hold references to this function's variables, so all must have ended before it
    // returns or error is read.
    for (std::thread& worker : workers) worker.join();
    progress.finish();
    return error.empty();
}

// Joins the pieces into one AVI, their frames copied as they are.
bool join_pieces(const char* cmd, const TempFolder& folder, int pieces, const std::string& avi, std::string& error) {
    std::string list;
    // The order of the lines is the order of play.
    for (int piece = 0; piece < pieces; piece++) list += "file '" + piece_name(folder, piece) + "'\n";
    std::string list_path = folder / "pieces.txt";
    if (!write_whole_file(list_path, std::vector<uint8_t>(list.begin(), list.end()), error)) return false;
    // -safe 0 lets the concat reader accept absolute paths, which it refuses by default.
    return run_ffmpeg(cmd,
                      {"-f", "concat", "-safe", "0", "-i", "file:" + list_path, "-c", "copy", "-map_metadata", "-1",
                       "-fflags", "+bitexact", "-flags:v", "+bitexact", "-f", "avi", "file:" + avi},
                      false, error);
}

// Fits the picture once, encodes it up to three times, then converts the sound. Both results wait
// in memory until they have passed their checks, so a failed conversion touches neither output.
int run_import_video(const std::vector<std::string>& raw) {
    const char* cmd = "import-video";
    ToolArgs args = parse_args(raw, {"--no-sound"}, {"--sound", "--jobs"});
    if (args.help) return print_help(cmd);
    if (!args.error.empty()) return usage_error(cmd, args.error);
    if (args.positional.size() != 2) return usage_error(cmd, "needs IN and OUT.AVI");
    int jobs = usable_processors();
    if (args.has("--jobs")) {
        std::string text = args.value("--jobs");
        char* end = nullptr;
        long asked = strtol(text.c_str(), &end, 10);
        // *end refuses text after the number, such as "4x".
        if (text.empty() || *end || asked < 1 || asked > 1024)
            return usage_error(cmd, "--jobs takes a number from 1 to 1024");
        jobs = int(asked);
    }
    const std::string& out = args.positional[1];
    TempFolder folder("molvo-tool");
    if (!folder.ok()) return fail(cmd, "cannot make a temporary folder");
    std::string error;
    std::string input = stage_input(folder, args.positional[0], error);
    if (input.empty()) return fail(cmd, error);

    // A frame chunk must stay within 64 KiB, so the encoder is asked for
    // fewer strips when one comes out larger.
    std::string fitted = folder / "fitted.mkv";
    if (!fit_picture(cmd, input, fitted, error)) return fail(cmd, args.positional[0] + ": " + error);
    int frames = count_video_frames(fitted, error);
    if (frames < 0) return fail(cmd, args.positional[0] + ": " + error);
    if (frames == 0) return fail(cmd, args.positional[0] + ": holds no picture");
    // Rounds up, so that a shorter last piece is counted: 30 frames give 41 / 12 = 3 pieces, 24
    // give 35 / 12 = 2.
    int pieces = (frames + PIECE_FRAMES - 1) / PIECE_FRAMES;
    std::vector<uint8_t> bytes;
    VideoInfo info;
    std::string avi = folder / "video.avi";
    // One frame over the limit sends the whole video through again with fewer strips, so all
    // pieces share one setting. The fitted file is reused.
    for (int strips : {3, 2, 1}) {
        if (!encode_pieces(cmd, folder, fitted, pieces, strips, jobs, error) ||
            !join_pieces(cmd, folder, pieces, avi, error))
            return fail(cmd, args.positional[0] + ": " + error);
        if (!read_whole_file(avi, bytes, error)) return fail(cmd, error);
        // Starts from an empty record, so that no value of the previous pass can remain.
        info = VideoInfo();
        std::string problem = video_info(bytes, info);
        if (!problem.empty()) return fail(cmd, "the converted video is unusable: " + problem);
        if (info.largest_chunk <= VIDEO_CHUNK_LIMIT) break;
    }
    // Also reached after the pass with one strip, when there is nothing smaller left to try.
    if (info.largest_chunk > VIDEO_CHUNK_LIMIT)
        return fail(cmd, format("a frame of the converted video takes %u bytes, more than the player's 65536",
                                info.largest_chunk));

    // The place worked out from the output path is only the default; --sound replaces it.
    std::string sound_path = args.value("--sound", soundtrack_path(out));
    std::string sound = folder / "soundtrack.wav";
    bool has_sound = false;
    // With --no-sound the conversion is skipped and has_sound stays false, which also skips every
    // later soundtrack step.
    if (!args.has("--no-sound") && !convert_sound(cmd, folder, input, sound, has_sound, error))
        return fail(cmd, args.positional[0] + ": " + error);
    std::vector<uint8_t> sound_bytes;
    if (has_sound) {
        // The trailing underscore keeps the variable from hiding the function sound_info, which is
        // called just below.
        SoundInfo sound_info_;
        if (!read_whole_file(sound, sound_bytes, error)) return fail(cmd, error);
        std::string sound_problem = sound_info(sound_bytes, sound_info_);
        if (!sound_problem.empty()) return fail(cmd, "the converted soundtrack is unusable: " + sound_problem);
        if (sound_bytes.size() > 2359296)
            warn(cmd, format("the soundtrack takes %zu bytes, more than the 2359296 the game loads; it stays silent",
                             sound_bytes.size()));
    }
    // The video goes first; if the soundtrack then cannot be written, the video stays in place and
    // the command still reports failure.
    if (!write_whole_file(out, bytes, error)) return fail(cmd, error);
    say(stdout, format("%s: %d frames (%.2f s) of 576x324 Cinepak, largest frame %u bytes", out.c_str(),
                       info.frame_count, info.frame_count / 15.0, info.largest_chunk));
    if (has_sound) {
        // A bare file name has no slash. Passing npos to substr would return the whole name as a
        // folder, so the length is set to 0 instead.
        std::string parent = sound_path.substr(0, sound_path.find_last_of('/') == std::string::npos
                                                      ? 0
                                                      : sound_path.find_last_of('/'));
        if (!make_directories(parent, error) || !write_whole_file(sound_path, sound_bytes, error))
            return fail(cmd, error);
        say(stdout, format("%s: its soundtrack, %zu bytes", sound_path.c_str(), sound_bytes.size()));
    } else if (!args.has("--no-sound")) {
        say(stdout, out + ": no sound in the input; the video plays silently");
    }
    return EXIT_OK;
}

}  // namespace

extern const ToolCommand command_import_video = {
    "import-video", "a video (MP4, MKV, ...) into the game's Cinepak AVI and its soundtrack",
    "Usage: molvo-tool import-video IN OUT.AVI [--sound OUT.WAV | --no-sound] [--jobs N]\n"
    "\n"
    "Converts any video that ffmpeg reads into the video format of the game:\n"
    "576x324 Cinepak at 15 frames a second in an AVI without a sound stream\n"
    "(a picture of another shape is fitted in with black bars). Its sound\n"
    "becomes the soundtrack, a mono 22050 Hz MS ADPCM WAVE of the same name:\n"
    "for FMV/NAME.AVI in a loose layout it goes to SND/NAME.WAV (FMV/EN/ to\n"
    "SND/EN/), otherwise beside the video; --sound names another place.\n"
    "\n"
    "The video is encoded in pieces of 12 frames, up to N at once (--jobs;\n"
    "the processors there are unless given); the file is the same for any N.\n"
    "\n"
    "Needs ffmpeg, ffprobe and sox. Exit status: 0 written, 1 the conversion\n"
    "failed (nothing is then written), 2 wrong usage.\n",
    run_import_video,
};
