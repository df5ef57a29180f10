// The timer and keyboard interrupts and the mouse poll.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "core/host.h"
#include "dos/dos_host.h"
#include "dos/pc.h"
#include "pcsim/pcsim.h"
#include "tests/dos/dos_machine.h"

namespace {

class DosInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first because it builds the machine anew; a handler installed before it
        // would not be there for the keys.
        fresh_machine(test_config());
        kbd_install();
    }
    void keys(std::initializer_list<uint8_t> scans) {
        for (uint8_t scan : scans) pcsim_key(scan);
        // Queued codes arrive as simulated time passes. The unit is a nanosecond, so this allows a
        // millisecond for each code and one over.
        pcsim_idle(int64_t(scans.size() + 1) * 1000000);
    }
    // The cast is needed because the line is volatile, which std::string cannot read.
    std::string line() { return std::string(const_cast<const char*>(text_line)); }
    void set_line(const char* text, int cursor) {
        // The whole line is cleared first, so the copied text is followed by zeros as long as it
        // is shorter than TEXT_LINE_SIZE.
        std::memset(const_cast<char*>(text_line), 0, TEXT_LINE_SIZE);
        std::memcpy(const_cast<char*>(text_line), text, std::strlen(text));
        text_cursor = cursor;
    }
};

TEST_F(DosInputTest, ScanCodesGiveKeyCodesWithAndWithoutShift) {
    struct Case {
        // Raw codes as the keyboard sends them: a release is the press code with bit 7 set, so
        // 0x1E goes down and 0x9E comes up.
        std::vector<uint8_t> scans;
        std::string typed;
    } cases[] = {
        {{0x1E, 0x9E, 0x30, 0xB0}, "ab"},
        {{0x2A, 0x02, 0x82, 0xAA}, "!"},
        {{0x36, 0x4C, 0xCC, 0xB6}, "%"},                       // keypad 5 with the right Shift
        {{0x2A, 0x1E, 0x9E, 0x28, 0xA8, 0x2B, 0xAB, 0xAA}, "A\"|"},
        {{0x28, 0xA8, 0x2B, 0xAB, 0x29, 0xA9, 0x4A, 0xCA, 0x37}, "'\\`-*"},
        {{0x2A, 0x36, 0xB6, 0x1E, 0x9E}, "a"},                 // both Shifts down, one up: unshifted
        {{0x2A, 0x4A, 0xCA, 0x4E, 0xCE, 0x0D, 0x8D}, "_++"},
        {{0x39, 0xB9, 0x3A, 0x45, 0x55}, " "},                 // Caps Lock, Num Lock and 0x55 give nothing
    };
    for (const Case& c : cases) {
        // Every case gets a new machine, because some leave a key down. The case with both Shifts
        // never releases the left one, which would otherwise carry over into the next.
        SetUp();
        for (uint8_t scan : c.scans) pcsim_key(scan);
        pcsim_idle(int64_t(c.scans.size() + 1) * 1000000);
        EXPECT_EQ(line(), c.typed);
    }
}

TEST_F(DosInputTest, KeyTableFollowsPressAndReleaseAndIgnoresTheExtendedPrefix) {
    keys({0xE0, 0x48});  // grey Up arrow
    EXPECT_EQ(key_table[KEY_UP], 1);
    keys({0xE0, 0xC8});
    EXPECT_EQ(key_table[KEY_UP], 0);
    // No releases are sent, so all seven entries must still be 1 when they are read together. Code
    // 0x44 is F10, hence KEY_F1 + 9 below.
    keys({0x1C, 0x3B, 0x44, 0x57, 0x47, 0x4F, 0x53});
    for (int code : {int(KEY_ENTER), int(KEY_F1), KEY_F1 + 9, int(KEY_F11), int(KEY_HOME), int(KEY_END),
                     int(KEY_DELETE)})
        EXPECT_EQ(key_table[code], 1) << code;
    // A handler that did not signal the end of its interrupt would leave it in service and hold
    // back the ones after it.
    EXPECT_EQ(pcsim_pic_in_service(), 0) << "every interrupt ended";
}

