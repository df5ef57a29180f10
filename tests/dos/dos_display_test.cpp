// The VESA display: what changed sent through the window or the linear
// frame buffer, and the wait for the retrace.
#include <gtest/gtest.h>

#include <cstring>

#include "core/host.h"
#include "core/image.h"
#include "dos/dos_host.h"
#include "dos/pc.h"
#include "pcsim/pcsim.h"
#include "tests/dos/dos_machine.h"

namespace {

class DosDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { fresh_machine(test_config()); }
};

void fill_frame() {
    for (int i = 0; i < FRAME_WIDTH * FRAME_HEIGHT; ++i) frame_buffer[i] = uint16_t(i * 7 + (i >> 9));
}

uint16_t screen_pixel(const std::vector<uint8_t>& vram, int32_t pitch, int x, int y) {
    size_t at = size_t(y) * size_t(pitch) + size_t(x) * 2;
    return uint16_t(vram[at] | vram[at + 1] << 8);
}

// The window positions a present moved to.
std::vector<int> window_moves() {
    std::vector<int> positions;
    for (const PcsimTraceEntry& e : pcsim_trace())
        if (e.kind == 'n' && e.port == 0x10 && (e.registers.eax & 0xFFFF) == 0x4F05) positions.push_back(int(e.registers.edx));
    return positions;
}

// Every pixel of the screen equals the frame buffer's inside the
// rectangles and is untouched (0xEEEE) outside them.
void expect_screen(const std::vector<FrameArea>& shown, int32_t pitch) {
    std::vector<uint8_t> vram = pcsim_vram();
    for (int y = 0; y < FRAME_HEIGHT; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x) {
            bool inside = false;
            for (const FrameArea& r : shown)
                inside = inside || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
            ASSERT_EQ(screen_pixel(vram, pitch, x, y), inside ? frame_buffer[y * FRAME_WIDTH + x] : 0xEEEE)
                << x << "," << y;
        }
}

TEST_F(DosDisplayTest, PresentSendsOnlyWhatChangedWithTheFewestWindowMoves) {
    const FrameArea view{33, 32, 576, 324}, pointer{300, 210, 20, 20};  // the pointer inside one 64 KiB
    struct Case {
        uint16_t granularity;
        std::vector<int> whole, view, pointer;  // the window's positions for each present
    } cases[] = {
        {64, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 5, 6}, {4}},
        {16, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36}, {2, 6, 10, 14, 18, 22, 26}, {16}},
        // The window starts 4 KiB below the first byte, 40960 for the view's 41026.
        {4, {0, 16, 32, 48, 64, 80, 96, 112, 128, 144}, {10, 26, 42, 58, 74, 90, 106}, {65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "granularity " << c.granularity);
        PcsimConfig config = test_config();
        config.vesa.granularity_kib = c.granularity;
        fresh_machine(config);
        fill_frame();
        ASSERT_EQ(select_vesa_mode(), VESA_READY);
        // The switch cleared display memory: the first present sends the whole frame.
        pcsim_fill_vram(0xEE);
        pcsim_clear_trace();
        host_present();
        EXPECT_EQ(window_moves(), c.whole);
        expect_screen({{0, 0, 640, 480}}, 1280);
        // Then only what was drawn, the window moved only where the bytes leave it.
        for (const auto& [rect, moves] : {std::pair{view, c.view}, std::pair{pointer, c.pointer}}) {
            pcsim_fill_vram(0xEE);
            pcsim_clear_trace();
            frame_changed(rect.x, rect.y, rect.width, rect.height);
            host_present();
            EXPECT_EQ(window_moves(), moves) << rect.x;
            expect_screen({rect}, 1280);
        }
        // The same again needs no move, and nothing drawn sends nothing.
        pcsim_clear_trace();
        frame_changed(pointer.x, pointer.y, pointer.width, pointer.height);
        host_present();
        host_present();
        EXPECT_TRUE(window_moves().empty());
    }
}

TEST_F(DosDisplayTest, LinearFrameBufferOrLongerLinesTakeTheFrameAsWell) {
    struct Case {
        const char* what;
        uint32_t linear_base;
        uint16_t bytes_per_line;
        const char* mode_switch;
    } cases[] = {
        {"linear frame buffer", 0xE0000000, 1280, "int 10 4F02 4111 0000"},
        {"lines of 2048 bytes", 0, 2048, "int 10 4F02 0111 0000"},
        {"both", 0xE0000000, 2048, "int 10 4F02 4111 0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PcsimConfig config = test_config();
        config.vesa.linear_base = c.linear_base;
        config.vesa.bytes_per_line = c.bytes_per_line;
        fresh_machine(config);
        fill_frame();
        ASSERT_EQ(select_vesa_mode(), VESA_READY);
        EXPECT_EQ(trace_lines().back(), c.mode_switch);
        EXPECT_EQ(pcsim_vesa_linear(), c.linear_base != 0);
        pcsim_fill_vram(0xEE);
        pcsim_clear_trace();
        host_present();
        expect_screen({{0, 0, 640, 480}}, c.bytes_per_line);
        const FrameArea item{293, 388, 60, 60};
        pcsim_fill_vram(0xEE);
        frame_changed(item.x, item.y, item.width, item.height);
        host_present();
        expect_screen({item}, c.bytes_per_line);
        if (c.linear_base) {
            EXPECT_TRUE(window_moves().empty()) << "no window to move";
        }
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
