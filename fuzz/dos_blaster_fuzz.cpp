// Fuzz target: the BLASTER environment variable as the DOS host's Sound
// Blaster set-up reads it, on the simulated PC.
//
// Input: the variable's value, up to the first zero byte. The card sits
// where the value says: at the port of its last A, on the interrupt line
// of its last I and on the channels of its last D and H (0 where a letter
// is missing), so that most values get through the transfer check. The
// bytes after the zero, when present, choose the card: the DSP major and
// minor version, then a flags byte (bit 0: no card at all, bit 1: too
// little conventional memory for the ring), then a byte that misplaces the
// card: 'I', it raises no interrupt; 'D', it is on other DMA channels than
// D and H name. (Only those two values: a card that fails the check keeps
// the set-up busy for 100 ms of simulated time, so few inputs should.)
//
// Everything sb_init prints is checked against a plain model of the
// value's letters and numbers (numbers held within 32 bits) and of the
// card: a card where BLASTER says must start, a misplaced one must be
// reported and left silent. A card that starts must have a sane port, ring
// and format, keep its ring filled inside the ring, and give its memory
// back when it stops.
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

// What the value says: the lines sb_init prints before it talks to the
// card, and the last number of each letter (0 when it is not there).
struct Blaster {
    std::string printed;
    bool parsed = true;  // false when a letter has no number or D or H names no channel 0 to 7
    long long port = 0, irq = 0, dma = 0, hdma = 0;
    bool irq_given = false, hdma_given = false;
};

Blaster model_blaster(const std::string& value) {
    Blaster b;
    b.printed = "BLASTER = " + value + "\n";
    const char* p = value.c_str();
    while (*p) {
        if (is_blank(*p)) {
            ++p;
            continue;
        }
        char letter = *p++;
        struct Item {
            char letter;
            const char* label;
            long long* value;
        } items[] = {{'A', "SB_PORT", &b.port}, {'D', "SB_DMA", &b.dma}, {'H', "SB_HDMA", &b.hdma}, {'I', "SB_IRQ", &b.irq}};
        for (const Item& item : items) {
            if (item.letter != letter) continue;
            if (!model_number(p, letter == 'A' ? 16 : 10, item.value)) {
                b.parsed = false;
                return b;
            }
            b.printed += std::string(item.label) + " = " + std::to_string(*item.value) + "\n";
            if (letter == 'I') b.irq_given = true;
            if (letter == 'H') b.hdma_given = true;
            // A DMA channel outside the eight a PC has ends the value there.
            if ((letter == 'D' || letter == 'H') && (*item.value < 0 || *item.value > 7)) {
                b.parsed = false;
                return b;
            }
        }
        while (*p && !is_blank(*p)) ++p;
    }
    return b;
}

// The PC's interrupt line the set-up waits on, or -1 when I names none a
// card can use; the AT routes IRQ 2 of the bus to IRQ 9.
int line_waited_on(const Blaster& b) {
    if (!b.irq_given) return -1;
    if (b.irq == 2) return 9;
    return b.irq >= 3 && b.irq <= 15 && b.irq != 8 && b.irq != 13 ? int(b.irq) : -1;
}

struct Card {
    bool present = true;
    bool low_memory = false;
    int major = 4, minor = 5;
    char misplaced = 0;  // 'I', 'D' or 0
};

Card card_of(const uint8_t* bytes, size_t count) {
    Card card;
    if (count > 0) card.major = bytes[0] % 6;
    if (count > 1) card.minor = bytes[1];
    if (count > 2) {
        card.present = !(bytes[2] & 1);
        card.low_memory = bytes[2] & 2;
    }
    if (count > 3 && (bytes[3] == 'I' || bytes[3] == 'D')) card.misplaced = char(bytes[3]);
    return card;
}

