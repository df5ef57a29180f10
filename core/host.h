// The narrow interface between the portable game core and a host.
//
// The core owns the shared state declared here and calls the host
// operations below; a host (Windows, DOS, SDL, headless, the test host)
// provides every operation, pulls the mixed sound and calls game_run
// (core/game.h). The core calls nothing else of the platform.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// State owned by the core and written by the host.

struct InputState {
    int32_t pointer_x;  // frame-buffer coordinates; may lie outside 0..639, 0..479
    int32_t pointer_y;
    int32_t clicked;    // presses since the previous frame: INPUT_LEFT, INPUT_RIGHT, INPUT_MIDDLE
    int32_t held;       // the same bits while down
    int32_t commands;       // COMMAND_ bits the player asked for since the previous frame
    int32_t commands_held;  // COMMAND_ bits of keys held down
    // clear_input calls so far (wrapping): a host that keeps presses of its
    // own until host_poll takes them (an interrupt's) drops those made
    // before the latest clear, as a clear drops what is in clicked.
    int32_t clears;
};

constexpr int32_t INPUT_LEFT = 1;
constexpr int32_t INPUT_RIGHT = 2;  // also Escape
constexpr int32_t INPUT_MIDDLE = 4;

// What the player asks of the game by key. A host reports them and never
// acts on them itself: the main loop does, once a frame, after the screen's
// work. Bits from 1 << 4 on are free for more.
constexpr int32_t COMMAND_SAVE = 1;      // F5: the quick save
constexpr int32_t COMMAND_LOAD = 2;      // F9: the quick load
constexpr int32_t COMMAND_CAPTIONS = 4;  // T: captions on or off
constexpr int32_t COMMAND_HOTSPOTS = 8;  // Tab, held: show where the hotspots are

extern InputState input_state;

// Set by the host (window destroyed, F12 on DOS) and by request_quit; ends the main loop.
extern volatile int32_t quit_requested;

// Ticks of 1/60 s since the host started its clock. The DOS timer interrupt
// counts it directly; for the other hosts the core stores each later tick
// that host_poll or host_wait returns.
extern volatile int32_t tick_count;

// 0 Russian, 1 English; fixed by the host before game_run.
extern int32_t current_language;

constexpr int FRAME_WIDTH = 640;
constexpr int FRAME_HEIGHT = 480;
constexpr int FRAME_PITCH = FRAME_WIDTH * 2;  // bytes per row

// 640x480 RGB565 pixels, rows one after another; hosts read it in host_present.
extern uint16_t frame_buffer[FRAME_WIDTH * FRAME_HEIGHT];

// What of the frame buffer the core has drawn since a host last asked. Every
// drawing into frame_buffer (copies, pictures, video frames, text, the
// inventory bar) notes its rectangle, so that a host whose screen keeps
// what it was sent last (the DOS host's video memory) sends only that, and
// a host that shows only what changed (SDL, Windows) looks only there.

// A rectangle of the frame (not FrameRect: windows.h has a function of that name).
struct FrameArea {
    int32_t x, y, width, height;
};
// A few rectangles; drawings that touch one are joined into it, and when
// there are more they all become one.
constexpr int FRAME_CHANGE_RECTS = 4;
struct FrameChanges {
    int32_t count;
    FrameArea rects[FRAME_CHANGE_RECTS];
};

// Notes a rectangle of the frame buffer as drawn (clipped to the frame).
void frame_changed(int32_t x, int32_t y, int32_t width, int32_t height);
// What was drawn since the last call; it is then forgotten.
FrameChanges frame_take_changes();

// clicked, held and commands_held become 0, and clears counts the call.
// The commands asked for stay: a save asked for in the frame of a screen
// change is still done.
void clear_input();

// ---------------------------------------------------------------------------
// The mixed sound, which the host's output pulls from its own thread or
// interrupt.

// One mixing call produces at most this many samples.
constexpr int MIX_MAX_SAMPLES = 4096;
// The output rate, mono.
constexpr int MIX_RATE = 22050;

// The ticks that samples of the mixer's output last, rounded up.
constexpr int32_t ticks_of_samples(int64_t samples) {
    return samples <= 0 ? 0 : int32_t((samples * 60 + MIX_RATE - 1) / MIX_RATE);
}

// How far the host's sound output runs behind the mixer, in ticks: what
// mix_sound gives now is heard that much later (the output's queue of
// buffers and the system's own delay). 0, as it starts, for an output that
// plays what was just mixed; a host may set it whenever it knows better.
// A caption stays up until its sound has been heard to its end.
extern volatile int32_t sound_output_latency;

// Mixes count samples of every active channel into out: signed 16-bit when
// bits is 16, unsigned 8-bit when bits is 8. count is even and at most
// MIX_MAX_SAMPLES (larger counts are cut to it).
void mix_sound(void* out, int bits, int count);

// A host without sound output (none found, or it stopped) still consumes the
// mixer at the real rate, so sounds end when they would have ended and a
// script that waits for a channel goes on. The host calls
// silent_playback_advance with each new tick; it mixes into nothing the
// samples due since the previous call (22050 a second). A jump of more than
// a second (a stalled process) is consumed as one second.
struct SilentPlayback {
    int32_t last_tick;
    int32_t remainder;  // sixtieths of a sample carried to the next tick
    int32_t started;    // 0 until the first call
};
void silent_playback_advance(SilentPlayback& playback, int32_t tick);