TEST_F(DosInputTest, TextLineEditing) {
    // The cursor is the index at which the next character goes in, from 0 to the length. In the
    // first case two Lefts take it from 3 to 1, x goes in there and the cursor ends at 2.
    struct Case {
        const char* start;
        int cursor;
        std::vector<uint8_t> scans;
        const char* result;
        int result_cursor;
    } cases[] = {
        {"abc", 3, {0x4B, 0x4B, 0x2D}, "axbc", 2},               // Left, Left, x
        {"abc", 1, {0x47, 0x53}, "bc", 0},                       // Home, Delete
        {"abc", 1, {0x4F, 0x0E}, "ab", 2},                       // End, Backspace
        {"abc", 0, {0x0E}, "abc", 0},                            // Backspace at the start
        {"abc", 3, {0x53}, "abc", 3},                            // Delete at the end
        {"abc", 3, {0x4D}, "abc", 3},                            // Right at the end
        {"abc", 0, {0x4B}, "abc", 0},                            // Left at the start
        {"abcdefghijklmnopqrstuvwxyz01", 5, {0x2D}, "abcdefghijklmnopqrstuvwxyz01", 5},  // full
        {"abcdefghijklmnopqrstuvwxyz0", 27, {0x2D, 0x2D}, "abcdefghijklmnopqrstuvwxyz0x", 28},
    };
    for (const Case& c : cases) {
        SetUp();
        set_line(c.start, c.cursor);
        // Cleared after the setup, so that a 1 at the end can only come from the keys.
        redraw_requested = 0;
        for (uint8_t scan : c.scans) {
            pcsim_key(scan);
            pcsim_key(uint8_t(scan | 0x80));
        }
        // The longest case has three presses, thus six codes, and 20 milliseconds cover them.
        pcsim_idle(20000000);
        EXPECT_EQ(line(), c.result) << c.start;
        EXPECT_EQ(text_cursor, c.result_cursor) << c.start;
        // This holds for keys that change nothing as well, such as Left at the start of the line.
        EXPECT_EQ(redraw_requested, 1) << "every press asks for a redraw";
    }
}

TEST_F(DosInputTest, FullLineStillRecordsTheKey) {
    set_line("abcdefghijklmnopqrstuvwxyz01", 28);
    redraw_requested = 0;
    // The key is not released, so its table entry is still set when checked.
    keys({0x2D});
    EXPECT_EQ(key_table[int('x')], 1);
    EXPECT_EQ(redraw_requested, 1);
    EXPECT_EQ(line().size(), 28u);
}

TEST_F(DosInputTest, EscapeIsARightClickOfTheFrameThatTakesItAndF12Quits) {
    keys({0x01});
    EXPECT_EQ(input_state.clicked, 0) << "the interrupt leaves input_state to the game's own context";
    EXPECT_EQ(key_table[KEY_ESCAPE], 1);
    host_poll();
    EXPECT_EQ(input_state.clicked, INPUT_RIGHT) << "a press during the frame's work counts in the next";
    // The test does here what the game does at the end of a frame. Without it the next check would
    // see the old click and not whether the poll made a second one.
    input_state.clicked = 0;  // the end of the frame
    host_poll();
    EXPECT_EQ(input_state.clicked, 0) << "one press, one click";
    // The key has to come up before it goes down again for this to be a second press.
    keys({0x81, 0x01});  // every press counts again, also one while the loop waits
    host_wait();
    EXPECT_EQ(input_state.clicked, INPUT_RIGHT);
    EXPECT_EQ(quit_requested, 0);
    keys({0x58});
    EXPECT_EQ(quit_requested, 1);
}

