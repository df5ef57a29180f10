// The host operations of the headless host and its run.
#include "headless/headless_host.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "core/game.h"
#include "core/host.h"
#include "core/mixer.h"
#include "hostkit/input_script.h"
#include "posix/posix_host.h"
#include "posix/temp_folder.h"

namespace {

struct Headless {
    const HeadlessOptions* options = nullptr;
    std::vector<InputEvent> events;
    size_t next_event = 0;
    int32_t tick = 0;
    int64_t frames = 0;  // frames presented
    bool audio_open = false;
    int64_t samples_mixed = 0;
    FILE* audio = nullptr;
    int64_t audio_bytes = 0;
    std::string user_dir;
    bool output_failed = false;
    std::vector<std::string> messages;  // host_show_message texts, in order
};

Headless headless;

void write_wave_header(FILE* file, int64_t data_bytes) {
    uint8_t header[44];
    auto u32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = uint8_t(v >> (8 * i));
    };
    auto u16 = [&](int at, uint16_t v) {
        header[at] = uint8_t(v);
        header[at + 1] = uint8_t(v >> 8);
    };
    std::memcpy(header, "RIFF", 4);
    u32(4, uint32_t(36 + data_bytes));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    u32(16, 16);
    u16(20, 1);
    u16(22, 1);
    u32(24, MIX_RATE);
    u32(28, MIX_RATE * 2);
    u16(32, 2);
    u16(34, 16);
    std::memcpy(header + 36, "data", 4);
    u32(40, uint32_t(data_bytes));
    std::fseek(file, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, file);
    std::fseek(file, 0, SEEK_END);
}

// Mixes the sound that the virtual clock has played up to the current tick:
// 22050 samples per 60 ticks, in even counts.
void mix_to_tick() {
    if (!headless.audio_open) return;
    int64_t due = (int64_t(headless.tick) * MIX_RATE / 60) & ~int64_t(1);
    int16_t samples[MIX_MAX_SAMPLES];
    while (headless.samples_mixed < due) {
        int64_t count = std::min<int64_t>(due - headless.samples_mixed, MIX_MAX_SAMPLES);
        mix_sound(samples, 16, int(count));
        headless.samples_mixed += count;
        if (headless.audio) {
            std::fwrite(samples, 2, size_t(count), headless.audio);
            headless.audio_bytes += count * 2;
        }
    }
}

bool write_shot(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool bmp = path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".bmp") == 0;
    bool ok = true;
    if (bmp) {
        const uint32_t row = FRAME_WIDTH * 3;
        const uint32_t image = row * FRAME_HEIGHT;
        uint8_t header[54] = {};
        auto u32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i) header[at + i] = uint8_t(v >> (8 * i));
        };
        header[0] = 'B';
        header[1] = 'M';
        u32(2, 54 + image);
        u32(10, 54);
        u32(14, 40);
        u32(18, FRAME_WIDTH);
        u32(22, FRAME_HEIGHT);
        header[26] = 1;
        header[28] = 24;
        u32(34, image);
        u32(38, 2835);
        u32(42, 2835);
        ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
        std::vector<uint8_t> line(row);
        for (int y = FRAME_HEIGHT - 1; y >= 0 && ok; --y) {
            for (int x = 0; x < FRAME_WIDTH; ++x) {
                uint16_t p = frame_buffer[y * FRAME_WIDTH + x];
                uint8_t r = uint8_t((p >> 11) & 31), g = uint8_t((p >> 5) & 63), b = uint8_t(p & 31);
                line[x * 3 + 0] = uint8_t((b << 3) | (b >> 2));
                line[x * 3 + 1] = uint8_t((g << 2) | (g >> 4));
                line[x * 3 + 2] = uint8_t((r << 3) | (r >> 2));
            }
            ok = std::fwrite(line.data(), 1, row, file) == row;
        }
    } else {
        std::vector<uint8_t> bytes(sizeof frame_buffer);
        for (int i = 0; i < FRAME_WIDTH * FRAME_HEIGHT; ++i) {
            bytes[2 * i] = uint8_t(frame_buffer[i]);
            bytes[2 * i + 1] = uint8_t(frame_buffer[i] >> 8);
        }
        ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    return std::fclose(file) == 0 && ok;
}

void apply_events(int64_t frame) {
    while (headless.next_event < headless.events.size() && headless.events[headless.next_event].frame <= frame) {
        const InputEvent& event = headless.events[headless.next_event++];
        if (!apply_to_input_state(event, input_state) && event.kind == InputKind::QUIT) request_quit();
    }
}

