// Sound Blaster output: a 4096-sample ring played by auto-initialised DMA
// and refilled from the mixer by the timer interrupt. Before it starts, a
// short silent block proves that the card answers on the interrupt and the
// DMA channel that BLASTER names.
#include <cstdio>
#include <cstring>

#include "dos/dos_host.h"
#include "dos/pc.h"

int32_t sb_port, sb_dma, sb_hdma, sb_irq, sb_bits;
volatile int32_t sb_ready;
uint32_t dma_buffer;
int32_t dma_buffer_size;
int32_t fill_position;

namespace {

constexpr uint16_t DSP_RESET = 0x06;
constexpr uint16_t DSP_READ_DATA = 0x0A;
constexpr uint16_t DSP_WRITE = 0x0C;
constexpr uint16_t DSP_READ_STATUS = 0x0E;  // also acknowledges the 8-bit interrupt
constexpr uint16_t DSP_ACK_16 = 0x0F;

struct DmaPorts {
    uint16_t page, address, count;
};
constexpr DmaPorts dma_ports[8] = {{0x87, 0x00, 0x01}, {0x83, 0x02, 0x03}, {0x81, 0x04, 0x05},
                                   {0x82, 0x06, 0x07}, {0x8F, 0xC0, 0xC2}, {0x8B, 0xC4, 0xC6},
                                   {0x89, 0xC8, 0xCA}, {0x8A, 0xCC, 0xCE}};

constexpr int32_t FIRST_CARD_PORT = 0x100;
constexpr int32_t DMA_CHANNELS = 8;
// Channel 4 joins the first DMA controller to the second: no card is on it,
// and programming it would cut channels 0-3 (the floppy disk's among them)
// off until the PC restarts.
constexpr int32_t CASCADE_CHANNEL = 4;
// Each DMA cycle moves all but the last sample of the ring.
constexpr int32_t CYCLE_SAMPLES = RING_SAMPLES - 1;

// The transfer check: a block this long, and this many looks at the DMA
// count while it plays. A look is three port accesses, each at least a
// microsecond on the ISA bus, so the card has about 100 ms to answer.
constexpr int32_t CHECK_SAMPLES = 32;
constexpr int32_t CHECK_POLLS = 35000;

uint16_t ring_selector;
volatile int delay_steps;  // keeps the delay loop from being optimised away
int hdma_given;
int irq_given;
int dsp_major;
uint32_t cycle_count;      // the count register as dma_program set it
volatile int32_t check_interrupts;  // interrupts of the card during the transfer check
int audio_is_open;
SilentPlayback silent_playback;
// Why the game runs silent, when the card or its channel was found unusable; said again
// once the screen is back in text mode, where the player can read it.
char check_report[160];

uint16_t dsp_port(uint16_t offset) { return uint16_t(sb_port + offset); }

void print_number(const char* format, int32_t value) {
    char text[48];
    std::snprintf(text, sizeof text, format, int(value));
    pc_print(text);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int digit_value(char c, int base) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    return v < base ? v : -1;
}

// Scans a number the way "%x" or "%d" would (leading white space, a sign,
// a 0x prefix for hexadecimal), holding it within 32 bits. false when no
// digit follows.
bool scan_number(const char*& p, int base, int32_t* out) {
    const char* c = p;
    while (is_space(*c)) ++c;
    bool negative = false;
    if (*c == '+' || *c == '-') negative = *c++ == '-';
    if (base == 16 && c[0] == '0' && (c[1] == 'x' || c[1] == 'X') && digit_value(c[2], 16) >= 0) c += 2;
    if (digit_value(*c, base) < 0) return false;
    int64_t value = 0;
    for (; digit_value(*c, base) >= 0; ++c) {
        value = value * base + digit_value(*c, base);
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
    }
    *out = int32_t(negative ? -value : value);
    p = c;
    return true;
}

// Reads BLASTER; false when a letter has no number.
bool parse_blaster(const char* value) {
    const char* p = value;
    while (*p) {
        if (is_blank(*p)) {
            ++p;
            continue;
        }
        char letter = *p++;
        int32_t* target = nullptr;
        int base = 10;
        const char* format = nullptr;
        switch (letter) {
            case 'A': target = &sb_port; base = 16; format = "SB_PORT = %d\n"; break;
            case 'D': target = &sb_dma; format = "SB_DMA = %d\n"; break;
            case 'H': target = &sb_hdma; format = "SB_HDMA = %d\n"; break;
            case 'I': target = &sb_irq; format = "SB_IRQ = %d\n"; break;
            default: break;
        }
        if (target) {
            if (!scan_number(p, base, target)) return false;
            if (letter == 'H') hdma_given = 1;
            if (letter == 'I') irq_given = 1;
            print_number(format, *target);
            // There are eight DMA channels; any other number is no channel at all.
            bool channel = letter == 'D' || letter == 'H';
            if (channel && (*target < 0 || *target >= DMA_CHANNELS)) return false;
        }
        while (*p && !is_blank(*p)) ++p;
    }
    return true;
}

int dma_channel() { return sb_bits == 8 ? sb_dma : sb_hdma; }

// The registers of one DMA controller: the first serves the 8-bit channels
// 0-3, the second the 16-bit channels 4-7.
struct DmaController {
    uint8_t mask, mode, flip_flop;
};
constexpr DmaController DMA_8BIT{0x0A, 0x0B, 0x0C};
constexpr DmaController DMA_16BIT{0xD4, 0xD6, 0xD8};

const DmaController& dma_controller(int channel) { return channel < 4 ? DMA_8BIT : DMA_16BIT; }

// Masks the channel that dma_program set up, on its own controller.
void mask_channel() {
    int c = dma_channel() & 7;
    pc_outb(dma_controller(c).mask, uint8_t((c & 3) | 4));
}

// The channel's count register, in transfers left in its cycle less one.
uint32_t dma_count() {
    int c = dma_channel() & 7;
    pc_outb(dma_controller(c).flip_flop, 0);
    uint32_t low = pc_inb(dma_ports[c].count);
    uint32_t high = pc_inb(dma_ports[c].count);
    return low | high << 8;
}

// The output format. A version 4 DSP plays 16-bit samples at 22050 Hz on
// its 16-bit channel. Where H names an 8-bit channel, the card would send
// 16-bit data through that channel as byte pairs, which some cards and
// emulators cannot be told apart from a card set up otherwise: it gets
// 8-bit samples at 22050 Hz on its 8-bit channel instead. Older DSPs play
// 8-bit samples at the rate of time constant 210.
bool sixteen_bit_output() { return dsp_major >= 4 && sb_hdma >= 4; }
bool rate_command() { return dsp_major >= 4; }

bool dsp_write_all(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!dsp_write(bytes[i])) return false;
    return true;
}