TEST_F(DosInputTest, MousePositionIsClampedToTheFrame) {
    struct Case {
        int32_t dx, dy, x, y;
    } cases[] = {{-1000, -1000, 0, 0}, {5000, 200, 639, 200}, {-39, 5000, 600, 479}, {-600, -479, 0, 0}};
    // The moves add up from case to case. After the pointer stops at 639 a move of -39 gives 600,
    // so the distance pushed beyond the edge is not remembered.
    for (const Case& c : cases) {
        pcsim_mouse_move(c.dx, c.dy);
        poll_mouse();
        EXPECT_EQ(input_state.pointer_x, c.x);
        EXPECT_EQ(input_state.pointer_y, c.y);
    }
}

TEST_F(DosInputTest, ButtonsGiveClickedOnlyOnTheFrameTheyGoDown) {
    struct Step {
        int32_t buttons, clicked, held;
    } steps[] = {{1, 1, 1}, {1, 0, 1}, {1, 0, 1}, {3, 2, 3}, {2, 0, 2}, {0, 0, 0}, {4, 4, 4}, {0, 0, 0}};
    for (const Step& s : steps) {
        pcsim_mouse_buttons(s.buttons);
        poll_mouse();
        EXPECT_EQ(input_state.clicked, s.clicked);
        EXPECT_EQ(input_state.held, s.held);
        input_state.clicked = 0;  // the end of the frame
    }
}

// Presses that never show in a poll's button state: down and up again
// between two polls (DOSBox delivers a fast click so), and up and down again
// while held.
TEST_F(DosInputTest, APressBetweenTwoPollsIsAClickHeldForOneFrame) {
    struct Step {
        std::initializer_list<int32_t> buttons_between;
        int32_t clicked, held;
    } steps[] = {{{INPUT_LEFT, 0}, INPUT_LEFT, INPUT_LEFT},
                 {{}, 0, 0},
                 {{INPUT_RIGHT}, INPUT_RIGHT, INPUT_RIGHT},
                 {{0, INPUT_RIGHT}, INPUT_RIGHT, INPUT_RIGHT},
                 {{}, 0, INPUT_RIGHT},
                 {{0}, 0, 0}};
    for (const Step& s : steps) {
        for (int32_t buttons : s.buttons_between) pcsim_mouse_buttons(buttons);
        poll_mouse();
        EXPECT_EQ(input_state.clicked, s.clicked);
        EXPECT_EQ(input_state.held, s.held);
        input_state.clicked = 0;  // the end of the frame
    }
}

// A screen change clears the input while the player may still hold a
// button or have pressed Escape: as on the other hosts, neither reaches the
// screen after it. A press made after the clear counts.
TEST_F(DosInputTest, ClearingTheInputDropsEscapeAndHeldButtonsUntilPressedAnew) {
    pcsim_mouse_buttons(INPUT_LEFT);
    host_poll();
    ASSERT_EQ(input_state.clicked, INPUT_LEFT);
    keys({0x01});  // Escape during the frame's work
    clear_input();  // the screen changes in that frame
    input_state.clicked = 0;
    host_poll();
    EXPECT_EQ(input_state.clicked, 0) << "neither the held button nor the Escape before the clear";
    EXPECT_EQ(input_state.held, 0);
    pcsim_mouse_buttons(0);
    host_poll();
    EXPECT_EQ(input_state.held, 0);
    pcsim_mouse_buttons(INPUT_LEFT);
    keys({0x81, 0x01});
    host_poll();
    EXPECT_EQ(input_state.clicked, INPUT_LEFT | INPUT_RIGHT) << "pressed again after the clear";
    EXPECT_EQ(input_state.held, INPUT_LEFT);
}

