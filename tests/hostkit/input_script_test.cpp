// The scripted input grammar shared by the hosts, the events of
// molvo-headless and the browser and what they do to the input state, and
// the command-line helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/host.h"
#include "hostkit/command_line.h"
#include "hostkit/input_script.h"

namespace {

// The grammars of molvo-dos and molvo-headless.
const ScriptGrammar dos_grammar{-100000, 100000, {"esc", "f5", "f9", "f12"}, true};
// Takes the full 32-bit range for move, where molvo-dos stops at 100000 either way, and knows
// neither f12 nor scan. A parsed key is its index in the grammar's list, so f9 is 2 in both and
// f12 is 3 for molvo-dos.
const ScriptGrammar headless_grammar{INT32_MIN, INT32_MAX, {"esc", "f5", "f9"}, false};

// Prints all the fields, also those the event does not use, so that the expected texts check that
// these stay 0.
std::string describe(const ScriptLine& l) {
    // Indexed by the line's kind, so the names must stay in the order of that enumeration; a new
    // kind needs its name at the same place.
    const char* kinds[] = {"move", "down", "up", "key", "quit", "scan", "keydown", "keyup"};
    char text[96];
    std::snprintf(text, sizeof text, "%d %s x=%d y=%d button=%d key=%d scan=%02X", int(l.frame), kinds[l.kind],
                  int(l.x), int(l.y), int(l.button), l.key, l.scan);
    return text;
}

TEST(InputScriptTest, GoodLinesGiveTheirEvents) {
    // Buttons are bits: left 1, right 2, middle 4. An empty list of lines means that the text is
    // accepted and holds no events.
    struct Case {
        const ScriptGrammar* grammar;
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {&dos_grammar, "5 move 10 20\n", {"5 move x=10 y=20 button=0 key=0 scan=00"}},
        {&dos_grammar, "  7\tdown   right  # the menu\n8 up middle\n9 down left",
         {"7 down x=0 y=0 button=2 key=0 scan=00", "8 up x=0 y=0 button=4 key=0 scan=00",
          "9 down x=0 y=0 button=1 key=0 scan=00"}},
        {&dos_grammar, "2147483647 move -100000 100000\n", {"2147483647 move x=-100000 y=100000 button=0 key=0 scan=00"}},
        {&dos_grammar, "1 key esc\n2 key f12\n3 quit\n",
         {"1 key x=0 y=0 button=0 key=0 scan=00", "2 key x=0 y=0 button=0 key=3 scan=00",
          "3 quit x=0 y=0 button=0 key=0 scan=00"}},
        {&dos_grammar, "1 keydown f5\n2 keyup esc\n",
         {"1 keydown x=0 y=0 button=0 key=1 scan=00", "2 keyup x=0 y=0 button=0 key=0 scan=00"}},
        {&dos_grammar, "4 scan 1c\n5 scan FF\n6 scan 0\n",
         {"4 scan x=0 y=0 button=0 key=0 scan=1C", "5 scan x=0 y=0 button=0 key=0 scan=FF",
          "6 scan x=0 y=0 button=0 key=0 scan=00"}},
        // Lines stay in file order; blank, comment-only and CRLF lines are fine.
        {&dos_grammar, "\n# set-up\r\n9 quit\r\n   \n3 move 1 2\r\n",
         {"9 quit x=0 y=0 button=0 key=0 scan=00", "3 move x=1 y=2 button=0 key=0 scan=00"}},
        {&headless_grammar, "1 move -2147483648 2147483647\n2 key f9\n",
         {"1 move x=-2147483648 y=2147483647 button=0 key=0 scan=00", "2 key x=0 y=0 button=0 key=2 scan=00"}},
        {&headless_grammar, "", {}},
    };
    for (const Case& c : cases) {
        std::vector<ScriptLine> lines;
        std::string error;
        // A refused row ends the test here, with the parser's own message, as there would be no
        // lines worth comparing.
        ASSERT_TRUE(parse_script_lines(c.text, *c.grammar, lines, error)) << c.text << ": " << error;
        std::vector<std::string> got;
        for (const ScriptLine& l : lines) got.push_back(describe(l));
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

TEST(InputScriptTest, BadLinesAreNamedWithTheirNumber) {
    struct Case {
        const ScriptGrammar* grammar;
        const char* text;
        const char* error;
    } cases[] = {
        {&dos_grammar, "0 move 1 2", "line 1: frame number '0' is not 1 or more"},
        {&dos_grammar, "2147483648 quit", "line 1: frame number '2147483648' is not 1 or more"},
        {&dos_grammar, "5x quit", "line 1: frame number '5x' is not 1 or more"},
        {&dos_grammar, "-3 quit", "line 1: frame number '-3' is not 1 or more"},
        {&dos_grammar, "5 # nothing", "line 1: no event after the frame number"},
        {&dos_grammar, "5 move 1", "line 1: move needs two whole numbers X Y"},
        {&dos_grammar, "5 move 1 y", "line 1: move needs two whole numbers X Y"},
        {&dos_grammar, "5 move 100001 0", "line 1: move needs two whole numbers X Y"},
        {&headless_grammar, "5 move 0 2147483648", "line 1: move needs two whole numbers X Y"},
        {&dos_grammar, "5 down", "line 1: down needs left, right or middle"},
        {&dos_grammar, "5 up sideways", "line 1: up needs left, right or middle"},
        {&dos_grammar, "5 key f1", "line 1: key needs esc, f5, f9 or f12"},
        {&headless_grammar, "5 key f12", "line 1: key needs esc, f5 or f9"},
        {&headless_grammar, "5 keydown", "line 1: keydown needs esc, f5 or f9"},
        {&headless_grammar, "5 keyup f9 now", "line 1: unexpected 'now'"},
        {&dos_grammar, "5 scan", "line 1: scan needs a byte in hexadecimal"},
        {&dos_grammar, "5 scan 100", "line 1: scan needs a byte in hexadecimal"},
        {&dos_grammar, "5 scan -1", "line 1: scan needs a byte in hexadecimal"},
        {&dos_grammar, "5 scan 1g", "line 1: scan needs a byte in hexadecimal"},
        {&headless_grammar, "5 scan 1C", "line 1: unknown event 'scan'"},
        {&dos_grammar, "5 jump", "line 1: unknown event 'jump'"},
        {&dos_grammar, "5 quit now", "line 1: unexpected 'now'"},
        {&dos_grammar, "5 down left 3", "line 1: unexpected '3'"},
        {&dos_grammar, "1 quit\n\n# comment\n4 jump\n5 jump", "line 4: unknown event 'jump'"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptLine> lines;
        std::string error;
        EXPECT_FALSE(parse_script_lines(c.text, *c.grammar, lines, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

std::string describe(const InputEvent& e) {
    // In the order of InputKind, whose value is the index. The keys appear under what they do: f5
    // is save, f9 is load and t is captions.
    const char* kinds[] = {"move", "down", "up", "esc", "save", "load", "captions", "tab down", "tab up", "quit"};
    char text[64];
    std::snprintf(text, sizeof text, "%d %s %d %d %d", int(e.frame), kinds[int(e.kind)], int(e.x), int(e.y),
                  int(e.button));
    return text;
}

TEST(InputEventsTest, EventsComeInFrameOrderAndInFileOrderWithinAFrame) {
    std::vector<InputEvent> events;
    std::string error;
    // Frame 5 has three events spread over the script, up, down and move. They must keep that
    // order when the frames are sorted, because a press and a release that changed places would
    // leave a different button state.
    ASSERT_TRUE(parse_input_events("5 up left\n3 move 700 -20\n5 down right\n3 key esc\n9 quit\n1 key f5\n"
                                   "2 key f9\n5 move 1 2\n6 key t\n",
                                   events, error))
        << error;
    std::vector<std::string> got;
    for (const InputEvent& e : events) got.push_back(describe(e));
    EXPECT_EQ(got, (std::vector<std::string>{"1 save 0 0 0", "2 load 0 0 0", "3 move 700 -20 0", "3 esc 0 0 0",
                                             "5 up 0 0 1", "5 down 0 0 2", "5 move 1 2 0", "6 captions 0 0 0",
                                             "9 quit 0 0 0"}));

    // Emptied first, so that the check below sees what the second call alone left. Its first line
    // is good, and yet no event of it may come out.
    events.clear();
    EXPECT_FALSE(parse_input_events("1 move 1 2\n2 key f12\n", events, error));
    EXPECT_EQ(error, "line 2: key needs esc, f5, f9, t or tab");
    EXPECT_TRUE(events.empty()) << "a bad script gives no events at all";
}

// Keys go down and come up as on the desktop hosts: Escape acts going down,
// F5, F9 and T coming up, and Tab is held from one to the other; "key"
// does both, so it holds Tab for its one frame.
TEST(InputEventsTest, KeysGoDownAndComeUpAsOnTheDesktopHosts) {
    // A "key tab" at frame 3 comes up at frame 4. At frame 2147483647 there is no next frame in 32
    // bits, so both events fall on that one. A half of a key press that does nothing, such as
    // escape coming up, gives no event.
    struct Case {
        const char* text;
        std::vector<std::string> events;
    } cases[] = {
        {"1 keydown tab\n4 keyup tab\n", {"1 tab down 0 0 0", "4 tab up 0 0 0"}},
        {"3 key tab\n", {"3 tab down 0 0 0", "4 tab up 0 0 0"}},
        {"2147483647 key tab\n", {"2147483647 tab down 0 0 0", "2147483647 tab up 0 0 0"}},
        {"1 keydown esc\n2 keyup esc\n", {"1 esc 0 0 0"}},
        {"1 keydown f5\n2 keyup f5\n3 keydown f9\n4 keyup f9\n5 keydown t\n6 keyup t\n",
         {"2 save 0 0 0", "4 load 0 0 0", "6 captions 0 0 0"}},
    };
    for (const Case& c : cases) {
        std::vector<InputEvent> events;
        std::string error;
        ASSERT_TRUE(parse_input_events(c.text, events, error)) << c.text << ": " << error;
        std::vector<std::string> got;
        for (const InputEvent& e : events) got.push_back(describe(e));
        EXPECT_EQ(got, c.events) << c.text;
    }
}

TEST(InputEventsTest, PointerEventsKeysAndCommandsChangeTheInputState) {
    // Short names keep the table below readable; the values are bits that add up in clicked, held
    // and commands.
    constexpr int32_t L = INPUT_LEFT, M = INPUT_MIDDLE, R = INPUT_RIGHT;
    constexpr int32_t SAVE = COMMAND_SAVE, LOAD = COMMAND_LOAD, CAPTIONS = COMMAND_CAPTIONS;
    // The fields of the input state that the events write.
    struct Expected {
        // Most steps leave commands_held at 0, so it has a default and their rows can omit it.
        int32_t pointer_x, pointer_y, clicked, held, commands, commands_held = 0;
    };
    // The steps run in order on one state, so each row lists what has gathered up to then, and
    // moving a row changes those after it. Button events carry 0, 0 as their place but leave the
    // pointer at 700, -5. Escape adds the right button to clicked and not to held.
    struct Step {
        InputEvent event;
        bool changes_state;
        Expected after;
    } steps[] = {
        {{1, InputKind::MOVE, 700, -5}, true, {700, -5, 0, 0, 0}},  // outside the frame is kept as it is
        {{1, InputKind::DOWN, 0, 0, L}, true, {700, -5, L, L, 0}},
        {{2, InputKind::DOWN, 0, 0, M}, true, {700, -5, L | M, L | M, 0}},
        // A release clears the button from held only: the press is still for the frame to see.
        {{2, InputKind::UP, 0, 0, L}, true, {700, -5, L | M, M, 0}},
        {{3, InputKind::KEY_ESCAPE}, true, {700, -5, L | M | R, M, 0}},
        {{4, InputKind::MOVE, 3, 4}, true, {3, 4, L | M | R, M, 0}},
        // The keys are commands for the game to act on, not clicks.
        {{5, InputKind::KEY_SAVE}, true, {3, 4, L | M | R, M, SAVE}},
        {{5, InputKind::KEY_LOAD}, true, {3, 4, L | M | R, M, SAVE | LOAD}},
        {{5, InputKind::KEY_CAPTIONS}, true, {3, 4, L | M | R, M, SAVE | LOAD | CAPTIONS}},
        {{6, InputKind::QUIT}, false, {3, 4, L | M | R, M, SAVE | LOAD | CAPTIONS}},
        // Tab is held: its bit stays in commands_held from down to up.
        {{7, InputKind::HOTSPOTS_DOWN}, true, {3, 4, L | M | R, M, SAVE | LOAD | CAPTIONS, COMMAND_HOTSPOTS}},
        {{8, InputKind::HOTSPOTS_UP}, true, {3, 4, L | M | R, M, SAVE | LOAD | CAPTIONS, 0}},
    };
    // Starts with all fields zero, which the first row relies on.
    InputState state{};
    for (const Step& step : steps) {
        SCOPED_TRACE(describe(step.event));
        // The result tells whether the event belongs to the input state. Quit returns false and
        // changes nothing, so the caller has to act on it.
        EXPECT_EQ(apply_to_input_state(step.event, state), step.changes_state);
        EXPECT_EQ(state.pointer_x, step.after.pointer_x);
        EXPECT_EQ(state.pointer_y, step.after.pointer_y);
        EXPECT_EQ(state.clicked, step.after.clicked);
        EXPECT_EQ(state.held, step.after.held);
        EXPECT_EQ(state.commands, step.after.commands);
        EXPECT_EQ(state.commands_held, step.after.commands_held);
    }
}

TEST(CommandLineTest, WholeNumbersAndShots) {
    // The range passed below is 0 to 100, both ends included: 100 is good and 101 is not. The
    // number of twenty digits does not fit a long long and must be refused, not wrapped.
    struct Number {
        const char* text;
        bool good;
        long long value;
    } numbers[] = {{"0", true, 0}, {"42", true, 42}, {"100", true, 100}, {"101", false, 0}, {"-1", false, 0},
                   {"", false, 0}, {"7x", false, 0}, {"99999999999999999999", false, 0}};
    for (const Number& n : numbers) {
        // A value outside the range, so that a refused text can be seen to leave the output alone.
        long long out = -5;
        EXPECT_EQ(whole_number(n.text, 0, 100, out), n.good) << n.text;
        EXPECT_EQ(out, n.good ? n.value : -5) << n.text;
    }
    // The text is split at its first colon, so the path may hold more of them: "1:/tmp/x:y.raw" is
    // frame 1 and "/tmp/x:y.raw". Frames run from 1 to INT32_MAX, and the path must not be empty.
    struct ShotCase {
        const char* text;
        bool good;
        int32_t frame;
        const char* path;
    } shots[] = {{"30:a.bmp", true, 30, "a.bmp"}, {"1:/tmp/x:y.raw", true, 1, "/tmp/x:y.raw"},
                 {"2147483647:f", true, INT32_MAX, "f"}, {"0:a.bmp", false, 0, ""}, {"2147483648:f", false, 0, ""},
                 {"5:", false, 0, ""}, {":a.bmp", false, 0, ""}, {"a.bmp", false, 0, ""}, {"3x:a", false, 0, ""}};
    for (const ShotCase& s : shots) {
        // The refused rows expect these same starting values. "5:" has a good frame number, yet
        // frame stays 0: nothing is written unless both parts are good.
        int32_t frame = 0;
        std::string path;
        EXPECT_EQ(parse_shot(s.text, frame, path), s.good) << s.text;
        EXPECT_EQ(frame, s.frame) << s.text;
        EXPECT_EQ(path, s.path) << s.text;
    }
}

TEST(CommandLineTest, OptionValueStepsOntoTheNextArgument) {
    // Arrays and not literals, because argv holds pointers to char that is not const.
    char a0[] = "prog", a1[] = "--frames", a2[] = "10";
    char* argv[] = {a0, a1, a2};
    // Points at the option itself. The call moves it onto the value, so a loop over the arguments
    // goes on behind the value and does not take "10" for an argument of its own.
    int i = 1;
    const char* v = nullptr;
    EXPECT_TRUE(option_value(3, argv, i, v));
    EXPECT_EQ(i, 2);
    EXPECT_STREQ(v, "10");
    EXPECT_FALSE(option_value(3, argv, i, v)) << "nothing after the last argument";
    // A failed call does not move the index, so it still points inside argv.
    EXPECT_EQ(i, 2);
}

}  // namespace
