/*
 * Puts the simulated PC and the core into a known state, turns the recorded port and interrupt
 * trace into text that tests can compare, and builds small 16-bit pictures. A test normally resets
 * the machine first, runs the program, then takes the trace as lines and narrows them with the two
 * filters, which work on the text alone.
 */
#include "tests/dos/dos_machine.h"

#include <cstdio>

#include "core/archive.h"
#include "core/host.h"
#include "core/image.h"
#include "core/loop.h"
#include "core/mixer.h"
#include "core/saves.h"
#include "core/screens.h"
#include "dos/dos_host.h"
#include "tests/support/fixtures_archive.h"

void fresh_machine(const PcsimConfig& config) {
    fresh_pc(config);
    dos_host_reset();
    core_reset();
    current_language = 0;
    for (auto& pixel : frame_buffer) pixel = 0;
}

std::vector<std::string> trace_lines(bool keep_retrace) {
    std::vector<std::string> lines;
    char text[64];
    for (const PcsimTraceEntry& e : pcsim_trace()) {
        if (e.kind == 'n') {
            // The trace holds 32-bit registers; the mask keeps AX, BX and DX, so the upper halves
            // never show. CX is not part of the line.
            std::snprintf(text, sizeof text, "int %02X %04X %04X %04X", e.port, e.registers.eax & 0xFFFF,
                          e.registers.ebx & 0xFFFF, e.registers.edx & 0xFFFF);
        } else {
            if (e.kind == 'i' && e.port == 0x3DA && !keep_retrace) continue;
            std::snprintf(text, sizeof text, "%s %04X %02X", e.kind == 'i' ? "in" : "out", e.port, e.value);
        }
        lines.push_back(text);
    }
    return lines;
}

std::vector<std::string> lines_from(const std::vector<std::string>& lines, const std::string& first) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == first) return std::vector<std::string>(lines.begin() + long(i), lines.end());
    return {};
}

std::vector<std::string> lines_for(const std::vector<std::string>& lines, const std::vector<uint16_t>& ports) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        unsigned port = 0;
        char kind[8];
        // The second word is read as hex, so "int 33 0000 0000 0000" gives 0x33 and matches like a
        // port of that number.
        if (std::sscanf(line.c_str(), "%7s %x", kind, &port) != 2) continue;
        for (uint16_t p : ports)
            if (p == port) out.push_back(line);
    }
    return out;
}

std::vector<uint8_t> solid_bmp(int32_t width, int32_t height, uint16_t colour) {
    return make_bmp16(width, height, std::vector<uint16_t>(size_t(width * height), colour));
}

std::vector<uint8_t> font_bmp() {
    constexpr int W = 128, H = 256;
    std::vector<uint16_t> pixels(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Row 17, column 9 gives 1 * 16 + 1 = 17, so the pixel is 0x0811; rows 24 to 31 of
            // that cell hold the colour key.
            int code = (y / 16) * 16 + x / 8;
            pixels[y * W + x] = (y % 16) < 8 ? uint16_t(0x0800 + code) : COLOUR_KEY;
        }
    return make_bmp16(W, H, pixels);
}