TEST_F(DosInputTest, F5AndF9AskToSaveAndLoadAsTheyGoUp) {
    struct Case {
        std::vector<uint8_t> scans;
        int32_t commands;
    } cases[] = {
        {{0x3F}, 0},                       // F5 down: nothing yet
        {{0xBF}, COMMAND_SAVE},            // and up
        {{0x43, 0xC3}, COMMAND_LOAD},      // F9
        {{0x3F, 0xBF, 0x43, 0xC3}, COMMAND_SAVE | COMMAND_LOAD},
        {{0x3E, 0xBE, 0x44, 0xC4}, 0},     // F4 and F10 ask for nothing
    };
    for (const Case& c : cases) {
        for (uint8_t scan : c.scans) pcsim_key(scan);
        pcsim_idle(int64_t(c.scans.size() + 1) * 1000000);
        EXPECT_EQ(input_state.commands, 0) << "the interrupt leaves input_state to the game's own context";
        host_poll();
        EXPECT_EQ(input_state.commands, c.commands) << int(c.scans[0]);
        input_state.commands = 0;  // the end of the frame
        clear_input();
        host_wait();
        EXPECT_EQ(input_state.commands, 0) << "asked once, taken once";
    }
}

TEST_F(DosInputTest, WithoutAMouseDriverThePointerStaysAndNoButtonIsSeen) {
    PcsimConfig config = test_config();
    config.mouse_driver = false;
    // Replaces the machine made by SetUp with one that has no driver; the moves and the button
    // below must then leave no mark.
    fresh_machine(config);
    pcsim_mouse_move(50, 50);
    pcsim_mouse_buttons(1);
    poll_mouse();
    EXPECT_EQ(input_state.pointer_x, 0);
    EXPECT_EQ(input_state.pointer_y, 0);
    EXPECT_EQ(input_state.clicked, 0);
    EXPECT_EQ(input_state.held, 0);
}

// On a real PC the timer and keyboard interrupts write these while the game
// runs; read as ordinary memory the compiler could keep one in a register
// across a whole frame, and the game would never see the tick or the key.
template <typename T>
constexpr bool changes_at_any_moment = std::is_volatile_v<std::remove_all_extents_t<std::remove_reference_t<T>>>;
// These are checked by the compiler, so a declaration that loses its volatile stops the build
// instead of failing now and then at run time.
static_assert(changes_at_any_moment<decltype(tick_count)>);
static_assert(changes_at_any_moment<decltype(key_table)>);
static_assert(changes_at_any_moment<decltype(quit_requested)>);
static_assert(changes_at_any_moment<decltype(text_line)>);
static_assert(changes_at_any_moment<decltype(text_cursor)>);
static_assert(changes_at_any_moment<decltype(redraw_requested)>);
static_assert(changes_at_any_moment<decltype(sb_ready)>);

// Reads the BIOS tick count at 0040:006C, which the BIOS timer handler advances.
uint32_t bios_time_of_day() {
    uint32_t count;
    std::memcpy(&count, pc_linear(0x46C), 4);
    return count;
}

TEST_F(DosInputTest, TimerInterruptCountsTicksAtSixtyAHertz) {
    uint32_t bios_start = bios_time_of_day();
    // The timer chip counts at 1193182 Hz, and 1193182 / 60 gives the divisor 19886. The BIOS
    // expects one call per 65536 counts, so only some of the ticks may be passed on to it.
    timer_install();
    pcsim_idle(2000000000);
    EXPECT_EQ(tick_count, 120);
    EXPECT_EQ(host_poll(), 120);
    EXPECT_EQ(pcsim_pic_in_service(), 0);
    // The BIOS handler still gets its 18.2 interrupts a second: 120 * 19886 / 65536 in 2 s.
    EXPECT_EQ(bios_time_of_day() - bios_start, 36u);
    // After the removal a further simulated second must leave tick_count where it was.
    timer_remove();
    EXPECT_EQ(pcsim_pit_divisor(), 65536u);
    pcsim_idle(1000000000);
    EXPECT_EQ(tick_count, 120) << "the BIOS handler is back";
}

}  // namespace
