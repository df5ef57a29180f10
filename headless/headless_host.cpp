// The host operations of the headless host and its run.
#include "headless/headless_host.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "core/game.h"
#include "core/host.h"
#include "hostkit/capture_files.h"
#include "hostkit/input_script.h"
#include "hostkit/printable_text.h"
#include "hostkit/virtual_clock.h"
#include "posix/posix_host.h"
#include "posix/temp_folder.h"

namespace {

// The state of one run, kept in a single global because the host operations below take no context
// argument. options points at the caller's object, which must outlive the run. next_event is the
// index of the first event not yet applied.
struct Headless {
    const HeadlessOptions* options = nullptr;
    std::vector<InputEvent> events;
    size_t next_event = 0;
    VirtualClock clock;
    int64_t frames = 0;  // frames presented
    FILE* audio = nullptr;
    int64_t audio_bytes = 0;
    std::string user_dir;
    bool output_failed = false;
};

Headless headless;

void say(const std::string& message) { print_line(stderr, "molvo-headless: " + message); }

// Overwrites the first 44 bytes and then returns to the end, so that samples can follow. The run
// calls it with 0 to reserve the space, and again with the real size when the game is over.
void write_wave_header(FILE* file, int64_t data_bytes) {
    std::array<uint8_t, 44> header = wave_header(MIX_RATE, 16, uint32_t(data_bytes));
    std::fseek(file, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), file);
    std::fseek(file, 0, SEEK_END);
}

// The sink of the virtual clock. A sample takes two bytes, so 100 samples add 200 to audio_bytes,
// the size that the final header states.
void write_samples(const int16_t* samples, int count) {
    if (!headless.audio) return;
    std::fwrite(samples, 2, size_t(count), headless.audio);
    headless.audio_bytes += count * 2;
}

// Applies the events due up to and including frame, each once. The loop stops at the first later
// event, so the list must be in frame order: an early event behind a late one would wait for it.
void apply_events(int64_t frame) {
    while (headless.next_event < headless.events.size() && headless.events[headless.next_event].frame <= frame) {
        const InputEvent& event = headless.events[headless.next_event++];
        if (!apply_to_input_state(event, input_state) && event.kind == InputKind::QUIT) request_quit();
    }
}

// The file is closed even after a short write, and a failing close counts as a failure too, since
// buffered bytes may reach the disk only then.
bool write_state(const std::string& path) {
    std::vector<char> text(GAME_STATE_JSON_SIZE);
    int32_t length = game_state_json(text.data(), int32_t(text.size()), nullptr);
    if (length < 0) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(text.data(), 1, size_t(length), file) == size_t(length);
    return std::fclose(file) == 0 && ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// Host operations

int32_t host_poll() {
    // On the virtual clock a frame takes no time: the writes of the last
    // one are done before the next, so that the game hears how they went
    // at the same frame in every run.
    posix_user_files_flush();
    // frames counts the frames already presented, so the one about to be made is frames + 1: an
    // event for frame 1 is applied before the first host_present.
    apply_events(headless.frames + 1);
    tick_count = headless.clock.tick;
    return tick_count;
}

int32_t host_wait() {
    tick_count = virtual_clock_wait(headless.clock);
    return tick_count;
}

// The order fixes what the files show. The count rises first, so frame 1 is the first picture.
// Screenshots come before the clock moves on; state summaries come after it, with tick_count
// already advanced. A file that cannot be written does not stop the run, it only changes the exit
// status.
void host_present() {
    ++headless.frames;
    for (const Shot& shot : headless.options->shots) {
        if (shot.frame != headless.frames) continue;
        if (!write_screenshot(shot.path, frame_buffer)) {
            say("cannot write " + shot.path);
            headless.output_failed = true;
        }
    }
    // With --frames 3 the third present asks for the quit, while the default of -1 never does.
    if (headless.options->frames >= 0 && headless.frames >= headless.options->frames) request_quit();
    virtual_clock_next_frame(headless.clock);
    tick_count = headless.clock.tick;
    for (const Shot& state : headless.options->states) {
        if (state.frame != headless.frames) continue;
        if (!write_state(state.path)) {
            say("cannot write " + state.path);
            headless.output_failed = true;
        }
    }
}

void request_quit() { quit_requested = 1; }
void audio_open() { headless.clock.sound_open = true; }
void audio_close() {
    // The last mix has to run while sound_open is still true.
    virtual_clock_mix(headless.clock);
    headless.clock.sound_open = false;
}
void sound_lock() {}
void sound_unlock() {}

int32_t read_user_file(const char* name, void* buffer, int32_t size) {
    return posix_read_user_file(headless.user_dir.c_str(), name, buffer, size);
}
int write_user_file(const char* name, const void* buffer, int32_t size) {
    return posix_write_user_file(headless.user_dir.c_str(), name, buffer, size);
}
int user_file_written(const char* name) { return posix_user_file_written(headless.user_dir.c_str(), name); }
int32_t user_file_failure(const char* name) { return posix_user_file_failure(headless.user_dir.c_str(), name); }
int host_local_time(HostTime* now) {
    *now = virtual_clock_time(headless.clock);
    return 1;
}
int ask_for_disc(int) { return 0; }
void install_source_path(char* buffer) { buffer[0] = 0; }

// ---------------------------------------------------------------------------

int headless_run(const HeadlessOptions& options, std::vector<InputEvent> events) {
    headless = Headless{};
    headless.options = &options;
    headless.events = std::move(events);
    headless.clock.ticks_per_frame = options.ticks_per_frame;
    headless.clock.sink = write_samples;

    // Without --user-dir the settings and saves go to a folder of this run only.
    std::optional<TempFolder> temporary;
    // temporary is declared outside this branch so that the folder object lives until the function
    // returns, past the run and the last state summary.
    if (options.user_dir.empty()) {
        temporary.emplace("molvo-headless");
        if (!temporary->ok()) {
            say("cannot make a temporary folder");
            return 1;
        }
        headless.user_dir = temporary->path();
    } else {
        headless.user_dir = options.user_dir;
    }

    if (!options.audio_path.empty()) {
        headless.audio = std::fopen(options.audio_path.c_str(), "w+b");
        if (!headless.audio) {
            say("cannot write " + options.audio_path);
            return 2;
        }
        write_wave_header(headless.audio, 0);
    }

    // The archive is looked for as the game looks for it: English tries EN/
    // first, Russian never looks there.
    posix_set_game_folder(options.data.c_str());
    game_prepare(options.language);
    if (options.save_slots) game_offer_save_slots();
    // --frames 0: start up and shut down without a frame.
    if (options.frames == 0) quit_requested = 1;
    // A damaged or missing archive does not return here: the sound file is still completed and the
    // state summary still written, and the status stays 1.
    int status = 0;
    switch (game_run()) {
    case GameEnd::PLAYER_QUIT: break;
    case GameEnd::DATA_DAMAGED:
        say(posix_damaged_archive_text());
        status = 1;
        break;
    case GameEnd::DATA_MISSING:
        say("the archive GAME1.WAD in " + options.data + " cannot be opened");
        status = 1;
        break;
    }

    if (headless.audio) {
        // Only now is the number of sample bytes known, so the header written before the run is
        // replaced.
        write_wave_header(headless.audio, headless.audio_bytes);
        if (std::fclose(headless.audio) != 0) status = 1;
    }
    if (!options.state_path.empty() && !write_state(options.state_path)) {
        say("cannot write " + options.state_path);
        status = 1;
    }
    // Failures noted by host_present during the run reach the exit status here.
    if (headless.output_failed) status = 1;
    return status;
}