// Rate (or time constant), then a block of length samples: auto-initialised
// for the output, once for the transfer check.
bool dsp_start_block(int32_t length, bool auto_init) {
    const uint8_t last = uint8_t(length - 1), last_high = uint8_t((length - 1) >> 8);
    if (rate_command()) {
        // 22050 = 0x5622, high byte first; the mode byte: mono, signed for 16 bits.
        const uint8_t bits16 = auto_init ? 0xB6 : 0xB0, bits8 = auto_init ? 0xC6 : 0xC0;
        const uint8_t bytes[] = {0x41, 0x56, 0x22, sb_bits == 16 ? bits16 : bits8, uint8_t(sb_bits == 16 ? 0x10 : 0x00),
                                 last, last_high};
        return dsp_write_all(bytes, sizeof bytes);
    }
    // Time constant 210: 1000000 / (256 - 210), about 21739 Hz.
    if (auto_init) {
        const uint8_t bytes[] = {0x40, 0xD2, 0x48, last, last_high, 0x1C};
        return dsp_write_all(bytes, sizeof bytes);
    }
    const uint8_t bytes[] = {0x40, 0xD2, 0x14, last, last_high};
    return dsp_write_all(bytes, sizeof bytes);
}

bool dsp_reset() {
    pc_outb(dsp_port(DSP_RESET), 1);
    dsp_delay(3000);
    pc_outb(dsp_port(DSP_RESET), 0);
    dsp_delay(3000);
    return dsp_read() == 0xAA;
}

