// The VESA display: the frame in ten banks, and the wait for the retrace.
#include <gtest/gtest.h>

#include <cstring>

#include "core/host.h"
#include "dos/dos_host.h"
#include "dos/pc.h"
#include "pcsim/pcsim.h"
#include "tests/dos/dos_machine.h"

namespace {

class DosDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { fresh_machine(test_config()); }
};

// With a granularity of 4 KiB a 64 KiB bank is 16 steps, so the ten banks are set at 0, 16 and so
// on up to 144.
TEST_F(DosDisplayTest, PresentCopiesTheFrameInTenBanksAndNothingBeyond) {
    // Window A moves in steps of its granularity: bank n is position n * 64 / granularity.
    for (uint16_t granularity : {64, 16, 4}) {
        PcsimConfig config = test_config();
        config.vesa.granularity_kib = granularity;
        fresh_machine(config);
        // The multiple of 7 alone repeats after 65536 pixels, which is two banks; the shifted term
        // adds 128 over that distance, so swapped banks cannot compare equal.
        for (int i = 0; i < FRAME_WIDTH * FRAME_HEIGHT; ++i) frame_buffer[i] = uint16_t(i * 7 + (i >> 9));
        ASSERT_EQ(select_vesa_mode(), VESA_READY);
        // Filled after the mode is set and before the copy, so that each byte written past the
        // frame shows up.
        pcsim_fill_vram(0xEE);
        pcsim_clear_trace();
        host_present();

        std::vector<std::string> expected;
        char text[48];
        const int step = 64 / granularity;
        for (int bank = 0; bank < 10; ++bank) {
            std::snprintf(text, sizeof text, "int 10 4F05 0000 %04X", bank * step);
            expected.push_back(text);
        }
        EXPECT_EQ(trace_lines(), expected) << "granularity " << granularity;

        std::vector<uint8_t> vram = pcsim_vram();
        const uint8_t* frame = reinterpret_cast<const uint8_t*>(frame_buffer);
        EXPECT_EQ(std::memcmp(vram.data(), frame, 614400), 0) << "granularity " << granularity;
        // Bank 9 gets the last 24576 bytes; the rest of display memory is untouched.
        EXPECT_EQ(614400 - 9 * 65536, 24576);
        for (size_t i = 614400; i < vram.size(); ++i) ASSERT_EQ(vram[i], 0xEE) << i;
        EXPECT_EQ(pcsim_vesa_bank(), 9 * step);
    }
}

// A retrace takes up the last PCSIM_RETRACE_NS of each 60 Hz refresh. At 3 ms the refresh ends at
// 16666666 ns and the retrace starts that much earlier; if that start has passed already, the one
// in the next refresh is taken.
int64_t next_retrace_start(int64_t time) {
    int64_t frame = time * 60 / 1000000000 + 1;  // refresh holding time
    int64_t start = (frame * 1000000000) / 60 - PCSIM_RETRACE_NS;
    return start > time ? start : ((frame + 1) * 1000000000) / 60 - PCSIM_RETRACE_NS;
}

TEST_F(DosDisplayTest, WaitForRetraceReturnsAtTheStartOfTheNextRetrace) {
    pcsim_idle(3000000);
    int64_t expected = next_retrace_start(pcsim_now());
    tick_count = 42;
    EXPECT_EQ(wait_for_retrace(), 42);
    EXPECT_GE(pcsim_now(), expected);
    EXPECT_LE(pcsim_now(), expected + 2 * PCSIM_CALL_NS);
}

// Bit 3 of port 3DAh is set during the vertical retrace, so the loop ends just inside one. The
// wait must then last about a whole refresh, where returning at once would give almost no delay.
TEST_F(DosDisplayTest, WaitForRetraceDuringARetraceWaitsForTheFollowingOne) {
    while (!(pc_inb(0x3DA) & 8)) {
    }
    int64_t inside = pcsim_now();
    wait_for_retrace();
    EXPECT_GE(pcsim_now() - inside, 1000000000 / 60 - 2 * PCSIM_CALL_NS);
    EXPECT_LE(pcsim_now() - inside, 1000000000 / 60 + 2 * PCSIM_CALL_NS);
}

}  // namespace