// ---------------------------------------------------------------------------
// Operations every host provides.

// Processes pending platform events, refreshes the pointer, returns the tick.
int32_t host_poll();
// Idles briefly; returns the tick. Called only while the tick has not changed.
int32_t host_wait();
// Shows the whole frame buffer.
void host_present();
// Sets quit_requested (a host may also tell its platform).
void request_quit();

// Start and stop the output that pulls mix_sound; failure leaves the game silent.
void audio_open();
void audio_close();
// Mutual exclusion between the core and the sound output over the mixer channels.
void sound_lock();
void sound_unlock();

// Per-user files (GAME.CFG, GAME.SAV). read_user_file reads up to size bytes
// and returns how many it read (0..size), or -1 when the file cannot be
// opened; write_user_file returns 1 when it wrote the file, 2 when it handed
// the bytes to a writer in the background (user_file_written tells how that
// went), 0 when it cannot be written.
int32_t read_user_file(const char* name, void* buffer, int32_t size);
int write_user_file(const char* name, const void* buffer, int32_t size);
// How the background writes of name went since the last call: 1 the last
// one that finished is on disk, -1 it failed, 0 none finished (always 0 for
// a host that writes at once). The core asks after each frame's work.
int user_file_written(const char* name);
// Why the latest write of name failed (write_user_file gave 0, or
// user_file_written -1), as far as the host can tell: a UserFileFailure.
enum UserFileFailure : int32_t {
    USER_FILE_FAILED = 0,    // no reason known
    USER_FILE_NO_FOLDER,     // there is no folder for the game's files
    USER_FILE_DISK_FULL,     // the disk (or the browser's storage) is full
    USER_FILE_READ_ONLY,     // the medium cannot be written
    USER_FILE_NOT_ALLOWED,   // the folder or the file may not be written
};
int32_t user_file_failure(const char* name);

// The local date and time, which a saved game of the slot page keeps.
struct HostTime {
    int32_t year, month, day;  // 2024, 1..12, 1..31
    int32_t hour, minute;      // 0..23, 0..59
};
// 1 and the time now, or 0 when the host does not know it.
int host_local_time(HostTime* now);

// Asks for the given disc: 1 retry, 0 give up (DOS does not return).
int ask_for_disc(int disc);

// Fills buffer (INSTALL_SOURCE_SIZE bytes) with the installation source folder, or "".
constexpr int INSTALL_SOURCE_SIZE = 256;
void install_source_path(char* buffer);

// The paths the core opens are composed in a buffer of this size: it holds
// the longest installation source folder, "\EN\", a 7-character name, "."
// and a 3-character extension, with room to spare.
constexpr int RESOURCE_PATH_SIZE = INSTALL_SOURCE_SIZE + 24;

// Plain read-only files. Paths use '\' between folders as the game writes
// them ("IMG\EN\TITLE.BMP"); a host maps them to its own file system.
struct HostFile;
HostFile* host_file_open(const char* path);  // nullptr when it does not open
// Reads up to count bytes; returns the number read (0 at the end or on error).
int32_t host_file_read(HostFile* file, void* buffer, int32_t count);
// whence 0 absolute, 1 relative, 2 from the end. 1 on success, 0 on failure.
int host_file_seek(HostFile* file, int32_t offset, int whence);
int32_t host_file_tell(HostFile* file);
void host_file_close(HostFile* file);
// 1 when count bytes from the position can be read without waiting. Hosts
// that read from a disc always answer 1; a host whose reads come over a
// network answers 0 while some of them are on their way, and fetches them
// in the background so that a later call answers 1.
int host_file_ready(HostFile* file, int32_t count);

// The largest archive the game opens, on every host: each position in it
// fits a signed 32-bit number. molvo-tool packs nothing larger and its
// check reports a larger file.
constexpr int32_t ARCHIVE_MAX_BYTES = INT32_MAX;

// The stream handle: a second read handle on the archive, reading ahead for
// video. Positions are positions in the whole archive.
struct StreamHandle;
// Opens a game path as host_file_open takes it; positioned at 0, or nullptr.
StreamHandle* stream_open(const char* path);
// Limits reading to [start, start + size).
void stream_set_range(StreamHandle* stream, int32_t start, int32_t size);
// whence 0 absolute, 1 relative; returns 0.
int stream_seek(StreamHandle* stream, int32_t offset, int whence);
int32_t stream_tell(StreamHandle* stream);
// Copies element_size x count bytes from the position on; returns count, or
// 0 when the bytes cannot be had (past the range, a read error, a bounded
// wait that ran out): the caller then treats the video as ended. Once
// stream_set_range has set a video's range, a host whose reads come in the
// background may return STREAM_NOT_YET instead of waiting for bytes that
// are on their way: nothing is copied and the position stays, and the
// video holds its picture until a later frame asks again. Hosts that read
// from a disc wait instead and never return it.
constexpr int32_t STREAM_NOT_YET = -1;
int32_t stream_read(StreamHandle* stream, void* buffer, int32_t element_size, int32_t count);
void stream_close(StreamHandle* stream);