PcsimConfig machine_for(const std::string& value, const Blaster& b, const Card& card) {
    PcsimConfig config;
    config.virtual_clock = true;
    config.c_drive = "/nonexistent";
    config.environment["BLASTER"] = value;
    config.card = card.present;
    config.dsp_major = card.major;
    config.dsp_minor = card.minor;
    if (card.low_memory) config.dos_memory_paragraphs = 0x1000;
    if (b.port >= 0x100 && b.port <= 0xFFF0) config.card_port = uint16_t(b.port);
    config.card_irq = card.misplaced == 'I' || !b.irq_given || b.irq < 0 || b.irq > 15 ? -1 : int(b.irq);
    const int other = card.misplaced == 'D' ? 1 : 0;
    config.card_dma = int(b.dma) ^ other;
    config.card_hdma = int(b.hdma) ^ other;
    return config;
}

std::string hex(long long value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", unsigned(value));
    return text;
}

// All that sb_init prints for a value that parsed, with a port, where its
// last line says what became of the card. ready: the card must start.
std::string model_output(const Blaster& b, const Card& card, bool& ready) {
    ready = false;
    std::string out = b.printed;
    if (!card.present) return out;
    out += "DSP ver " + std::to_string(card.major) + "." + std::to_string(card.minor) + "\n";
    if (card.major < 2 || (card.major >= 4 && !b.hdma_given)) return out;
    const bool sixteen = card.major >= 4 && b.hdma >= 4;
    const std::string card_at = "Sound Blaster at " + hex(b.port) + "h: ";
    if ((sixteen ? b.hdma : b.dma) == 4)
        return out + card_at + "DMA channel 4 (the " + (sixteen ? "H" : "D") +
               " of BLASTER) joins the two DMA controllers and serves no card; the game runs silent.\n";
    if (card.low_memory) return out + "DPMI allocate failed\n";
    if (card.misplaced == 'D')
        return out + card_at + "nothing was played from DMA channel " + std::to_string(sixteen ? b.hdma : b.dma) +
               " (the " + (sixteen ? "H" : "D") + " of BLASTER); the game runs silent.\n";
    if (card.misplaced == 'I' && line_waited_on(b) >= 0)
        return out + card_at + "no interrupt came on IRQ " + std::to_string(b.irq) +
               " (the I of BLASTER); the game runs silent.\n";
    ready = true;
    return out;
}

// A card that started: its ring and format, the ring kept filled while it
// plays, everything given back when it stops.
void check_running_card() {
    if (sb_bits != 8 && sb_bits != 16) __builtin_trap();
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
}

void run_one(const uint8_t* data, size_t size) {
    size_t end = 0;
    while (end < size && data[end]) ++end;
    std::string value(reinterpret_cast<const char*>(data), end);
    const uint8_t* card_bytes = end < size ? data + end + 1 : data + size;
    const Card card = card_of(card_bytes, size_t(data + size - card_bytes));
    const Blaster b = model_blaster(value);
    // No port, one of the system board's, or one past the port space.
    const bool port_usable = b.port >= 0x100 && b.port <= 0xFFF0;

    PcsimConfig config = machine_for(value, b, card);
    // A value that names no usable card must not reach any port.
    const bool silent_value = !b.parsed || !port_usable;
    port_calls = 0;
    if (silent_value) config.trace_sink = [](const PcsimTraceEntry&) { ++port_calls; };
    pcsim_reset(config);
    dos_host_reset();
    mixer_reset();

    sb_init();

    if (sb_port != b.port) __builtin_trap();
    const std::string& output = pcsim_output();
    if (silent_value && (output != b.printed || port_calls != 0 || sb_ready)) __builtin_trap();
    // A card over the VGA status register answers as it makes it: only
    // what is printed before it is asked anything is known.
    const bool among_pc_ports = b.port <= 0x3DA && b.port + 0x10 > 0x3DA;
    if (output.compare(0, b.printed.size(), b.printed) != 0) __builtin_trap();
    if (!silent_value && !among_pc_ports) {
        bool ready = false;
        if (output != model_output(b, card, ready) || bool(sb_ready) != ready) __builtin_trap();
    }
    if (!sb_ready) {
        sb_refill();
        sb_shutdown();
        if (fill_position != 0 || pcsim_dos_memory_in_use() != 0) __builtin_trap();
        return;
    }
    check_running_card();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    run_one(data, size);
    // Nothing of the run stays allocated, or libFuzzer would run the input
    // again to look for a leak.
    pcsim_release();
    return 0;
}
