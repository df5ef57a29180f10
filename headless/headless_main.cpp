// molvo-headless: runs the game on a virtual clock with scripted input.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "headless/headless_host.h"
#include "hostkit/command_line.h"
#include "posix/regular_file.h"

namespace {

const char USAGE[] =
    "usage: molvo-headless [options] DATA\n"
    "  DATA                 folder with GAME1.WAD (or EN/GAME1.WAD, English only), or the loose-file layout\n"
    "  --lang ru|en         language (default ru)\n"
    "  --frames N           stop after frame N (default: run until the game quits)\n"
    "  --ticks-per-frame K  ticks that pass from one frame to the next (default 1)\n"
    "  --input FILE         scripted input: lines 'N move X Y', 'N down|up left|right|middle',\n"
    "                       'N key|keydown|keyup esc|f5|f9|t|tab' (key: down and up), 'N quit';\n"
    "                       '#' starts a comment\n"
    "  --shot N:FILE        after frame N is presented, write the frame buffer: a 24-bit BMP\n"
    "                       when FILE ends in .bmp, else raw RGB565 little-endian; may be repeated\n"
    "  --audio FILE         write all mixed sound as a 22050 Hz mono 16-bit PCM WAVE file\n"
    "  --user-dir DIR       folder of GAME.CFG and GAME.SAV (default: a new temporary folder)\n"
    "  --save-slots         the options' Save and Load open the page of save slots, as on the\n"
    "                       Linux and browser hosts (the summary lists the slots); the clock of\n"
    "                       their times starts at 2000-01-01 00:00 and follows the virtual clock\n"
    "  --state FILE         at exit write a JSON summary of the game state\n"
    "  --state-at N:FILE    the same summary right after frame N is presented; may be repeated\n"
    "  --help               show this text\n";

// Hands back the status of a usage error, so that main can print and return in one statement.
int bad(const std::string& message) { return usage_error("molvo-headless", message); }

// stat follows symbolic links, so a link to a folder counts as one. A path that is missing or
// cannot be examined gives false.
bool is_folder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_file(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// Works in stages: parse the options, check the folders, read the input script, and only then
// start the run. A mistake on the command line therefore ends with status 2 before any output file
// is opened or truncated.
int main(int argc, char** argv) {
    HeadlessOptions options;
    bool have_data = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Holds i by reference, because taking a value steps i onto it and the loop's own ++i then
        // moves past it. For "--frames 10 DATA", i goes from 1 to 2 here and to 3 in the loop,
        // where DATA is read. The next argument is taken as the value even when it starts with a
        // dash.
        auto value = [&](const char*& out) { return option_value(argc, argv, i, out); };
        const char* v = nullptr;
        long long number = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--lang") {
            if (!value(v)) return bad("--lang needs ru or en");
            if (std::strcmp(v, "ru") == 0) options.language = 0;
            else if (std::strcmp(v, "en") == 0) options.language = 1;
            else return bad(std::string("unknown language '") + v + "', use ru or en");
        } else if (arg == "--frames") {
            // 0 is accepted and means starting up and shutting down without a frame. The default
            // of -1 cannot be given here, as the lower limit is 0.
            if (!value(v) || !whole_number(v, 0, INT32_MAX, number)) return bad("--frames needs a whole number N >= 0");
            options.frames = number;
        } else if (arg == "--ticks-per-frame") {
            if (!value(v) || !whole_number(v, 1, 3600, number))
                return bad("--ticks-per-frame needs a whole number from 1 to 3600");
            // The range check above makes this narrowing lossless.
            options.ticks_per_frame = int32_t(number);
        } else if (arg == "--input") {
            if (!value(v)) return bad("--input needs a file");
            options.input_path = v;
        } else if (arg == "--shot") {
            Shot shot;
            if (!value(v)) return bad("--shot needs N:FILE");
            if (!parse_shot(v, shot.frame, shot.path))
                return bad(std::string("--shot needs N:FILE with N >= 1, not '") + v + "'");
            // Added only after parse_shot succeeded, so the entries in the list have a frame of at
            // least 1 and a path that is not empty.
            options.shots.push_back(shot);
        } else if (arg == "--audio") {
            if (!value(v)) return bad("--audio needs a file");
            options.audio_path = v;
        } else if (arg == "--user-dir") {
            if (!value(v)) return bad("--user-dir needs a folder");
            options.user_dir = v;
        } else if (arg == "--save-slots") {
            options.save_slots = true;
        } else if (arg == "--state-at") {
            Shot state;
            if (!value(v)) return bad("--state-at needs N:FILE");
            if (!parse_shot(v, state.frame, state.path))
                return bad(std::string("--state-at needs N:FILE with N >= 1, not '") + v + "'");
            options.states.push_back(state);
        } else if (arg == "--state") {
            if (!value(v)) return bad("--state needs a file");
            options.state_path = v;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // This branch must stay behind the known options, since it would match them as well. A
            // lone "-" is too short for it and is taken as the DATA folder.
            return bad("unknown option '" + arg + "'");
        } else if (have_data) {
            return bad("more than one DATA folder given");
        } else {
            options.data = arg;
            have_data = true;
        }
    }
    // Can only be decided after the loop, because DATA may stand before, between or after the
    // options.
    if (!have_data) return bad("no DATA folder given");
    if (!is_folder(options.data)) return bad("DATA folder '" + options.data + "' does not exist");
    const std::string& data = options.data;
    // One of these names is enough, and the language plays no part here. The files are not opened:
    // an archive that turns out damaged or unreadable is reported by headless_run.
    if (!is_file(data + "/GAME1.WAD") && !is_file(data + "/EN/GAME1.WAD") && !is_file(data + "/GAME.SEQ") &&
        !is_file(data + "/EN/GAME.SEQ"))
        return bad("'" + data + "' holds neither GAME1.WAD nor the loose-file layout (GAME.SEQ)");
    // A folder given by the user must already exist. An empty name skips the check, as
    // headless_run then makes a temporary folder.
    if (!options.user_dir.empty() && !is_folder(options.user_dir))
        return bad("user folder '" + options.user_dir + "' does not exist");

    // Stays empty without --input; then no scripted quit comes, and the run ends through --frames
    // or the game itself.
    std::vector<InputEvent> events;
    if (!options.input_path.empty()) {
        std::string text, error;
        if (!read_text_file(options.input_path, text))
            return bad("cannot read input file '" + options.input_path + "' (a regular file of at most 16 MiB)");
        if (!parse_input_events(text, events, error)) return bad(options.input_path + ": " + error);
    }
    // headless_run keeps a pointer to options, which is valid because this object lives until the
    // call returns. The events are handed over, not copied.
    return headless_run(options, std::move(events));
}