// ---------------------------------------------------------------------------
// The transfer check.

// The interrupt line that BLASTER's I names, as the PC numbers it: the AT
// routes IRQ 2 of the bus to IRQ 9. -1 when I names none a card can use.
int card_irq() {
    if (!irq_given) return -1;
    if (sb_irq == 2) return 9;
    return sb_irq >= 3 && sb_irq <= 15 && sb_irq != 8 && sb_irq != 13 ? sb_irq : -1;
}

int irq_vector(int irq) { return irq < 8 ? 0x08 + irq : 0x70 + irq - 8; }

void check_interrupt() {
    // Read the acknowledge port of the block's width, so the card lets the line go.
    pc_inb(dsp_port(sb_bits == 16 ? DSP_ACK_16 : DSP_READ_STATUS));
    check_interrupts = check_interrupts + 1;
    if (card_irq() >= 8) pc_outb(PIC2_COMMAND, END_OF_INTERRUPT);
    pc_outb(PIC1_COMMAND, END_OF_INTERRUPT);
}

// The card's interrupt, taken and unmasked for the time of the check, then
// given back as it was.
struct InterruptHook {
    int irq;
    PcVector saved_vector{};
    uint8_t saved_master = 0, saved_slave = 0;

    explicit InterruptHook(int line) : irq(line) {
        if (irq < 0) return;
        saved_vector = pc_get_vector(irq_vector(irq));
        saved_master = pc_inb(PIC1_DATA);
        saved_slave = pc_inb(PIC2_DATA);
        pc_set_vector(irq_vector(irq), pc_own_vector(check_interrupt));
        if (irq < 8) {
            pc_outb(PIC1_DATA, uint8_t(saved_master & ~(1u << irq)));
        } else {
            pc_outb(PIC2_DATA, uint8_t(saved_slave & ~(1u << (irq - 8))));
            pc_outb(PIC1_DATA, uint8_t(saved_master & ~4u));  // the cascade from the second controller
        }
    }
    ~InterruptHook() {
        if (irq < 0) return;
        pc_outb(PIC1_DATA, saved_master);
        if (irq >= 8) pc_outb(PIC2_DATA, saved_slave);
        pc_set_vector(irq_vector(irq), saved_vector);
    }
};

enum CheckResult { CHECK_PASSED, CHECK_NO_TRANSFER, CHECK_NO_INTERRUPT };

// Plays a short silent block from the ring once. The card must take its
// samples from the DMA channel and, when BLASTER names its interrupt, raise
// it at the block's end: a channel that does not move, or an interrupt that
// does not come, means that BLASTER names a channel or a line the card does
// not use, and the ring would never be played (or another device's memory
// would be).
CheckResult transfer_check() {
    InterruptHook hook(card_irq());
    dma_program(dma_buffer, dma_buffer_size);
    // An interrupt left pending from before came in when the line was unmasked.
    check_interrupts = 0;
    if (!dsp_start_block(CHECK_SAMPLES, false)) return CHECK_NO_TRANSFER;
    bool moved = false;
    bool interrupted = hook.irq < 0;
    // Every look reads the count, even once it has moved: the reads are
    // what measures the time.
    for (int32_t poll = 0; poll < CHECK_POLLS && !(moved && interrupted); ++poll) {
        if (dma_count() != cycle_count) moved = true;
        if (check_interrupts > 0) interrupted = true;
    }
    if (!moved) return CHECK_NO_TRANSFER;
    return interrupted ? CHECK_PASSED : CHECK_NO_INTERRUPT;
}

void report_check(CheckResult result) {
    if (result == CHECK_NO_INTERRUPT)
        std::snprintf(check_report, sizeof check_report,
                      "Sound Blaster at %Xh: no interrupt came on IRQ %d (the I of BLASTER); the game runs silent.\n",
                      unsigned(sb_port), int(sb_irq));
    else
        std::snprintf(check_report, sizeof check_report,
                      "Sound Blaster at %Xh: nothing was played from DMA channel %d (the %c of BLASTER); "
                      "the game runs silent.\n",
                      unsigned(sb_port), dma_channel(), sb_bits == 16 ? 'H' : 'D');
    pc_print(check_report);
}

