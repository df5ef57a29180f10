// Fuzz target: the BLASTER environment variable as the DOS host's Sound
// Blaster set-up reads it, on the simulated PC.
//
// Input: the variable's value, up to the first zero byte. The card sits at
// the port the value names. The bytes after the zero, when present, choose
// the card: the DSP major and minor version, then a flags byte (bit 0: no
// card at all, bit 1: too little conventional memory for the ring).
//
// The printed diagnostics are checked against a plain model of the value's
// letters and numbers (numbers held within 32 bits); a card that starts
// must have a sane port, ring and format, keep its ring filled inside the
// ring, and give its memory back when it stops.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/mixer.h"
#include "dos/dos_host.h"
#include "pcsim/pcsim.h"

namespace {

int64_t port_calls;  // port accesses and software interrupts of one run

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_space(char c) { return is_blank(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int digit(char c, int base) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    return v < base ? v : -1;
}

// The number "%x" or "%d" would scan at p, its magnitude held at
// 0x7FFFFFFF; false when there is none.
bool model_number(const char*& p, int base, long long* out) {
    const char* c = p;
    while (is_space(*c)) ++c;
    bool negative = *c == '-';
    if (*c == '+' || *c == '-') ++c;
    if (base == 16 && c[0] == '0' && (c[1] == 'x' || c[1] == 'X') && digit(c[2], 16) >= 0) c += 2;
    if (digit(*c, base) < 0) return false;
    unsigned long long magnitude = 0;
    for (; digit(*c, base) >= 0; ++c)
        if (magnitude <= 0x7FFFFFFF) magnitude = magnitude * unsigned(base) + unsigned(digit(*c, base));
    if (magnitude > 0x7FFFFFFF) magnitude = 0x7FFFFFFF;
    *out = negative ? -(long long)magnitude : (long long)magnitude;
    p = c;
    return true;
}

// The lines sb_init prints before it talks to the card; false when a
// letter has no number or D or H names no channel 0 to 7 (nothing more is
// printed then). port gets the value of the last A, or 0.
bool model_lines(const std::string& value, std::string& printed, long long& port) {
    printed = "BLASTER = " + value + "\n";
    port = 0;
    const char* p = value.c_str();
    while (*p) {
        if (is_blank(*p)) {
            ++p;
            continue;
        }
        char letter = *p++;
        const char* label = letter == 'A' ? "SB_PORT" : letter == 'D' ? "SB_DMA" : letter == 'H' ? "SB_HDMA"
                          : letter == 'I' ? "SB_IRQ" : nullptr;
        if (label) {
            long long number = 0;
            if (!model_number(p, letter == 'A' ? 16 : 10, &number)) return false;
            if (letter == 'A') port = number;
            printed += std::string(label) + " = " + std::to_string(number) + "\n";
            // A DMA channel outside the eight a PC has ends the value there.
            bool channel = letter == 'D' || letter == 'H';
            if (channel && (number < 0 || number > 7)) return false;
        }
        while (*p && !is_blank(*p)) ++p;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t end = 0;
    while (end < size && data[end]) ++end;
    std::string value(reinterpret_cast<const char*>(data), end);
    const uint8_t* card = end < size ? data + end + 1 : data + size;
    size_t card_bytes = size_t(data + size - card);

    std::string expected;
    long long port = 0;
    bool parsed = model_lines(value, expected, port);
    bool port_usable = port > 0 && port <= 0xFFF0;

    PcsimConfig config;
    if (port_usable) config.card_port = uint16_t(port);
    config.virtual_clock = true;
    config.c_drive = "/nonexistent";
    config.environment["BLASTER"] = value;
    port_calls = 0;
    config.trace_sink = [](const PcsimTraceEntry&) { ++port_calls; };
    if (card_bytes > 0) config.dsp_major = card[0] % 6;
    if (card_bytes > 1) config.dsp_minor = card[1];
    if (card_bytes > 2) {
        config.card = !(card[2] & 1);
        if (card[2] & 2) config.dos_memory_paragraphs = 0x1000;
    }
    pcsim_reset(config);
    dos_host_reset();
    mixer_reset();

    sb_init();

    const std::string& output = pcsim_output();
    if (output.compare(0, expected.size(), expected) != 0) __builtin_trap();
    if ((!parsed || !port_usable) && (output != expected || port_calls != 0 || sb_ready)) __builtin_trap();
    if (sb_port != port) __builtin_trap();

    if (!sb_ready) {
        sb_refill();
        sb_shutdown();
        if (fill_position != 0) __builtin_trap();
        return 0;
    }
    if (!port_usable || (sb_bits != 8 && sb_bits != 16)) __builtin_trap();
    if (dma_buffer % 65536 != 0 || dma_buffer_size != sb_bits / 8 * RING_SAMPLES) __builtin_trap();
    if (dma_buffer + uint32_t(dma_buffer_size) > 0x100000) __builtin_trap();
    if (pcsim_dos_memory_in_use() == 0) __builtin_trap();
    for (int tick = 0; tick < 4; ++tick) {
        pcsim_idle(1000000000 / 60);
        sb_refill();
        if (fill_position < 0 || fill_position >= RING_SAMPLES || fill_position % 2) __builtin_trap();
    }
    sb_shutdown();
    if (sb_ready || pcsim_dos_memory_in_use() != 0) __builtin_trap();
    return 0;
}
