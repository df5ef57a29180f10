// Scripted input, screenshots and the played-sound file of molvo-dos.
#include "pcsim/frontend.h"

#include <algorithm>
#include <cstdio>

#include "core/byte_reader.h"
#include "hostkit/capture_files.h"
#include "hostkit/input_script.h"
#include "pcsim/pcsim.h"

// Turns script text and window keys into input for the simulated PC, and its display memory and
// played sound into files. parse_script appends events and leaves the list in frame order. Key
// bytes from the window wait in a KeyQueue owned by the caller, filled by key_queue_push and
// emptied in batches by key_queue_take. The two writers only convert samples or pixels and leave
// the file format to the capture helpers.
bool parse_script(const std::string& text, std::vector<ScriptEvent>& events, std::string& error) {
    static const ScriptGrammar grammar{-100000, 100000, {"esc", "f5", "f9", "f12"}, true};
    // Indexed by line.key, so the order must match the key names in the grammar above.
    static constexpr uint8_t key_scans[] = {0x01, 0x3F, 0x43, 0x58};
    constexpr uint8_t F12 = 0x58;
    std::vector<ScriptLine> lines;
    if (!parse_script_lines(text, grammar, lines, error)) return false;
    for (const ScriptLine& line : lines) {
        ScriptEvent event{line.frame, ScriptEvent::MOVE};
        // A key is held for three refreshes, long enough for a program that
        // looks at the key table once a frame.
        auto key = [&](uint8_t scan) {
            event.kind = ScriptEvent::SCAN;
            event.scan = scan;
            events.push_back(event);
            ScriptEvent release = event;
            // Near the top of the range the release is clamped to INT32_MAX instead of
            // overflowing. It may then share the frame of its press, but it is pushed later and
            // the stable sort keeps it behind.
            release.frame = event.frame > INT32_MAX - 3 ? INT32_MAX : event.frame + 3;
            // Bit 7 marks a release in scan-code set 1: 0x01 down becomes 0x81 up.
            release.scan = uint8_t(scan | 0x80);
            events.push_back(release);
        };
        switch (line.kind) {
            case ScriptLine::MOVE:
                event.x = line.x;
                event.y = line.y;
                events.push_back(event);
                break;
            case ScriptLine::DOWN:
            case ScriptLine::UP:
                event.kind = line.kind == ScriptLine::DOWN ? ScriptEvent::DOWN : ScriptEvent::UP;
                event.button = line.button;
                events.push_back(event);
                break;
            case ScriptLine::KEY: key(key_scans[line.key]); break;
            case ScriptLine::KEY_DOWN:
            case ScriptLine::KEY_UP:
                event.kind = ScriptEvent::SCAN;
                event.scan = uint8_t(key_scans[line.key] | (line.kind == ScriptLine::KEY_UP ? 0x80 : 0));
                events.push_back(event);
                break;
            case ScriptLine::QUIT: key(F12); break;
            case ScriptLine::SCAN:
                event.kind = ScriptEvent::SCAN;
                event.scan = line.scan;
                events.push_back(event);
                break;
        }
    }
    // The sort must be stable: events of the same frame keep the order of the script lines.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

void key_queue_push(KeyQueue& queue, uint8_t scan) { queue.pending.push_back(scan); }

// Takes bytes from the front up to the first release of a key pressed in this same batch. With 1E
// 9E 30 pending, the first call returns 1E and the next 9E 30, as the press of 1E then belongs to
// an earlier batch.
std::vector<uint8_t> key_queue_take(KeyQueue& queue) {
    constexpr uint8_t EXTENDED = 0xE0;
    std::vector<uint16_t> went_down;  // key and E0 prefix (bit 8) of the presses taken
    size_t taken = 0;
    while (taken < queue.pending.size()) {
        bool extended = queue.pending[taken] == EXTENDED;
        size_t last = extended ? taken + 1 : taken;
        if (last >= queue.pending.size()) {
            taken = queue.pending.size();  // a prefix on its own goes as it is
            break;
        }
        uint8_t scan = queue.pending[last];
        // Bit 8 keeps a prefixed key apart from its plain twin: E0 1D becomes 0x11D, 1D alone
        // 0x01D.
        uint16_t key = uint16_t((scan & 0x7F) | (extended ? 0x100 : 0));
        bool release = scan & 0x80;
        // Stops before taken moves on, so an E0 prefix stays in the queue together with its
        // release.
        if (release && std::find(went_down.begin(), went_down.end(), key) != went_down.end()) break;
        if (!release) went_down.push_back(key);
        taken = last + 1;
    }
    std::vector<uint8_t> now(queue.pending.begin(), queue.pending.begin() + long(taken));
    queue.pending.erase(queue.pending.begin(), queue.pending.begin() + long(taken));
    return now;
}

bool write_shot(const std::string& path, const std::vector<uint8_t>& vram) {
    constexpr int W = 640, H = 480;
    std::vector<uint16_t> pixels(W * H);
    // Reads rows of 1280 bytes without gaps, low byte first, so vram must hold at least 614400
    // bytes.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = load_u16le(&vram[2 * i]);
    return write_screenshot(path, pixels.data());
}

bool write_played_wave(const std::string& path) {
    const PcsimPlayed& played = pcsim_played();
    // Zero bits means no sample format is set; the file then gets a 16-bit, 22050 Hz header.
    int bits = played.bits ? played.bits : 16;
    // Adding half the denominator rounds to the nearest whole rate: 200/3 gives (200 + 1) / 3 =
    // 67, not 66.
    uint32_t rate = played.bits ? uint32_t((played.rate_num + played.rate_den / 2) / played.rate_den) : 22050;
    std::vector<uint8_t> bytes;
    if (bits == 16) {
        bytes.resize(played.samples16.size() * 2);
        for (size_t i = 0; i < played.samples16.size(); ++i) store_u16le(&bytes[2 * i], uint16_t(played.samples16[i]));
    } else {
        bytes = played.bytes8;
    }
    return write_wave(path, rate, bits, bytes);
}