void report_cascade_channel() {
    std::snprintf(check_report, sizeof check_report,
                  "Sound Blaster at %Xh: DMA channel 4 (the %c of BLASTER) joins the two DMA controllers and "
                  "serves no card; the game runs silent.\n",
                  unsigned(sb_port), sb_bits == 16 ? 'H' : 'D');
    pc_print(check_report);
}

// After a failed check: the DSP reset (which ends any transfer), the
// channel masked and the ring given back.
void stop_card() {
    dsp_reset();
    mask_channel();
    pc_dos_free(ring_selector);
}

}  // namespace

int dsp_write(uint8_t value) {
    for (int32_t i = 0; i < DSP_WAIT_POLLS; ++i) {
        if (!(pc_inb(dsp_port(DSP_WRITE)) & 0x80)) {
            pc_outb(dsp_port(DSP_WRITE), value);
            return 1;
        }
    }
    return 0;
}

int dsp_read() {
    for (int32_t i = 0; i < DSP_WAIT_POLLS; ++i) {
        if (pc_inb(dsp_port(DSP_READ_STATUS)) & 0x80) return pc_inb(dsp_port(DSP_READ_DATA));
    }
    return -1;
}

void dsp_delay(int n) {
    for (int i = 0; i < n * 33; ++i) delay_steps = i;
}

void dma_program(uint32_t address, int32_t size) {
    int c = dma_channel() & 7;
    int n = c & 3;
    const DmaPorts& ports = dma_ports[c];
    bool words = c >= 4;
    const DmaController& dma = dma_controller(c);
    // A 16-bit channel takes a word address and counts words; its page stays
    // in bytes. An 8-bit channel counts bytes, two for each 16-bit sample.
    // The count register holds the transfers of a cycle less one.
    uint32_t start = words ? address >> 1 : address;
    uint32_t cycle_bytes = uint32_t(size) / RING_SAMPLES * CYCLE_SAMPLES;
    uint32_t count = (words ? cycle_bytes >> 1 : cycle_bytes) - 1;
    cycle_count = count;
    pc_outb(dma.mask, uint8_t(n | 4));
    pc_outb(dma.mode, uint8_t(n | 0x58));
    pc_outb(ports.page, uint8_t(address >> 16));
    pc_outb(dma.flip_flop, 0);
    pc_outb(ports.address, uint8_t(start));
    pc_outb(ports.address, uint8_t(start >> 8));
    pc_outb(ports.count, uint8_t(count));
    pc_outb(ports.count, uint8_t(count >> 8));
    // Only this channel is unmasked: another one, set up by no one, would
    // send whatever its registers point at to the device that asks for it.
    pc_outb(dma.mask, uint8_t(n));
}

int32_t dma_play_position() {
    if (!sb_ready) return 0;
    int c = dma_channel() & 7;
    pc_inb(dsp_port(sb_bits == 8 ? DSP_READ_STATUS : DSP_ACK_16));
    uint32_t count = dma_count();
    // Transfers done in this cycle, in bytes or words as the channel counts,
    // turned into samples of the output width.
    uint32_t transfers = (cycle_count - count) & 0xFFFF;
    uint32_t transfer_bytes = c >= 4 ? 2 : 1;
    return int32_t(transfers * transfer_bytes / uint32_t(sb_bits / 8)) & (RING_SAMPLES - 1);
}

