// Sound Blaster set-up, the DMA ring and its refill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/host.h"
#include "dos/dos_host.h"
#include "dos/pc.h"
#include "pcsim/pcsim.h"
#include "tests/dos/dos_machine.h"

namespace {

// A null blaster adds no BLASTER entry at all, which is how the table below tests an unset
// variable.
PcsimConfig card(const char* blaster, int major, int minor) {
    PcsimConfig config = test_config();
    if (blaster) config.environment["BLASTER"] = blaster;
    config.dsp_major = major;
    config.dsp_minor = minor;
    return config;
}

TEST(DosBlasterTest, BlasterValueIsParsedAndPrinted) {
    struct Case {
        const char* blaster;
        int major;
        const char* printed;
        int port;
        bool ready;
    } cases[] = {
        {"A220 I5 D1 H5 T6", 4,
         "BLASTER = A220 I5 D1 H5 T6\nSB_PORT = 544\nSB_IRQ = 5\nSB_DMA = 1\nSB_HDMA = 5\nDSP ver 4.5\n", 0x220, true},
        {"H5\tD1  A220", 4, "BLASTER = H5\tD1  A220\nSB_HDMA = 5\nSB_DMA = 1\nSB_PORT = 544\nDSP ver 4.5\n", 0x220, true},
        {"A220XYZ D1", 3, "BLASTER = A220XYZ D1\nSB_PORT = 544\nSB_DMA = 1\nDSP ver 3.5\n", 0x220, true},
        {"a220 i5 d1 h5", 4, "BLASTER = a220 i5 d1 h5\n", 0, false},
        {"A220 D1 H", 4, "BLASTER = A220 D1 H\nSB_PORT = 544\nSB_DMA = 1\n", 0x220, false},
        {"AZZ D1", 4, "BLASTER = AZZ D1\n", 0, false},
        // Safe forms: no port, or no 16-bit channel on a DSP of version 4 or later.
        {"I7 D1 H5", 4, "BLASTER = I7 D1 H5\nSB_IRQ = 7\nSB_DMA = 1\nSB_HDMA = 5\n", 0, false},
        {"A220 I5 D1", 4, "BLASTER = A220 I5 D1\nSB_PORT = 544\nSB_IRQ = 5\nSB_DMA = 1\nDSP ver 4.5\n", 0x220, false},
        {"A220 I5 D1", 3, "BLASTER = A220 I5 D1\nSB_PORT = 544\nSB_IRQ = 5\nSB_DMA = 1\nDSP ver 3.5\n", 0x220, true},
        {"A220 D1 H5", 1, "BLASTER = A220 D1 H5\nSB_PORT = 544\nSB_DMA = 1\nSB_HDMA = 5\nDSP ver 1.5\n", 0x220, false},
        {nullptr, 4, "", 0, false},
        // Numbers too large for any register are held, and such a port is no port.
        {"A1FFFFFFFFF D99999999999", 4, "BLASTER = A1FFFFFFFFF D99999999999\nSB_PORT = 2147483647\nSB_DMA = 2147483647\n",
         0x7FFFFFFF, false},
        {"A10000 D1 H5", 4, "BLASTER = A10000 D1 H5\nSB_PORT = 65536\nSB_DMA = 1\nSB_HDMA = 5\n", 0x10000, false},
        // The system board's ports (DMA and interrupt controllers, timer, keyboard) are never a card's.
        {"A22 I5 D1 H5", 4, "BLASTER = A22 I5 D1 H5\nSB_PORT = 34\nSB_IRQ = 5\nSB_DMA = 1\nSB_HDMA = 5\n", 0x22, false},
        {"AFF D1 H5", 4, "BLASTER = AFF D1 H5\nSB_PORT = 255\nSB_DMA = 1\nSB_HDMA = 5\n", 0xFF, false},
        // A channel beyond the eight there are is no channel: silence, not a channel cut to three bits.
        {"A220 D9 H5", 3, "BLASTER = A220 D9 H5\nSB_PORT = 544\nSB_DMA = 9\n", 0x220, false},
        {"A220 D1 H13", 4, "BLASTER = A220 D1 H13\nSB_PORT = 544\nSB_DMA = 1\nSB_HDMA = 13\n", 0x220, false},
        {"A220 D-1 H5", 3, "BLASTER = A220 D-1 H5\nSB_PORT = 544\nSB_DMA = -1\n", 0x220, false},
        // A channel the card does not use (it is on 1): nothing moves, and the card is stopped.
        {"A220 D7 H5", 3,
         "BLASTER = A220 D7 H5\nSB_PORT = 544\nSB_DMA = 7\nSB_HDMA = 5\nDSP ver 3.5\n"
         "Sound Blaster at 220h: nothing was played from DMA channel 7 (the D of BLASTER); the game runs silent.\n",
         0x220, false},
    };
    for (const Case& c : cases) {
        fresh_machine(card(c.blaster, c.major, 5));
        sb_init();
        EXPECT_EQ(pcsim_output(), c.printed) << (c.blaster ? c.blaster : "unset");
        EXPECT_EQ(sb_port, c.port);
        EXPECT_EQ(sb_ready, c.ready ? 1 : 0) << (c.blaster ? c.blaster : "unset");
        if (c.port < 0x100 || c.port > 0xFFF0) {
            EXPECT_TRUE(pcsim_trace().empty()) << "no port touched without a card's port";
        }
        if (!c.ready) {
            EXPECT_EQ(pcsim_dos_memory_in_use(), 0u);
        }
    }
}

TEST(DosBlasterTest, NoCardAtThePortGivesUpAndStaysSilent) {
    PcsimConfig config = card("A240 I5 D1 H5", 4, 5);
    fresh_machine(config);
    sb_init();
    EXPECT_EQ(sb_ready, 0);
    EXPECT_EQ(sound_output_latency, 0) << "nothing plays behind the mixer";
    EXPECT_EQ(pcsim_output(), "BLASTER = A240 I5 D1 H5\nSB_PORT = 576\nSB_IRQ = 5\nSB_DMA = 1\nSB_HDMA = 5\n");
    EXPECT_EQ(trace_lines().size(), size_t(DSP_WAIT_POLLS)) << "a bounded number of status reads";
    sb_refill();
    sb_shutdown();
    EXPECT_EQ(trace_lines().size(), size_t(DSP_WAIT_POLLS)) << "refill and shutdown do nothing";
}

TEST(DosBlasterTest, FailedAllocationIsReported) {
    PcsimConfig config = card("A220 I5 D1 H5", 4, 5);
    // 0x1000 paragraphs are 64 KiB, less than the 4352 paragraphs that even the 8-bit ring takes,
    // so the allocation cannot succeed. It is tried after the version query and before the reset,
    // hence a version line in the output but no access to port 226h.
    config.dos_memory_paragraphs = 0x1000;
    fresh_machine(config);
    sb_init();
    EXPECT_EQ(sb_ready, 0);
    EXPECT_NE(pcsim_output().find("DSP ver 4.5\nDPMI allocate failed\n"), std::string::npos);
    EXPECT_TRUE(lines_for(trace_lines(), {0x226}).empty()) << "no reset";
}

// The port accesses that open each successful set-up: command E1 asks for the DSP version, whose
// two bytes are each awaited at 22Eh, then 1 and 0 at 226h reset the DSP, which answers AA. The
// list has ten lines, and DmaProgrammingFollowsTheChannelNumber skips exactly that many, so a
// change here must be made there too.
const std::vector<std::string> reset_lines(int major, int minor) {
    char a[20], b[20];
    std::snprintf(a, sizeof a, "in 022A %02X", major);
    std::snprintf(b, sizeof b, "in 022A %02X", minor);
    return {"in 022C 00", "out 022C E1", "in 022E FF", a, "in 022E FF", b,
            "out 0226 01", "out 0226 00", "in 022E FF", "in 022A AA"};
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// sb_init's traffic in three parts: up to the transfer check's block, the
// check's looks at the DMA count (and the card's interrupt), and from the
// interrupt controller's mask put back on.
struct InitTraffic {
    std::vector<std::string> before, looks, after;
};
InitTraffic split_init_traffic(const std::vector<std::string>& lines, size_t check_length,
                               const std::string& mask_back) {
    InitTraffic t;
    size_t end = lines.size() < check_length ? lines.size() : check_length;
    t.before.assign(lines.begin(), lines.begin() + long(end));
    size_t after = end;
    while (after < lines.size() && lines[after] != mask_back) ++after;
    t.looks.assign(lines.begin() + long(end), lines.begin() + long(after));
    t.after.assign(lines.begin() + long(after), lines.end());
    return t;
}

TEST(DosBlasterTest, Dsp302StartsEightBitOutputOnChannel1) {
    fresh_machine(card("A220 I5 D1 H5 T6", 3, 2));
    sb_init();
    ASSERT_EQ(sb_ready, 1);
    EXPECT_EQ(sb_bits, 8);
    EXPECT_EQ(dma_buffer, 0x30000u) << "segment 2345h rounded up to a 64 KiB boundary";
    EXPECT_EQ(dma_buffer_size, 4096);
    EXPECT_EQ(pcsim_dos_memory_in_use(), (4096u + 65551u) / 16);
    const std::vector<std::string> dma = {"out 000A 05", "out 000B 59", "out 0083 03", "out 000C 00", "out 0002 00",
                                          "out 0002 00", "out 0003 FE", "out 0003 0F", "out 000A 01"};
    // IRQ 5 unmasked, the ring on channel 1 and one block of 32 samples.
    std::vector<std::string> check = joined(joined(reset_lines(3, 2), {"in 0021 B8", "in 00A1 FF", "out 0021 98"}),
                                            joined(dma, {"in 022C 00", "out 022C 40", "in 022C 00", "out 022C D2",
                                                         "in 022C 00", "out 022C 14", "in 022C 00", "out 022C 1F",
                                                         "in 022C 00", "out 022C 00"}));
    InitTraffic traffic = split_init_traffic(trace_lines(), check.size(), "out 0021 B8");
    EXPECT_EQ(traffic.before, check);
    // The interrupt acknowledged at the card and the controller, once.
    EXPECT_EQ(lines_for(traffic.looks, {0x22E, 0x20}), (std::vector<std::string>{"in 022E 7F", "out 0020 20"}));
    std::vector<std::string> start = joined(
        joined({"out 0021 B8"}, dma),
        {"in 022C 00", "out 022C D1", "in 022C 00", "out 022C 40", "in 022C 00", "out 022C D2",
         "in 022C 00", "out 022C 48", "in 022C 00", "out 022C FF", "in 022C 00", "out 022C 07",
         "in 022C 00", "out 022C 1C"});
    EXPECT_EQ(traffic.after, start);
    EXPECT_EQ(pcsim_output(), "BLASTER = A220 I5 D1 H5 T6\nSB_PORT = 544\nSB_IRQ = 5\nSB_DMA = 1\nSB_HDMA = 5\n"
                              "DSP ver 3.2\n");
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(pc_linear(0x30000)[i], 128) << "silence";
    pcsim_idle(100000000);
    const PcsimPlayed& played = pcsim_played();
    EXPECT_EQ(played.bits, 8);
    EXPECT_EQ(played.rate_den, 46 * played.rate_num / 1000000) << "time constant 210";
    EXPECT_TRUE(pcsim_speaker_on());
}

TEST(DosBlasterTest, Dsp405StartsSixteenBitOutputOnChannel5) {
    fresh_machine(card("A220 I5 D1 H5 T6", 4, 5));
    sb_init();
    ASSERT_EQ(sb_ready, 1);
    EXPECT_EQ(sb_bits, 16);
    EXPECT_EQ(dma_buffer_size, 8192);
    // A refill mixes what was just played: it is heard a DMA cycle of 4095
    // samples later, 11.1 ticks at 22050 Hz (captions wait for it).
    EXPECT_EQ(sound_output_latency, 12);
    const std::vector<std::string> dma = {"out 00D4 05", "out 00D6 59", "out 008B 03", "out 00D8 00", "out 00C4 00",
                                          "out 00C4 80", "out 00C6 FE", "out 00C6 0F", "out 00D4 01"};
    std::vector<std::string> check = joined(
        joined(reset_lines(4, 5), {"in 0021 B8", "in 00A1 FF", "out 0021 98"}),
        joined(dma, {"in 022C 00", "out 022C 41", "in 022C 00", "out 022C 56", "in 022C 00", "out 022C 22",
                     "in 022C 00", "out 022C B0", "in 022C 00", "out 022C 10", "in 022C 00", "out 022C 1F",
                     "in 022C 00", "out 022C 00"}));
    InitTraffic traffic = split_init_traffic(trace_lines(), check.size(), "out 0021 B8");
    EXPECT_EQ(traffic.before, check);
    EXPECT_EQ(lines_for(traffic.looks, {0x22F, 0x20}), (std::vector<std::string>{"in 022F FF", "out 0020 20"}));
    std::vector<std::string> start = joined(
        joined({"out 0021 B8"}, dma),
        {"in 022C 00", "out 022C D1", "in 022C 00", "out 022C 41", "in 022C 00", "out 022C 56",
         "in 022C 00", "out 022C 22", "in 022C 00", "out 022C B6", "in 022C 00", "out 022C 10",
         "in 022C 00", "out 022C FF", "in 022C 00", "out 022C 07"});
    EXPECT_EQ(traffic.after, start);
    pcsim_idle(100000000);
    EXPECT_EQ(pcsim_played().bits, 16);
    EXPECT_EQ(pcsim_played().rate_num, 22050 * pcsim_played().rate_den);

    pcsim_clear_trace();
    sb_shutdown();
    EXPECT_EQ(trace_lines(), (std::vector<std::string>{"in 022C 00", "out 022C D3", "out 00D4 05"}));
    EXPECT_EQ(pcsim_dos_memory_in_use(), 0u);
    EXPECT_EQ(sb_ready, 0);
    EXPECT_EQ(sound_output_latency, 0);
}

TEST(DosBlasterTest, ACardThatDoesNotAnswerAsBlasterSaysIsStoppedAndTheGameRunsSilent) {
    struct Case {
        const char* what;
        const char* blaster;
        int major;
        int card_irq;  // where the card raises its interrupt (-1: nowhere)
        int vector;    // the vector of the line BLASTER names
        const char* message;
        int channel;   // the one channel programmed
        std::vector<std::string> pic;  // the interrupt controller's traffic
    } cases[] = {
        {"interrupt line", "A220 I7 D1 H5", 4, 5, 0x0F,
         "Sound Blaster at 220h: no interrupt came on IRQ 7 (the I of BLASTER); the game runs silent.\n", 5,
         {"in 0021 B8", "in 00A1 FF", "out 0021 38", "out 0021 B8"}},
        {"no interrupt at all", "A220 I5 D1", 3, -1, 0x0D,
         "Sound Blaster at 220h: no interrupt came on IRQ 5 (the I of BLASTER); the game runs silent.\n", 1,
         {"in 0021 B8", "in 00A1 FF", "out 0021 98", "out 0021 B8"}},
        // The card is on D1 H5: the channels named are never served.
        {"DMA channels", "A220 I7 D3 H7 T6", 4, 7, 0x0F,
         "Sound Blaster at 220h: nothing was played from DMA channel 7 (the H of BLASTER); the game runs silent.\n", 7,
         {"in 0021 B8", "in 00A1 FF", "out 0021 38", "out 0021 B8"}},
        {"8-bit DMA channel", "A220 I5 D3", 3, 5, 0x0D,
         "Sound Blaster at 220h: nothing was played from DMA channel 3 (the D of BLASTER); the game runs silent.\n", 3,
         {"in 0021 B8", "in 00A1 FF", "out 0021 98", "out 0021 B8"}},
        // A line of the second controller, unmasked through the cascade.
        {"second controller", "A220 I10 D1 H5", 4, 5, 0x72,
         "Sound Blaster at 220h: no interrupt came on IRQ 10 (the I of BLASTER); the game runs silent.\n", 5,
         {"in 0021 B8", "in 00A1 FF", "out 00A1 FB", "out 0021 B8", "out 0021 B8", "out 00A1 FF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PcsimConfig config = card(c.blaster, c.major, 0);
        config.card_irq = c.card_irq;
        fresh_machine(config);
        const PcVector before = pc_get_vector(c.vector);
        const int64_t start = pcsim_now();
        sb_init();
        const int64_t waited = pcsim_now() - start;
        EXPECT_EQ(sb_ready, 0);
        const std::string& output = pcsim_output();
        ASSERT_GE(output.size(), std::strlen(c.message));
        EXPECT_EQ(output.substr(output.size() - std::strlen(c.message)), c.message);
        EXPECT_GT(waited, 90000000) << "about 100 ms for the card to answer";
        EXPECT_LT(waited, 150000000);
        std::vector<std::string> lines = trace_lines();
        EXPECT_EQ(lines_for(lines, {0x20, 0x21, 0xA0, 0xA1}), c.pic) << "the line unmasked and put back";
        EXPECT_EQ(pc_get_vector(c.vector).offset, before.offset);
        // Only the named channel is touched on its controller; no other one is ever unmasked.
        const uint16_t mask_port = c.channel < 4 ? 0x0A : 0xD4;
        const uint8_t n = uint8_t(c.channel & 3);
        char masked[16], unmasked[16];
        std::snprintf(masked, sizeof masked, "out %04X %02X", mask_port, n | 4);
        std::snprintf(unmasked, sizeof unmasked, "out %04X %02X", mask_port, n);
        EXPECT_EQ(lines_for(lines, {mask_port, 0x0E, 0xDC}), (std::vector<std::string>{masked, unmasked, masked}));
        for (int channel : {0, 1, 2, 3, 5, 6, 7}) EXPECT_TRUE(pcsim_dma_channel(channel).masked) << "channel " << channel;
        // The card is reset after the check, so it plays nothing more.
        std::vector<std::string> after_check = lines_from(lines, "out 0226 01");
        ASSERT_FALSE(after_check.empty());
        EXPECT_NE(std::find(after_check.begin() + 1, after_check.end(), "out 0226 01"), after_check.end())
            << "a second reset, after the check";
        EXPECT_EQ(pcsim_dos_memory_in_use(), 0u) << "the ring given back";
        pcsim_discard_played();
        pcsim_idle(50000000);
        for (int16_t sample : pcsim_played().samples16) ASSERT_EQ(sample, 0);
        for (uint8_t sample : pcsim_played().bytes8) ASSERT_EQ(sample, 0x80);
        pcsim_clear_trace();
        sb_refill();
        sb_shutdown();
        EXPECT_TRUE(trace_lines().empty()) << "refill and shutdown leave the stopped card alone";
    }
}

TEST(DosBlasterTest, ACardOnALineOfTheSecondControllerPassesTheCheck) {
    struct Case {
        const char* blaster;
        int line;      // the PC's IRQ the card raises
        int vector;
        const char* unmasked;  // the second controller's mask for the check
    } cases[] = {
        {"A220 I10 D1 H5", 10, 0x72, "out 00A1 FB"},
        {"A220 I2 D1 H5", 9, 0x71, "out 00A1 FD"},  // the bus's IRQ 2 reaches the PC as IRQ 9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blaster);
        PcsimConfig config = card(c.blaster, 4, 5);
        config.card_irq = c.line;
        fresh_machine(config);
        const PcVector before = pc_get_vector(c.vector);
        sb_init();
        EXPECT_EQ(sb_ready, 1);
        EXPECT_EQ(pcsim_irq_count(c.line), 1);
        // The check's interrupt ends on both controllers, and both masks are put back.
        EXPECT_EQ(lines_for(trace_lines(), {0x20, 0x21, 0xA0, 0xA1}),
                  (std::vector<std::string>{"in 0021 B8", "in 00A1 FF", c.unmasked, "out 0021 B8", "out 00A0 20",
                                            "out 0020 20", "out 0021 B8", "out 00A1 FF"}));
        EXPECT_EQ(pc_get_vector(c.vector).offset, before.offset);
        sb_shutdown();
    }
}

TEST(DosBlasterTest, TheCascadeChannelIsNeverProgrammed) {
    struct Case {
        const char* blaster;
        int major;
        const char* message;  // "" when the card starts
    } cases[] = {
        {"A220 I5 D1 H4", 4,
         "Sound Blaster at 220h: DMA channel 4 (the H of BLASTER) joins the two DMA controllers and serves no card; "
         "the game runs silent.\n"},
        {"A220 I5 D4", 3,
         "Sound Blaster at 220h: DMA channel 4 (the D of BLASTER) joins the two DMA controllers and serves no card; "
         "the game runs silent.\n"},
        {"A220 I5 D4 H5", 4, ""},  // 16-bit output: D is not used
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blaster);
        fresh_machine(card(c.blaster, c.major, 5));
        sb_init();
        const bool starts = !*c.message;
        EXPECT_EQ(sb_ready, starts ? 1 : 0);
        const std::string& output = pcsim_output();
        EXPECT_EQ(output.substr(output.size() - std::min(output.size(), std::strlen(c.message))), c.message);
        const PcsimDmaChannel cascade = pcsim_dma_channel(4);
        EXPECT_FALSE(cascade.masked);
        EXPECT_EQ(cascade.mode, 0xC0) << "still in cascade mode";
        if (!starts) {
            EXPECT_TRUE(lines_for(trace_lines(), {0xD4, 0xD6, 0x0A, 0x0B}).empty()) << "no DMA register touched";
            EXPECT_EQ(pcsim_dos_memory_in_use(), 0u);
        }
        sb_shutdown();
    }
}

TEST(DosBlasterTest, DmaProgrammingFollowsTheChannelNumber) {
    struct Case {
        const char* blaster;
        int major, dma, hdma;
        std::vector<std::string> lines;
    } cases[] = {
        {"A220 D3", 3, 3, 5,
         {"out 000A 07", "out 000B 5B", "out 0082 03", "out 000C 00", "out 0006 00", "out 0006 00", "out 0007 FE",
          "out 0007 0F", "out 000A 03"}},
        {"A220 D0", 2, 0, 5,
         {"out 000A 04", "out 000B 58", "out 0087 03", "out 000C 00", "out 0000 00", "out 0000 00", "out 0001 FE",
          "out 0001 0F", "out 000A 00"}},
        {"A220 D1 H7", 4, 1, 7,
         {"out 00D4 07", "out 00D6 5B", "out 008A 03", "out 00D8 00", "out 00CC 00", "out 00CC 80", "out 00CE FE",
          "out 00CE 0F", "out 00D4 03"}},
        {"A220 D1 H6", 4, 1, 6,
         {"out 00D4 06", "out 00D6 5A", "out 0089 03", "out 00D8 00", "out 00C8 00", "out 00C8 80", "out 00CA FE",
          "out 00CA 0F", "out 00D4 02"}},
        // Channels on the other controller than the output width suggests.
        {"A220 D5", 3, 5, 5,
         {"out 00D4 05", "out 00D6 59", "out 008B 03", "out 00D8 00", "out 00C4 00", "out 00C4 80", "out 00C6 FE",
          "out 00C6 07", "out 00D4 01"}},
        // H names an 8-bit channel: 8-bit output on it, a byte a sample.
        {"A220 D1 H1", 4, 1, 1,
         {"out 000A 05", "out 000B 59", "out 0083 03", "out 000C 00", "out 0002 00", "out 0002 00", "out 0003 FE",
          "out 0003 0F", "out 000A 01"}},
    };
    for (const Case& c : cases) {
        PcsimConfig config = card(c.blaster, c.major, 0);
        config.card_dma = c.dma;
        config.card_hdma = c.hdma;
        fresh_machine(config);
        sb_init();
        ASSERT_EQ(sb_ready, 1) << c.blaster;
        std::vector<std::string> lines = trace_lines();
        std::vector<std::string> dma(lines.begin() + 10, lines.begin() + 19);
        EXPECT_EQ(dma, c.lines) << c.blaster;
        // The card takes its samples from that channel.
        pcsim_idle(10000000);
        int programmed = sb_bits == 16 ? c.hdma : c.dma;
        PcsimDmaChannel channel = pcsim_dma_channel(programmed);
        EXPECT_FALSE(channel.masked);
        EXPECT_LT(channel.count, channel.base_count) << c.blaster;
        // Shutdown masks that same channel.
        sb_shutdown();
        EXPECT_TRUE(pcsim_dma_channel(programmed).masked) << c.blaster;
    }
}

TEST(DosBlasterTest, EachDmaCyclePlays4095SamplesOfTheRing) {
    // 16-bit output on its 16-bit channel, which counts words; a version 4
    // DSP whose H names an 8-bit channel plays 8-bit samples at 22050 Hz
    // on it, a byte a sample.
    struct Case {
        const char* blaster;
        int hdma;
        int bits;
        uint16_t flip_flop, count_port;
    } cases[] = {{"A220 I5 D1 H5", 5, 16, 0xD8, 0xC6}, {"A220 I5 D1 H1", 1, 8, 0x0C, 0x03}};
    for (const Case& c : cases) {
        PcsimConfig config = card(c.blaster, 4, 5);
        config.card_hdma = c.hdma;
        fresh_machine(config);
        sb_init();
        ASSERT_EQ(sb_ready, 1);
        ASSERT_EQ(sb_bits, c.bits);
        pcsim_discard_played();  // the transfer check's block
        uint8_t* ring = pc_linear(dma_buffer);
        auto sample_at = [&](int i) { return c.bits == 16 ? int(i * 7 - 9000) : (i * 7) & 0xFF; };
        for (int i = 0; i < 4096; ++i) {
            if (c.bits == 16) {
                int16_t value = int16_t(sample_at(i));
                std::memcpy(ring + 2 * i, &value, 2);
            } else {
                ring[i] = uint8_t(sample_at(i));
            }
        }
        pcsim_idle(1000000000LL * 3 * 4095 / 22050 + 1000000);
        const PcsimPlayed& played = pcsim_played();
        EXPECT_EQ(played.rate_num, 22050 * played.rate_den) << c.blaster;
        size_t count_played = c.bits == 16 ? played.samples16.size() : played.bytes8.size();
        auto played_at = [&](size_t k) { return c.bits == 16 ? int(played.samples16[k]) : int(played.bytes8[k]); };
        ASSERT_GE(count_played, 3u * 4095);
        // The first samples played before the ring was written are silence.
        int silence = c.bits == 16 ? 0 : 128;
        size_t first = 0;
        while (first < count_played && played_at(first) == silence && first < 4095) ++first;
        EXPECT_LE(first, 2u);
        for (size_t k = first; k < 3 * 4095; ++k)
            ASSERT_EQ(played_at(k), sample_at(int(k % 4095))) << c.blaster << " sample " << k;
        // The count register runs down to 0 and starts again.
        pc_outb(c.flip_flop, 0);
        int count = pc_inb(c.count_port) | pc_inb(c.count_port) << 8;
        int in_cycle = int(count_played % 4095);
        EXPECT_EQ(count, 4094 - in_cycle) << c.blaster;
        EXPECT_EQ(dma_play_position(), in_cycle) << c.blaster;
    }
}

// Sets the DMA count by hand, so that the play position is known exactly, and checks which samples
// sb_refill rewrites. The position is 4094 less the count: a count of 3594 means 500, so a fill
// position of 100 gives samples 100 to 499.
TEST(DosBlasterTest, RefillMixesWhatWasPlayedAndWrapsAroundTheRing) {
    struct Case {
        int32_t fill, count;       // fill_position before, DMA count register
        int32_t from, to;          // samples written: [from, to) modulo 4096
        int32_t fill_after;
    } cases[] = {
        {100, 4094 - 500, 100, 500, 500},
        {3800, 4094, 3800, 4096, 0},        // play position 0 after the wrap: the end only
        {4000, 4094 - 201, 4000, 4096 + 200, 200},  // odd position rounded down, both pieces
        {4000, 0xFFFF, 4000, 4094, 4094},   // position 4095 taken as 4094
        {600, 4094 - 600, 0, 0, 600},       // nothing played since
    };
    for (const Case& c : cases) {
        fresh_machine(card("A220 I5 D1 H5", 4, 5));
        sb_init();
        ASSERT_EQ(sb_ready, 1);
        // Without the pause the count would go on falling between the writes below and the refill,
        // and the expected range would shift.
        dsp_write(0xD5);  // the card stops moving the count
        pc_outb(0xD8, 0);
        pc_outb(0xC6, uint8_t(c.count));
        pc_outb(0xC6, uint8_t(c.count >> 8));
        uint8_t* ring = pc_linear(dma_buffer);
        // 0x5555 marks samples that were left alone; a refill with no sound playing writes 0, so
        // the two cannot be confused.
        std::memset(ring, 0x55, 8192);
        fill_position = c.fill;
        sb_refill();
        EXPECT_EQ(fill_position, c.fill_after) << c.fill;
        for (int32_t i = 0; i < 4096; ++i) {
            // A range that wraps has its end above 4096, so each sample is also tried one ring
            // length later: with an end of 4296, samples 0 to 199 count as written.
            bool written = (i >= c.from && i < c.to) || (i + 4096 >= c.from && i + 4096 < c.to);
            int16_t sample;
            std::memcpy(&sample, ring + 2 * i, 2);
            ASSERT_EQ(sample, written ? 0 : 0x5555) << "fill " << c.fill << " sample " << i;
        }
    }
}

// A program that starts the card, puts a loud ring in it and crashes (or
// ends through pc_exit without closing the sound), with the sound closed
// first when close_first is set.
bool close_first, exit_instead;

int play_then_crash(int, char**) {
    sb_init();
    std::memset(pc_linear(dma_buffer), 0x40, size_t(dma_buffer_size));
    pcsim_idle(10000000);
    if (close_first) sb_shutdown();
    pcsim_clear_trace();
    if (exit_instead) pc_exit(3);
    throw PcsimFault{"a crash in the game"};
}

TEST(DosBlasterTest, ACrashOrAnExitStopsTheCardBeforeDosGetsTheMachineBack) {
    struct Case {
        int major;
        bool close_first, exit_instead;
        std::vector<std::string> stop;  // what the card is told after the crash
    } cases[] = {
        {4, false, false, {"in 022C 00", "out 022C D3", "out 00D4 05"}},
        {3, false, false, {"in 022C 00", "out 022C D3", "out 000A 05"}},
        {4, false, true, {"in 022C 00", "out 022C D3", "out 00D4 05"}},
        // Stopped already: the card is left alone and its memory is not freed twice.
        {4, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "DSP " << c.major << (c.close_first ? ", closed first" : "")
                                        << (c.exit_instead ? ", pc_exit" : ""));
        fresh_machine(card("A220 I5 D1 H5 T6", c.major, 0));
        close_first = c.close_first;
        exit_instead = c.exit_instead;
        ASSERT_EQ(pcsim_run(play_then_crash, {"C:\\MOLVO.EXE"}), c.exit_instead ? 3 : PCSIM_FAULT);
        EXPECT_EQ(trace_lines(), c.stop);
        EXPECT_EQ(pcsim_dos_memory_in_use(), 0u);
        // The ring is no longer heard once the program has gone.
        pcsim_discard_played();
        pcsim_idle(50000000);
        const PcsimPlayed& played = pcsim_played();
        for (int16_t sample : played.samples16) ASSERT_EQ(sample, 0);
        for (uint8_t sample : played.bytes8) ASSERT_EQ(sample, 0x80);
    }
}

}  // namespace
