// The simulated PC's devices, driven through pc.h as a program would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "dos/pc.h"
#include "pcsim/pcsim.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/pcsim_machine.h"

namespace {

// Indexed by IRQ number, though only slot 0 is counted. These are globals because the interrupt
// handlers are plain functions with no argument to carry state; SetUp() resets them.
int handled[8];
bool send_eoi = true;
std::vector<uint8_t> keys_read;

// Writing 0x20 to port 0x20 is the end of interrupt. Without it IRQ 0 stays in service and holds
// back itself and every lower priority line of that controller.
void count_irq0() {
    ++handled[0];
    if (send_eoi) pc_outb(0x20, 0x20);
}

// Takes the scan code from the keyboard port before ending the interrupt, so the next code has
// room to arrive.
void read_key() {
    keys_read.push_back(pc_inb(0x60));
    pc_outb(0x20, 0x20);
}

// 0x36 selects channel 0, low byte then high byte, mode 3. The order of the two writes matters:
// 0x4DAE goes out as 0xAE, then 0x4D.
void program_pit(uint16_t divisor) {
    pc_outb(0x43, 0x36);
    pc_outb(0x40, uint8_t(divisor));
    pc_outb(0x40, uint8_t(divisor >> 8));
}

class PcsimTest : public ::testing::Test {
protected:
    // Tests with a table of cases call this again for each case, to start from a fresh machine
    // with the counters at zero.
    void SetUp() override {
        PcsimConfig config = test_config(folder.path());
        config.trace = false;
        fresh_pc(config);
        std::memset(handled, 0, sizeof handled);
        send_eoi = true;
        keys_read.clear();
    }
    TempFolder folder;
};

TEST_F(PcsimTest, TimerRaisesIrq0AtTheProgrammedRate) {
    struct Case {
        uint16_t divisor;
        // The timer's input runs at about 1193182 Hz: divided by 0x4DAE (19886) it gives 60 a
        // second, by 11931 it gives 100. A divisor of 0 counts as 65536, which gives 18.2, so 18
        // whole interrupts.
        int per_second;
    } cases[] = {{0x4DAE, 60}, {0, 18}, {11931, 100}};
    for (const Case& c : cases) {
        SetUp();
        pc_set_vector(8, pc_own_vector(count_irq0));
        program_pit(c.divisor);
        // Cleared after programming, so that only interrupts from the measured second count.
        handled[0] = 0;
        pcsim_idle(1000000000);
        EXPECT_EQ(handled[0], c.per_second) << "divisor " << c.divisor;
    }
}

TEST_F(PcsimTest, TimerFollowsTheControlWordsAccessAndCountingMode) {
    struct Case {
        // Bits 4 and 5 choose which bytes are written, bits 1 to 3 the counting mode. With the low
        // byte only, 0xAE is 174 and 1193182 / 174 gives 6857; with the high byte only, 0x2E00 is
        // 11776 and gives 101.
        uint8_t control;
        std::vector<uint8_t> count;  // bytes written to port 0x40
        int per_second;
    } cases[] = {
        {0x34, {0xAE, 0x4D}, 60},   // mode 2, rate generator: periodic too
        {0x30, {0xAE, 0x4D}, 1},    // mode 0: one interrupt at the terminal count
        {0x38, {0xAE, 0x4D}, 1},    // mode 4: one strobe
        {0x32, {0xAE, 0x4D}, 0},    // mode 1 waits for a gate edge that never comes
        {0x16, {0xAE}, 6857},       // low byte only: divisor 0x00AE
        {0x26, {0x2E}, 101},        // high byte only: divisor 0x2E00
        {0x36, {0xAE}, 0},          // low then high, high byte missing: the counter waits
    };
    for (const Case& c : cases) {
        SetUp();
        pc_set_vector(8, pc_own_vector(count_irq0));
        pc_outb(0x43, c.control);
        for (uint8_t b : c.count) pc_outb(0x40, b);
        handled[0] = 0;
        pcsim_idle(1000000000);
        EXPECT_EQ(handled[0], c.per_second) << "control word " << std::hex << int(c.control);
    }
    // A counter latch command leaves the running count alone.
    SetUp();
    pc_set_vector(8, pc_own_vector(count_irq0));
    program_pit(0x4DAE);
    // Access bits of zero make this a latch command for channel 0, not a new mode, so the rate
    // stays at 60.
    pc_outb(0x43, 0x00);
    handled[0] = 0;
    pcsim_idle(1000000000);
    EXPECT_EQ(handled[0], 60);
}

TEST_F(PcsimTest, WithoutEndOfInterruptNoFurtherTimerInterrupt) {
    send_eoi = false;
    pc_set_vector(8, pc_own_vector(count_irq0));
    program_pit(0x4DAE);
    // Twelve timer periods pass in these 200 ms, yet only the first gets through.
    pcsim_idle(200000000);
    EXPECT_EQ(handled[0], 1);
    EXPECT_EQ(pcsim_pic_in_service(), 0x01);
    pcsim_key(0x1E);  // a keyboard request waits behind the timer's
    pcsim_idle(1000000);
    // This write chooses which register later reads of port 0x20 return: 0x0B the in-service bits,
    // 0x0A the requests. In both, bit 0 is the timer and bit 1 the keyboard.
    pc_outb(0x20, 0x0B);  // read the in-service register
    EXPECT_EQ(pc_inb(0x20), 0x01);
    pc_outb(0x20, 0x0A);  // and the requests again
    EXPECT_EQ(pc_inb(0x20), 0x03) << "the next timer edge and the key wait";
    // The timer's request goes ahead of the key's, as IRQ 0 has the higher priority. send_eoi is
    // still false, so the second timer interrupt stays in service as well.
    pc_outb(0x20, 0x20);  // the end of interrupt lets the next one in
    pcsim_idle(20000000);
    EXPECT_GE(handled[0], 2);
}

TEST_F(PcsimTest, MaskedIrqAndClearedInterruptFlagHoldInterruptsBack) {
    pc_set_vector(8, pc_own_vector(count_irq0));
    program_pit(0x4DAE);
    // Reads the mask first and changes bit 0 alone, so the other lines keep their setting.
    pc_outb(0x21, uint8_t(pc_inb(0x21) | 1));
    pcsim_idle(100000000);
    EXPECT_EQ(handled[0], 0);
    pc_outb(0x21, uint8_t(pc_inb(0x21) & ~1));
    pc_disable();
    pcsim_idle(100000000);
    EXPECT_EQ(handled[0], 0) << "interrupt flag clear";
    // Several timer periods went by, but the controller keeps one request bit per line, so they
    // merge into one interrupt. It has been handled by the time pc_enable() returns.
    pc_enable();
    EXPECT_EQ(handled[0], 1) << "the pending edge comes in once";
}

TEST_F(PcsimTest, KeyboardDeliversScanCodesOneByOneOnIrq1) {
    pc_set_vector(9, pc_own_vector(read_key));
    // A key going down and up, then a code with the 0xE0 prefix. The prefix is a byte of its own
    // and takes its own interrupt, hence four in all.
    for (uint8_t scan : {0x1E, 0x9E, 0xE0, 0x48}) pcsim_key(scan);
    pcsim_idle(10000000);
    EXPECT_EQ(keys_read, (std::vector<uint8_t>{0x1E, 0x9E, 0xE0, 0x48}));
    EXPECT_EQ(pcsim_irq_count(1), 4);
}

TEST_F(PcsimTest, BiosHandlersRunUntilTheProgramTakesTheVectors) {
    PcVector bios = pc_get_vector(8);
    EXPECT_EQ(bios.selector, PCSIM_BIOS_SELECTOR);
    pcsim_key(0x1E);
    pcsim_idle(1000000000);
    // The BIOS keeps its tick count as a 32-bit value at 0x46C; the default rate of 18.2 a second
    // leaves 18 there.
    uint32_t bios_ticks;
    std::memcpy(&bios_ticks, pc_linear(0x46C), 4);
    EXPECT_EQ(bios_ticks, 18u);
    EXPECT_EQ(pcsim_pic_in_service(), 0) << "the BIOS handlers end their interrupts";
    EXPECT_EQ(pcsim_irq_count(1), 1);
}

TEST_F(PcsimTest, VerticalRetraceBeginsSixtyTimesASecond) {
    int starts = 0;
    // Bit 3 of port 0x3DA is set during vertical retrace. Starting from the current level keeps a
    // retrace already under way from being counted as a start.
    bool before = pc_inb(0x3DA) & 8;
    int64_t end = pcsim_now() + 1000000000;
    // The loop ends only because reading the port moves simulated time on.
    while (pcsim_now() < end) {
        bool now = pc_inb(0x3DA) & 8;
        if (now && !before) ++starts;
        before = now;
    }
    EXPECT_EQ(starts, 60);
}

TEST_F(PcsimTest, DmaRegistersReadBackThroughTheFlipFlop) {
    // The 16-bit registers are reached through 8-bit ports, and a flip-flop picks the low or the
    // high byte. Resetting it first makes the next write the low byte: 0x34, then 0x12 gives
    // 0x1234.
    pc_outb(0x0C, 0);
    pc_outb(0x02, 0x34);
    pc_outb(0x02, 0x12);
    pc_outb(0x03, 0xFE);
    pc_outb(0x03, 0x0F);
    pc_outb(0x83, 0x05);
    // The second controller has a flip-flop of its own, reset through port 0xD8.
    pc_outb(0xD8, 0);
    pc_outb(0xC4, 0x00);
    pc_outb(0xC4, 0x80);
    pc_outb(0xC6, 0xFE);
    pc_outb(0xC6, 0x07);
    pc_outb(0x8B, 0x03);
    PcsimDmaChannel one = pcsim_dma_channel(1), five = pcsim_dma_channel(5);
    EXPECT_EQ(one.address, 0x1234);
    EXPECT_EQ(one.count, 0x0FFE);
    EXPECT_EQ(one.page, 0x05);
    EXPECT_TRUE(one.masked) << "channels start masked";
    EXPECT_EQ(five.address, 0x8000);
    EXPECT_EQ(five.count, 0x07FE);
    EXPECT_EQ(five.page, 0x03);
    // Reading uses the same flip-flop, so it is reset again to get the low byte of the count
    // first.
    pc_outb(0x0C, 0);
    EXPECT_EQ(pc_inb(0x03), 0xFE);
    EXPECT_EQ(pc_inb(0x03), 0x0F);
}

// Programs a ring on channel c (auto-initialised, memory to device) with
// count transfers per cycle.
void program_ring(int c, uint32_t address, uint16_t transfers) {
    static const uint16_t page[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    bool wide = c >= 4;
    uint16_t mask = wide ? 0xD4 : 0x0A, mode = wide ? 0xD6 : 0x0B, flip = wide ? 0xD8 : 0x0C;
    // The registers of the first controller are one port apart, those of the second two: channel 1
    // has its address at 0x02 and count at 0x03, channel 5 at 0xC4 and 0xC6.
    uint16_t addr = wide ? uint16_t(0xC0 + 4 * (c & 3)) : uint16_t(2 * c);
    // The high channels address words, so the byte address is halved before its low 16 bits are
    // taken. The page register still gets bits 16 and up of the byte address.
    uint32_t start = wide ? (address >> 1) & 0xFFFF : address & 0xFFFF;
    // Masked while its registers change, so that no transfer can start from a half-written
    // address; the last write unmasks it.
    pc_outb(mask, uint8_t((c & 3) | 4));
    pc_outb(mode, uint8_t((c & 3) | 0x58));
    pc_outb(page[c], uint8_t(address >> 16));
    pc_outb(flip, 0);
    pc_outb(addr, uint8_t(start));
    pc_outb(addr, uint8_t(start >> 8));
    // The register holds one less than the number of transfers: 100 is written as 99. It counts
    // bytes on channels 0 to 3 and words on 5 to 7.
    pc_outb(uint16_t(addr + (wide ? 2 : 1)), uint8_t(transfers - 1));
    pc_outb(uint16_t(addr + (wide ? 2 : 1)), uint8_t((transfers - 1) >> 8));
    pc_outb(mask, uint8_t(c & 3));
}

uint8_t dsp_in(uint16_t offset) { return pc_inb(uint16_t(0x220 + offset)); }
void dsp_out(uint8_t value) { pc_outb(0x22C, value); }

TEST_F(PcsimTest, DspAnswersResetAndVersion) {
    dsp_out(0xE1);
    // Bit 7 of the read status says a byte is waiting. The version comes as two bytes, major
    // first, and the bit clears once both are read.
    EXPECT_EQ(dsp_in(0x0E) & 0x80, 0x80);
    EXPECT_EQ(dsp_in(0x0A), 4);
    EXPECT_EQ(dsp_in(0x0A), 5);
    EXPECT_EQ(dsp_in(0x0E) & 0x80, 0) << "nothing more to read";
    // A 1 followed by a 0 on the reset port restarts the DSP, which then reports 0xAA.
    pc_outb(0x226, 1);
    pc_outb(0x226, 0);
    EXPECT_EQ(dsp_in(0x0E) & 0x80, 0x80);
    EXPECT_EQ(dsp_in(0x0A), 0xAA);
    EXPECT_EQ(dsp_in(0x0C) & 0x80, 0) << "ready for commands";
    EXPECT_EQ(pc_inb(0x240), 0xFF) << "no card there";
}

TEST_F(PcsimTest, EightBitOutputPlaysTheRingAndAdvancesTheCount) {
    PcsimConfig config = test_config(folder.path());
    config.dsp_major = 3;
    config.dsp_minor = 2;
    fresh_pc(config);
    uint8_t* ring = pc_linear(0x30000);
    for (int i = 0; i < 100; ++i) ring[i] = uint8_t(i + 1);
    program_ring(1, 0x30000, 100);
    // After the speaker command 0xD1, 0x40 sets the time constant 0xD2 (210), so a sample lasts
    // 256 - 210 = 46 microseconds. 0x48 sets the block length less one, 0x31 for 50, and 0x1C
    // starts auto-initialised output.
    for (uint8_t b : {0xD1, 0x40, 0xD2, 0x48, 0x31, 0x00, 0x1C}) dsp_out(b);  // 50-sample blocks
    pcsim_idle(46000 * 250);  // 250 samples of 46 microseconds
    const PcsimPlayed& played = pcsim_played();
    EXPECT_EQ(played.bits, 8);
    // Cross-multiplied, because 1000000 / 46 is not a whole number.
    EXPECT_EQ(played.rate_num * 46, played.rate_den * 1000000) << "1000000 / (256 - 210) Hz";
    ASSERT_GE(played.bytes8.size(), 250u);
    for (size_t i = 0; i < 250; ++i) ASSERT_EQ(played.bytes8[i], uint8_t(i % 100 + 1)) << i;
    pc_outb(0x0C, 0);
    int count = pc_inb(0x03) | pc_inb(0x03) << 8;
    // The count runs down from 99 and reloads at each turn of the ring: after exactly 250 bytes it
    // would stand at 99 - 50 = 49.
    EXPECT_EQ(count, 99 - int(played.bytes8.size() % 100));
}

TEST_F(PcsimTest, SixteenBitOutputReadsWordsFromTheHighChannel) {
    int16_t* ring = reinterpret_cast<int16_t*>(pc_linear(0x40000));
    for (int i = 0; i < 64; ++i) ring[i] = int16_t(i * 100 - 3000);
    program_ring(5, 0x40000, 64);
    // 0x41 takes the rate high byte first, 0x5622 being 22050. 0xB6 with mode 0x10 starts signed
    // 16-bit mono, and the length comes low byte first and less one: 0x001F is a block of 32
    // samples.
    for (uint8_t b : {0x41, 0x56, 0x22, 0xB6, 0x10, 0x1F, 0x00}) dsp_out(b);
    pcsim_idle(10000000);  // 10 ms: 220 samples
    const PcsimPlayed& played = pcsim_played();
    EXPECT_EQ(played.bits, 16);
    EXPECT_EQ(played.rate_num, 22050 * played.rate_den);
    ASSERT_EQ(played.samples16.size(), 220u);
    for (size_t i = 0; i < 220; ++i) ASSERT_EQ(played.samples16[i], int16_t((i % 64) * 100 - 3000)) << i;
    pc_outb(0xD8, 0);
    int count = pc_inb(0xC6) | pc_inb(0xC6) << 8;
    // 220 samples are three turns of 64 and 28 more, so the count stands at 35.
    EXPECT_EQ(count, 63 - 220 % 64);
}

TEST_F(PcsimTest, DspFourModeByteSaysWhetherSamplesAreSigned) {
    struct Case {
        uint8_t command, mode;
        // Recorded 8-bit samples are unsigned with the middle at 0x80, so a signed 0x10 is heard
        // as 0x90. The ring holds one value throughout, so it does not matter which sample is
        // compared.
        int32_t heard;  // what the memory value 0x1000 (16-bit) or 0x10 (8-bit) sounds as
    } cases[] = {
        {0xB6, 0x10, 0x1000},           // signed 16-bit: as it stands
        {0xB6, 0x00, 0x1000 - 0x8000},  // unsigned 16-bit: centred on 0x8000
        {0xC6, 0x00, 0x10},             // unsigned 8-bit: as it stands
        {0xC6, 0x10, 0x90},             // signed 8-bit: centred on 0
    };
    for (const Case& c : cases) {
        SetUp();
        bool wide = c.command == 0xB6;
        uint8_t* ring = pc_linear(0x40000);
        for (int i = 0; i < 64; ++i) {
            if (wide) reinterpret_cast<int16_t*>(ring)[i] = 0x1000;
            else ring[i] = 0x10;
        }
        program_ring(wide ? 5 : 1, 0x40000, 64);
        for (uint8_t b : {uint8_t(0x41), uint8_t(0x56), uint8_t(0x22), c.command, c.mode, uint8_t(0x1F), uint8_t(0x00)})
            dsp_out(b);
        pcsim_idle(2000000);
        const PcsimPlayed& played = pcsim_played();
        ASSERT_EQ(played.bits, wide ? 16 : 8);
        size_t count = wide ? played.samples16.size() : played.bytes8.size();
        ASSERT_GE(count, 40u);
        int32_t heard = wide ? played.samples16[10] : played.bytes8[10];
        EXPECT_EQ(heard, c.heard) << std::hex << int(c.command) << " mode " << int(c.mode);
    }
}

TEST_F(PcsimTest, EightBitChannelsNeedTheCascadeChannel) {
    struct Case {
        // The first controller's requests pass through channel 4 of the second, so masking that
        // channel or taking it out of cascade mode cuts off channel 1 too. Writing to 0xDC clears
        // all the masks, which undoes the master clear.
        std::vector<std::pair<uint16_t, uint8_t>> writes;  // to the second controller first
        bool heard;
    } cases[] = {
        {{}, true},                        // as the BIOS left it
        {{{0xD4, 0x04}}, false},           // channel 4 masked
        {{{0xDA, 0x00}}, false},           // master clear of the second controller masks it too
        {{{0xDA, 0x00}, {0xDC, 0x00}}, true},
        {{{0xD6, 0x58}}, false},           // channel 4 no longer in cascade mode
    };
    for (const Case& c : cases) {
        PcsimConfig config = test_config(folder.path());
        config.dsp_major = 3;
        fresh_pc(config);
        // Done before program_ring(), which for channel 1 leaves the second controller's mask and
        // mode alone.
        for (auto [port, value] : c.writes) pc_outb(port, value);
        uint8_t* ring = pc_linear(0x30000);
        for (int i = 0; i < 100; ++i) ring[i] = 0x20;
        program_ring(1, 0x30000, 100);
        for (uint8_t b : {0xD1, 0x40, 0xD2, 0x48, 0x31, 0x00, 0x1C}) dsp_out(b);
        pcsim_idle(2000000);
        const std::vector<uint8_t>& played = pcsim_played().bytes8;
        ASSERT_GE(played.size(), 20u);
        // The card still puts out samples when it gets no data, but they are silence, 0x80.
        EXPECT_EQ(played[10], c.heard ? 0x20 : 0x80) << "case " << (&c - cases);
    }
}

TEST_F(PcsimTest, SixteenBitOutputOnAnEightBitChannelTakesTwoBytesPerSample) {
    PcsimConfig config = test_config(folder.path());
    config.card_hdma = 1;
    fresh_pc(config);
    int16_t* ring = reinterpret_cast<int16_t*>(pc_linear(0x40000));
    for (int i = 0; i < 64; ++i) ring[i] = int16_t(i * 300 - 7000);
    // Channel 1 moves single bytes, so 64 samples need 128 transfers. 220 samples take 440 bytes,
    // 56 into the fourth turn, and leave the count at 71.
    program_ring(1, 0x40000, 128);
    for (uint8_t b : {0x41, 0x56, 0x22, 0xB6, 0x10, 0x1F, 0x00}) dsp_out(b);
    pcsim_idle(10000000);
    const std::vector<int16_t>& played = pcsim_played().samples16;
    ASSERT_EQ(played.size(), 220u);
    for (size_t i = 0; i < 220; ++i) ASSERT_EQ(played[i], int16_t((i % 64) * 300 - 7000)) << i;
    pc_outb(0x0C, 0);
    int count = pc_inb(0x03) | pc_inb(0x03) << 8;
    EXPECT_EQ(count, 127 - int(2 * 220 % 128));
}

TEST_F(PcsimTest, StereoFramesTakeTwoSamplesEach) {
    int16_t* ring = reinterpret_cast<int16_t*>(pc_linear(0x40000));
    for (int i = 0; i < 64; ++i) ring[i] = int16_t(i % 2 ? 3000 : 1000);  // left 1000, right 3000
    program_ring(5, 0x40000, 64);
    // Mode 0x30 is the signed bit 0x10 plus the stereo bit 0x20. The rate counts frames, so 10 ms
    // still records 220 values while 440 words leave the ring.
    for (uint8_t b : {0x41, 0x56, 0x22, 0xB6, 0x30, 0x1F, 0x00}) dsp_out(b);  // signed stereo
    pcsim_idle(10000000);  // 10 ms: 220 frames
    const std::vector<int16_t>& played = pcsim_played().samples16;
    ASSERT_EQ(played.size(), 220u);
    for (int16_t sample : played) ASSERT_EQ(sample, 2000) << "the mean of left and right";
    pc_outb(0xD8, 0);
    int count = pc_inb(0xC6) | pc_inb(0xC6) << 8;
    EXPECT_EQ(count, 63 - 440 % 64) << "two samples a frame";
}

TEST_F(PcsimTest, MaskedChannelGivesSilence) {
    program_ring(5, 0x40000, 64);
    pc_outb(0xD4, 5);  // mask channel 5 again
    int16_t* ring = reinterpret_cast<int16_t*>(pc_linear(0x40000));
    for (int i = 0; i < 64; ++i) ring[i] = 1000;
    for (uint8_t b : {0x41, 0x56, 0x22, 0xB6, 0x10, 0x1F, 0x00}) dsp_out(b);
    pcsim_idle(10000000);  // ten blocks of time
    for (int16_t s : pcsim_played().samples16) ASSERT_EQ(s, 0);
    EXPECT_FALSE(pcsim_played().samples16.empty());
    // The DSP waits for data it never gets: no block ends, no interrupt request.
    EXPECT_EQ(pc_inb(0x20) & 0x20, 0) << "IRQ 5 not requested";
    // 2 ms at 22050 Hz is 44 samples: enough to finish the 32-sample block and raise IRQ 5. The
    // ring starts from its first word, as nothing was taken while masked.
    pc_outb(0xD4, 1);  // unmask: the data flows and the first block ends
    pcsim_idle(2000000);
    EXPECT_EQ(pcsim_played().samples16.back(), 1000);
    EXPECT_EQ(pc_inb(0x20) & 0x20, 0x20) << "IRQ 5 requested";
    pc_outb(0xD8, 0);
    EXPECT_EQ(pc_inb(0xC6), 63 - 44 % 64) << "the count moved only while unmasked";
}

// A card whose single block ends raises its line; the handler at the
// line's vector acknowledges the card and both controllers.
std::vector<int> lines_handled;
void acknowledge_card_on_the_second_controller() {
    lines_handled.push_back(int(pcsim_irq_count(9) * 100 + pcsim_irq_count(10)));
    pc_inb(0x22E);
    pc_outb(0xA0, 0x20);
    pc_outb(0x20, 0x20);
}

TEST_F(PcsimTest, TheSecondControllerInterruptsThroughLineTwoOfTheFirst) {
    struct Case {
        const char* what;
        int card_irq;
        int vector;          // taken by the program; 0: the BIOS handler
        // A set bit masks a line. 0xFB leaves only IRQ 10 open on the second controller and 0xFD
        // only IRQ 9; 0xBC differs from 0xB8 in bit 2, the cascade. IRQs 9 and 10 arrive at
        // vectors 0x71 and 0x72.
        uint8_t mask, mask2;  // of the first and the second controller
        int64_t on_9, on_10;  // interrupts delivered on IRQ 9 and 10
    } cases[] = {
        {"both lines unmasked", 10, 0x72, 0xB8, 0xFB, 0, 1},
        {"IRQ 2 of the bus is IRQ 9", 2, 0x71, 0xB8, 0xFD, 1, 0},
        {"the BIOS handler", 10, 0, 0xB8, 0xFB, 0, 1},
        {"masked on the second", 10, 0x72, 0xB8, 0xFF, 0, 0},
        {"the cascade masked on the first", 10, 0x72, 0xBC, 0xFB, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PcsimConfig config = test_config(folder.path());
        config.trace = false;
        config.dsp_major = 3;
        config.card_irq = c.card_irq;
        fresh_pc(config);
        lines_handled.clear();
        if (c.vector) pc_set_vector(c.vector, pc_own_vector(acknowledge_card_on_the_second_controller));
        pc_outb(0x21, c.mask);
        pc_outb(0xA1, c.mask2);
        program_ring(1, 0x30000, 100);
        // 0x14 plays a single block and stops. 32 samples of 46 microseconds take about 1.5 ms,
        // well inside the 5 ms that follow.
        for (uint8_t b : {0x40, 0xD2, 0x14, 0x1F, 0x00}) dsp_out(b);  // one block of 32 samples
        pcsim_idle(5000000);
        EXPECT_EQ(pcsim_irq_count(9), c.on_9);
        EXPECT_EQ(pcsim_irq_count(10), c.on_10);
        if (c.vector) {
            EXPECT_EQ(lines_handled.size(), size_t(c.on_9 + c.on_10));
        }
        EXPECT_EQ(pcsim_pic_in_service(), 0) << "the handler ended the interrupt on both";
    }
}

// The timer, the keyboard, the card's blocks and the display refresh in
// one run, each event with the time it came at.
std::vector<std::pair<char, int64_t>> events;
void note_timer() {
    events.push_back({'t', pcsim_now()});
    pc_outb(0x20, 0x20);
}
void note_key() {
    events.push_back({'k', pcsim_now()});
    pc_inb(0x60);
    pc_outb(0x20, 0x20);
}
// The card is acknowledged as well as the controller, so that its next block can raise the line
// again.
void note_block() {
    events.push_back({'b', pcsim_now()});
    pc_inb(0x22E);
    pc_outb(0x20, 0x20);
}

struct BusyRun {
    std::vector<std::pair<char, int64_t>> events;
    std::vector<uint8_t> played;
    int64_t end;
};

// Sets up the same machine each time and passes the time either in one pcsim_idle() call or by
// reading a port until the end, so that the two ways can be compared event by event.
BusyRun busy_run(bool idle, int64_t nanoseconds) {
    PcsimConfig config = test_config();
    config.trace = false;
    config.dsp_major = 3;
    fresh_pc(config);
    events.clear();
    // The hook takes no captures and writes to the same global list as the handlers, which puts
    // refreshes in order among the interrupts.
    pcsim_set_hooks([](int64_t) { events.push_back({'r', pcsim_now()}); }, nullptr);
    pc_set_vector(8, pc_own_vector(note_timer));
    pc_set_vector(9, pc_own_vector(note_key));
    pc_set_vector(13, pc_own_vector(note_block));
    pc_outb(0x21, 0x98);  // IRQ 5 unmasked too
    program_pit(11931);   // 100 a second
    for (int i = 0; i < 100; ++i) pc_linear(0x30000)[i] = uint8_t(i);
    program_ring(1, 0x30000, 100);
    for (uint8_t b : {0xD1, 0x40, 0xD2, 0x48, 0x31, 0x00, 0x1C}) dsp_out(b);  // 50-sample blocks
    for (uint8_t scan : {0x1E, 0x9E}) pcsim_key(scan);
    const int64_t end = pcsim_now() + nanoseconds;
    if (idle) {
        pcsim_idle(nanoseconds);
    } else {
        while (pcsim_now() < end) pc_inb(0x61);
    }
    // Taken out before returning, so that later runs do not add refreshes to the list.
    pcsim_set_hooks(nullptr, nullptr);
    return BusyRun{events, pcsim_played().bytes8, pcsim_now()};
}

TEST_F(PcsimTest, IdleTimeBringsEveryEventOnTheMicrosecondOfALoopOfCalls) {
    // A whole number of microseconds, one that ends halfway through a microsecond, and one shorter
    // than a microsecond: the idle call must stop at the same time as the loop in each.
    for (int64_t nanoseconds : {int64_t(45000000), int64_t(45000500), int64_t(999)}) {
        SCOPED_TRACE(nanoseconds);
        BusyRun looped = busy_run(false, nanoseconds);
        BusyRun idled = busy_run(true, nanoseconds);
        EXPECT_EQ(idled.events, looped.events);
        EXPECT_EQ(idled.played, looped.played);
        EXPECT_EQ(idled.end, looped.end);
    }
    // Two empty lists would also be equal, so this makes sure that events came. A block lasts 50 *
    // 46 = 2300 microseconds, so 45 ms hold 19 of them, and the other sources must add to that.
    EXPECT_GT(busy_run(true, 45000000).events.size(), 20u) << "timer, keys, blocks and refreshes came";
}

TEST_F(PcsimTest, AResetClearsMemoryAndDisplayMemory) {
    constexpr uint32_t MEMORY_TOP = 0x10FFFF;  // the last byte of the high memory area
    std::memset(pc_linear(0x30000), 0x5A, 4096);
    pc_linear(MEMORY_TOP)[0] = 0x5A;
    pcsim_fill_vram(0x33);
    // Resets once with the simulator's memory still in place and once after releasing it; the fill
    // at the end of the loop gives the second pass something to clear.
    for (bool release_first : {false, true}) {
        if (release_first) pcsim_release();
        fresh_pc(test_config());
        EXPECT_EQ(pc_linear(0x30000)[0], 0);
        EXPECT_EQ(pc_linear(0x30000)[4095], 0);
        EXPECT_EQ(pc_linear(MEMORY_TOP)[0], 0);
        std::vector<uint8_t> vram = pcsim_vram();
        EXPECT_EQ(std::count(vram.begin(), vram.end(), 0), long(vram.size()));
        std::memset(pc_linear(0x30000), 0x5A, 4096);
    }
}

TEST_F(PcsimTest, VesaBanksMapTheWindowOntoDisplayMemory) {
    PcRegisters r{};
    r.eax = 0x4F02;
    r.ebx = 0x0111;
    pc_int(0x10, &r);
    // A VESA call returns 0x4F in AL when the function is supported and 0 in AH on success; 0x014F
    // means it failed.
    EXPECT_EQ(r.eax & 0xFFFF, 0x004Fu);
    EXPECT_EQ(pcsim_video_mode(), 0x111);
    // Function 0x4F05 puts the 64 KB bank given in DX at 0xA0000, so a byte at offset 100 in bank
    // 3 is at 3 * 65536 + 100 in display memory. Bank 1 is left out to show it stays zero.
    for (int bank : {0, 3, 9}) {
        r = PcRegisters{};
        r.eax = 0x4F05;
        r.edx = uint32_t(bank);
        pc_int(0x10, &r);
        std::memset(pc_linear(0xA0000), 0x10 + bank, 65536);
    }
    std::vector<uint8_t> vram = pcsim_vram();
    EXPECT_EQ(vram[0], 0x10);
    EXPECT_EQ(vram[3 * 65536 + 100], 0x13);
    EXPECT_EQ(vram[9 * 65536 + 65535], 0x19);
    EXPECT_EQ(vram[1 * 65536], 0x00) << "mode set cleared display memory";
    r = PcRegisters{};
    r.eax = 0x4F02;
    r.ebx = 0x0112;
    pc_int(0x10, &r);
    EXPECT_EQ(r.eax & 0xFFFF, 0x014Fu) << "only mode 0111h";
    r = PcRegisters{};
    r.eax = 0x4F02;
    // Bit 14 on top of mode 0x111 asks for a linear frame buffer.
    r.ebx = 0x4111;
    pc_int(0x10, &r);
    EXPECT_EQ(r.eax & 0xFFFF, 0x014Fu) << "no linear frame buffer";
    EXPECT_EQ(vram[3 * 65536 + 100], 0x13);
    // Reads display memory afresh, since vram is a copy taken before the failed calls.
    EXPECT_EQ(pcsim_vram()[3 * 65536 + 100], 0x13) << "a failed mode set clears nothing";
    r = PcRegisters{};
    r.eax = 0x0003;
    pc_int(0x10, &r);
    EXPECT_EQ(pcsim_video_mode(), 3);
}

TEST_F(PcsimTest, MouseMotionCountersResetOnEachRead) {
    pcsim_mouse_move(-5, 7);
    pcsim_mouse_move(2, 1);
    pcsim_mouse_buttons(5);
    PcRegisters r{};
    r.eax = 0x000B;
    pc_int(0x33, &r);
    // The counters are signed 16-bit values in the low half of the registers and add up between
    // reads: -5 + 2 = -3 and 7 + 1 = 8.
    EXPECT_EQ(int16_t(r.ecx), -3);
    EXPECT_EQ(int16_t(r.edx), 8);
    r = PcRegisters{};
    r.eax = 0x000B;
    pc_int(0x33, &r);
    EXPECT_EQ(r.ecx, 0u);
    EXPECT_EQ(r.edx, 0u);
    r = PcRegisters{};
    r.eax = 0x0003;
    pc_int(0x33, &r);
    // Bit 0 is the left button and bit 2 the middle one, so 5 is both.
    EXPECT_EQ(r.ebx, 5u);
}

TEST_F(PcsimTest, DosMemoryBlocksAreAllocatedAndFreed) {
    uint16_t segment = 0, selector = 0, segment2 = 0, selector2 = 0;
    // Sizes are in paragraphs of 16 bytes, the same unit as segments, so the next block begins at
    // 0x2345 + 0x1000 = 0x3345.
    ASSERT_TRUE(pc_dos_alloc(0x1000, &segment, &selector));
    EXPECT_EQ(segment, 0x2345);
    ASSERT_TRUE(pc_dos_alloc(0x100, &segment2, &selector2));
    EXPECT_EQ(segment2, 0x3345);
    EXPECT_NE(selector, selector2);
    EXPECT_FALSE(pc_dos_alloc(0x6000, &segment, &selector)) << "more than is free";
    // Blocks are freed by selector, not by segment. Only the first block's 0x1000 paragraphs
    // remain in use.
    pc_dos_free(selector2);
    EXPECT_EQ(pcsim_dos_memory_in_use(), 0x1000u);
}

TEST_F(PcsimTest, DriveCMapsOntoTheHostFolderWithoutRegardToCase) {
    write_file(folder / "lower.txt", {1, 2, 3});
    int file = pc_file_open("C:\\LOWER.TXT", PC_OPEN_READ);
    ASSERT_GE(file, 0);
    uint8_t bytes[8];
    // Asks for 8 bytes and gets the 3 there are; a short read is no error.
    EXPECT_EQ(pc_file_read(file, bytes, 8), 3);
    // Origin 2 is the end of the file, so the position returned is the file's length.
    EXPECT_EQ(pc_file_seek(file, 0, 2), 3);
    pc_file_close(file);
    EXPECT_TRUE(pc_make_folder("Games"));
    EXPECT_FALSE(pc_make_folder("games")) << "exists already";
    int out = pc_file_create("games\\new.inf");
    ASSERT_GE(out, 0);
    EXPECT_EQ(pc_file_write(out, bytes, 2), 2);
    pc_file_close(out);
    EXPECT_TRUE(file_exists(folder / "GAMES/NEW.INF"));
    EXPECT_LT(pc_file_open("D:\\LOWER.TXT", PC_OPEN_READ), 0) << "only drive C:";
    EXPECT_LT(pc_file_open("MISSING.TXT", PC_OPEN_READ), 0);
}

}  // namespace

// What would crash a real PC ends the run with a fault instead.
TEST(PcsimFaultTest, CallsThroughZeroVectorsFault) {
    struct Case {
        const char* what;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing.
        int (*program)(int, char**);
    } cases[] = {
        {"INT 33h without a driver",
         [](int, char**) {
             PcRegisters r{};
             pc_int(0x33, &r);
             return 0;
         }},
        {"a handler chained to nothing",
         [](int, char**) {
             pc_chain(PcVector{});
             return 0;
         }},
    };
    for (const Case& c : cases) {
        PcsimConfig config = test_config();
        // Both go, because without the driver alone the vector would still point at something that
        // can be called.
        config.mouse_driver = config.mouse_vector = false;
        fresh_pc(config);
        EXPECT_EQ(pcsim_run(c.program, {"C:\\TEST.EXE"}), PCSIM_FAULT) << c.what;
        EXPECT_NE(pcsim_fault(), "") << c.what;
    }
    // A driver's vector, even one that points at a bare IRET, is safe to call.
    PcsimConfig config = test_config();
    config.mouse_driver = false;
    fresh_pc(config);
    // The same program that faulted above now returns 0, and the text of the earlier fault is
    // gone.
    EXPECT_EQ(pcsim_run(cases[0].program, {"C:\\TEST.EXE"}), 0);
    EXPECT_EQ(pcsim_fault(), "");
}