// The messages are UTF-8, which JSON carries as it is.
void json_string(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    out += '"';
}

bool write_state(const std::string& path) {
    std::string messages = "\"messages\": [";
    for (size_t i = 0; i < headless.messages.size(); ++i) {
        if (i) messages += ", ";
        json_string(messages, headless.messages[i]);
    }
    messages += "]";
    std::vector<char> text(size_t(GAME_STATE_JSON_SIZE) + messages.size());
    int32_t length = game_state_json(text.data(), int32_t(text.size()), messages.c_str());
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
    apply_events(headless.frames + 1);
    tick_count = headless.tick;
    return headless.tick;
}

int32_t host_wait() {
    headless.tick += 1;
    mix_to_tick();
    tick_count = headless.tick;
    return headless.tick;
}

void host_present() {
    ++headless.frames;
    for (const Shot& shot : headless.options->shots) {
        if (shot.frame != headless.frames) continue;
        if (!write_shot(shot.path)) {
            std::fprintf(stderr, "molvo-headless: cannot write %s\n", shot.path.c_str());
            headless.output_failed = true;
        }
    }
    if (headless.options->frames >= 0 && headless.frames >= headless.options->frames) request_quit();
    headless.tick += headless.options->ticks_per_frame;
    tick_count = headless.tick;
    mix_to_tick();
    for (const Shot& state : headless.options->states) {
        if (state.frame != headless.frames) continue;
        if (!write_state(state.path)) {
            std::fprintf(stderr, "molvo-headless: cannot write %s\n", state.path.c_str());
            headless.output_failed = true;
        }
    }
}

void request_quit() { quit_requested = 1; }
void audio_open() { headless.audio_open = true; }
void audio_close() {
    mix_to_tick();
    headless.audio_open = false;
}
void sound_lock() {}
void sound_unlock() {}

int32_t read_user_file(const char* name, void* buffer, int32_t size) {
    return posix_read_user_file(headless.user_dir.c_str(), name, buffer, size);
}
int write_user_file(const char* name, const void* buffer, int32_t size) {
    return posix_write_user_file(headless.user_dir.c_str(), name, buffer, size);
}
int ask_for_disc(int) { return 0; }
void install_source_path(char* buffer) { buffer[0] = 0; }

void host_show_message(const char* text) {
    std::fprintf(stderr, "molvo-headless: %s\n", text);
    headless.messages.push_back(text);
}

// ---------------------------------------------------------------------------

int headless_run(const HeadlessOptions& options, std::vector<InputEvent> events) {
    headless = Headless{};
    headless.options = &options;
    headless.events = std::move(events);

    // Without --user-dir the settings and saves go to a folder of this run only.
    std::optional<TempFolder> temporary;
    if (options.user_dir.empty()) {
        temporary.emplace("molvo-headless");
        if (!temporary->ok()) {
            std::fprintf(stderr, "molvo-headless: cannot make a temporary folder\n");
            return 1;
        }
        headless.user_dir = temporary->path();
    } else {
        headless.user_dir = options.user_dir;
    }

    if (!options.audio_path.empty()) {
        headless.audio = std::fopen(options.audio_path.c_str(), "w+b");
        if (!headless.audio) {
            std::fprintf(stderr, "molvo-headless: cannot write %s\n", options.audio_path.c_str());
            return 2;
        }
        write_wave_header(headless.audio, 0);
    }

    // The archive is looked for as the game looks for it: English tries EN/
    // first, Russian never looks there.
    posix_set_game_folder(options.data.c_str());
    game_prepare(options.language);
    // --frames 0: start up and shut down without a frame.
    if (options.frames == 0) quit_requested = 1;
    int status = 0;
    if (game_run() != GameEnd::PLAYER_QUIT) {
        std::fprintf(stderr, "molvo-headless: the archive GAME1.WAD in %s cannot be opened\n", options.data.c_str());
        status = 1;
    }

    if (headless.audio) {
        write_wave_header(headless.audio, headless.audio_bytes);
        if (std::fclose(headless.audio) != 0) status = 1;
    }
    if (!options.state_path.empty() && !write_state(options.state_path)) {
        std::fprintf(stderr, "molvo-headless: cannot write %s\n", options.state_path.c_str());
        status = 1;
    }
    if (headless.output_failed) status = 1;
    return status;
}