void sb_init() {
    const char* blaster = pc_getenv("BLASTER");
    if (!blaster) return;
    pc_print("BLASTER = ");
    pc_print(blaster);
    pc_print("\n");
    if (!parse_blaster(blaster)) return;
    // Without a port there is no card to talk to. The ports below 100h are
    // the system board's (DMA and interrupt controllers, timer, keyboard),
    // where no card sits and a DSP command would reprogram them; a value
    // beyond the 16-bit port space would wrap round onto other devices.
    if (sb_port < FIRST_CARD_PORT || sb_port > 0xFFF0) return;

    if (!dsp_write(0xE1)) return;
    int major = dsp_read();
    int minor = major < 0 ? -1 : dsp_read();
    if (minor < 0) return;
    char text[48];
    std::snprintf(text, sizeof text, "DSP ver %d.%d\n", major, minor);
    pc_print(text);
    dsp_major = major;
    if (major < 2) return;
    // A version 4 DSP needs the channel of its 16-bit data.
    if (major >= 4 && !hdma_given) return;
    sb_bits = sixteen_bit_output() ? 16 : 8;
    if (dma_channel() == CASCADE_CHANNEL) {
        report_cascade_channel();
        return;
    }

    dma_buffer_size = (sb_bits / 8) * RING_SAMPLES;
    uint16_t segment = 0;
    if (!pc_dos_alloc(uint32_t(dma_buffer_size + 65551) / 16, &segment, &ring_selector)) {
        pc_print("DPMI allocate failed\n");
        return;
    }
    // On a 64 KiB boundary, the ring never crosses the page of an 8-bit
    // channel (64 KiB) or of a 16-bit one (128 KiB, at an even page).
    dma_buffer = (uint32_t(segment) * 16 + 0xFFFF) & ~uint32_t(0xFFFF);
    if (!dsp_reset()) {
        pc_dos_free(ring_selector);
        return;
    }
    std::memset(pc_linear(dma_buffer), sb_bits == 16 ? 0 : 128, size_t(dma_buffer_size));

    CheckResult check = transfer_check();
    if (check != CHECK_PASSED) {
        stop_card();
        report_check(check);
        return;
    }
    dma_program(dma_buffer, dma_buffer_size);
    if (!dsp_write(0xD1) || !dsp_start_block(RING_SAMPLES / 2, true)) {
        stop_card();
        return;
    }
    fill_position = 0;
    sb_ready = 1;
    // A refill mixes the part of the ring that was just played, which is
    // heard when the DMA comes round to it again: a cycle later.
    sound_output_latency = ticks_of_samples(CYCLE_SAMPLES);
    // Auto-initialised DMA would play the ring on after the program has
    // ended: a crash stops the card as well.
    pc_set_emergency_stop(sb_shutdown);
}

void sb_shutdown() {
    if (!sb_ready) return;
    sb_ready = 0;
    sound_output_latency = 0;
    pc_set_emergency_stop(nullptr);
    dsp_write(0xD3);
    mask_channel();
    pc_dos_free(ring_selector);
}

void sb_refill() {
    if (!sb_ready) return;
    int32_t cur = dma_play_position() & ~1;
    int32_t bytes = sb_bits / 8;
    uint8_t* ring = pc_linear(dma_buffer);
    if (cur > fill_position) {
        mix_sound(ring + fill_position * bytes, sb_bits, cur - fill_position);
    } else if (cur < fill_position) {
        mix_sound(ring + fill_position * bytes, sb_bits, RING_SAMPLES - fill_position);
        if (cur > 0) mix_sound(ring, sb_bits, cur);
    }
    fill_position = cur;
}

void sb_drain_silent(int32_t tick) {
    // sb_ready is set and cleared only by sb_init and sb_shutdown, in the
    // game's own context, so this test never races the interrupt; while it
    // is set the timer interrupt alone runs the mixer.
    if (audio_is_open && !sb_ready) silent_playback_advance(silent_playback, tick);
}

void audio_open() {
    sb_init();
    silent_playback = SilentPlayback{};
    audio_is_open = 1;
}

void audio_close() {
    audio_is_open = 0;
    sb_shutdown();
}

const char* sb_check_report() { return check_report; }

void dos_blaster_reset() {
    check_report[0] = 0;
    sb_port = sb_dma = sb_hdma = sb_irq = sb_bits = 0;
    sb_ready = 0;
    sound_output_latency = 0;
    dma_buffer = 0;
    dma_buffer_size = 0;
    fill_position = 0;
    ring_selector = 0;
    hdma_given = 0;
    irq_given = 0;
    dsp_major = 0;
    check_interrupts = 0;
    cycle_count = 0;
    audio_is_open = 0;
    silent_playback = SilentPlayback{};
}
