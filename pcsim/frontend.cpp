// Scripted input, screenshots and the played-sound file of molvo-dos.
#include "pcsim/frontend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <strings.h>

#include "pcsim/pcsim.h"

namespace {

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
    return std::fclose(file) == 0 && ok;
}

}  // namespace

bool parse_script(const std::string& text, std::vector<ScriptEvent>& events, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string frame_word, verb;
        if (!(words >> frame_word)) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        char* end = nullptr;
        long frame = std::strtol(frame_word.c_str(), &end, 10);
        if (*end || frame < 1 || frame > INT32_MAX) return fail("frame number '" + frame_word + "' is not 1 or more");
        if (!(words >> verb)) return fail("no event after the frame number");
        ScriptEvent event{int32_t(frame), ScriptEvent::MOVE};
        // A key is held for three refreshes, long enough for a program that
        // looks at the key table once a frame.
        auto key = [&](uint8_t scan) {
            event.kind = ScriptEvent::SCAN;
            event.scan = scan;
            events.push_back(event);
            ScriptEvent release = event;
            release.frame = event.frame > INT32_MAX - 3 ? INT32_MAX : event.frame + 3;
            release.scan = uint8_t(scan | 0x80);
            events.push_back(release);
        };
        if (verb == "move") {
            long x, y;
            if (!(words >> x >> y) || x < -100000 || x > 100000 || y < -100000 || y > 100000)
                return fail("move needs two whole numbers X Y");
            event.x = int32_t(x);
            event.y = int32_t(y);
            events.push_back(event);
        } else if (verb == "down" || verb == "up") {
            std::string button;
            words >> button;
            event.kind = verb == "down" ? ScriptEvent::DOWN : ScriptEvent::UP;
            if (button == "left") event.button = 1;
            else if (button == "right") event.button = 2;
            else if (button == "middle") event.button = 4;
            else return fail(verb + " needs left, right or middle");
            events.push_back(event);
        } else if (verb == "key") {
            std::string name;
            words >> name;
            if (name == "esc") key(0x01);
            else if (name == "f5") key(0x3F);
            else if (name == "f9") key(0x43);
            else if (name == "f12") key(0x58);
            else return fail("key needs esc, f5, f9 or f12");
        } else if (verb == "quit") {
            key(0x58);
        } else if (verb == "scan") {
            std::string hex;
            words >> hex;
            char* hex_end = nullptr;
            long value = hex.empty() ? -1 : std::strtol(hex.c_str(), &hex_end, 16);
            if (hex.empty() || *hex_end || value < 0 || value > 0xFF) return fail("scan needs a byte in hexadecimal");
            event.kind = ScriptEvent::SCAN;
            event.scan = uint8_t(value);
            events.push_back(event);
        } else {
            return fail("unknown event '" + verb + "'");
        }
        std::string rest;
        if (words >> rest) return fail("unexpected '" + rest + "'");
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

bool write_shot(const std::string& path, const std::vector<uint8_t>& vram) {
    constexpr int W = 640, H = 480;
    bool bmp = path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".bmp") == 0;
    if (!bmp) return save(path, std::vector<uint8_t>(vram.begin(), vram.begin() + W * H * 2));
    std::vector<uint8_t> out;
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
    for (int y = H - 1; y >= 0; --y)
        for (int x = 0; x < W; ++x) {
            uint16_t p = uint16_t(vram[(y * W + x) * 2] | vram[(y * W + x) * 2 + 1] << 8);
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
    uint32_t rate = played.bits ? uint32_t((played.rate_num + played.rate_den / 2) / played.rate_den) : 22050;
    uint32_t data = bits == 16 ? uint32_t(played.samples16.size() * 2) : uint32_t(played.bytes8.size());
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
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
