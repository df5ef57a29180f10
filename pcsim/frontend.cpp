// Scripted input, screenshots and the played-sound file of molvo-dos.
#include "pcsim/frontend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "hostkit/input_script.h"
#include "pcsim/pcsim.h"

namespace {

// Turns script text into timed input events, meters key bytes out to the keyboard, and writes
// pictures and sound as files. parse_script only builds a sorted event list and key_queue_take
// only splits a queue; passing the results on to the machine is left to the caller. The file
// writers build the whole file in memory, with numbers laid down low byte first, and then hand it
// to save.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write, and its result counts because buffered bytes may fail
    // to reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

bool parse_script(const std::string& text, std::vector<ScriptEvent>& events, std::string& error) {
    static const ScriptGrammar grammar{-100000, 100000, {"esc", "f5", "f9", "f12"}, true};
    // Same order as the key names in grammar, since line.key indexes this table.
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
            // The clamp keeps the addition from overflowing for frames near INT32_MAX.
            release.frame = event.frame > INT32_MAX - 3 ? INT32_MAX : event.frame + 3;
            // Bit 7 marks a release, so esc goes down as 0x01 and comes up as 0x81.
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
            case ScriptLine::QUIT: key(F12); break;
            case ScriptLine::SCAN:
                event.kind = ScriptEvent::SCAN;
                event.scan = line.scan;
                events.push_back(event);
                break;
        }
    }
    // Releases were stored right after their presses: a key at 10 and a move at 11 give frames 10,
    // 13, 11 before sorting. Stability keeps the script's order within one frame.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

void key_queue_push(KeyQueue& queue, uint8_t scan) { queue.pending.push_back(scan); }

// Takes the longest front part of the queue in which no key is released after being pressed in
// that same part. For 1E 9E 30 the first call returns 1E and the next returns 9E 30.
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
        // Without the prefix bit, a release of the E0 form of key 48 would be held back by a press
        // of plain 48.
        uint16_t key = uint16_t((scan & 0x7F) | (extended ? 0x100 : 0));
        bool release = scan & 0x80;
        // taken still points before a prefix, so E0 and its release byte stay queued together.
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
    bool bmp = path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".bmp") == 0;
    if (!bmp) return save(path, std::vector<uint8_t>(vram.begin(), vram.begin() + W * H * 2));
    std::vector<uint8_t> out;
    // A row of 1920 bytes is a multiple of 4, so the BMP needs no row padding.
    uint32_t row = W * 3, image = row * H;
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + image);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, W);
    put32(out, H);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, image);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    // A positive BMP height means that rows are stored bottom up.
    for (int y = H - 1; y >= 0; --y)
        for (int x = 0; x < W; ++x) {
            uint16_t p = uint16_t(vram[(y * W + x) * 2] | vram[(y * W + x) * 2 + 1] << 8);
            // Each colour's top bits are repeated in its low ones so that full intensity reaches
            // 255: red 31 gives 248 | 7.
            uint8_t r = uint8_t((p >> 11) << 3 | (p >> 13)), g = uint8_t(((p >> 5) & 63) << 2 | ((p >> 9) & 3)),
                    b = uint8_t((p & 31) << 3 | ((p >> 2) & 7));
            out.push_back(b);
            out.push_back(g);
            out.push_back(r);
        }
    return save(path, out);
}

bool write_played_wave(const std::string& path) {
    const PcsimPlayed& played = pcsim_played();
    int bits = played.bits ? played.bits : 16;
    // Rounds to the nearest rate: 1000000 / 47 becomes 21277, not 21276. When bits is 0 the
    // division is skipped and 22050 stands in.
    uint32_t rate = played.bits ? uint32_t((played.rate_num + played.rate_den / 2) / played.rate_den) : 22050;
    uint32_t data = bits == 16 ? uint32_t(played.samples16.size() * 2) : uint32_t(played.bytes8.size());
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out the first 8 bytes of the file: 44 header bytes less 8 is 36.
    put32(out, 36 + data);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, rate);
    put32(out, rate * uint32_t(bits / 8));
    put16(out, uint16_t(bits / 8));
    put16(out, uint16_t(bits));
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, data);
    if (bits == 16)
        for (int16_t s : played.samples16) put16(out, uint16_t(s));
    else
        out.insert(out.end(), played.bytes8.begin(), played.bytes8.end());
    return save(path, out);
}
