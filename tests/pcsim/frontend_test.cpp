// molvo-dos's front end: the events it makes from an input script and the
// key bytes its window hands the keyboard controller.
#include "pcsim/frontend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// molvo-dos: keys are pressed at N and released three refreshes later,
// and all events come in refresh order, in file order within a refresh.
TEST(DosScriptTest, KeysArePressedAndReleasedInRefreshOrder) {
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(parse_script("10 key esc\n2 scan 1C\n11 move 5 6\n13 down left\n2147483646 quit\n", events, error))
        << error;
    std::vector<std::string> got;
    for (const ScriptEvent& e : events) {
        char text[64];
        std::snprintf(text, sizeof text, "%d %d x=%d y=%d button=%d scan=%02X", int(e.frame), int(e.kind), int(e.x),
                      int(e.y), int(e.button), e.scan);
        got.push_back(text);
    }
    std::vector<std::string> expected = {
        "2 3 x=0 y=0 button=0 scan=1C",           // a raw scan code is not released for it
        "10 3 x=0 y=0 button=0 scan=01",          // Escape pressed
        "11 0 x=5 y=6 button=0 scan=00",
        "13 3 x=0 y=0 button=0 scan=81",          // and released before the button in the same refresh
        "13 1 x=0 y=0 button=1 scan=00",
        "2147483646 3 x=0 y=0 button=0 scan=58",  // quit is F12
        "2147483647 3 x=0 y=0 button=0 scan=D8",  // its release held at the last refresh
    };
    EXPECT_EQ(got, expected);

    EXPECT_FALSE(parse_script("1 move 0 0\n2 key f1\n", events, error));
    EXPECT_EQ(error, "line 2: key needs esc, f5, f9 or f12");
}

// The window's key bytes, retrace by retrace: a release waits for the next
// retrace when its key went down in this one.
TEST(MolvoDosKeysTest, ATapIsReleasedOneRetraceAfterItsPress) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* what;
        std::vector<Bytes> pushed;     // by the window, retrace by retrace
        std::vector<Bytes> delivered;  // to the keyboard controller
    } cases[] = {
        {"tap", {{0x1E, 0x9E}, {}}, {{0x1E}, {0x9E}}},
        {"press and release in different retraces", {{0x1E}, {0x9E}}, {{0x1E}, {0x9E}}},
        {"two taps keep their order", {{0x1E, 0x9E, 0x30, 0xB0}, {}, {}}, {{0x1E}, {0x9E, 0x30}, {0xB0}}},
        {"grey key", {{0xE0, 0x48, 0xE0, 0xC8}, {}}, {{0xE0, 0x48}, {0xE0, 0xC8}}},
        {"keypad twin is another key", {{0xE0, 0x48, 0xC8}}, {{0xE0, 0x48, 0xC8}}},
        {"Shift and a letter", {{0x2A, 0x1E, 0x9E, 0xAA}, {}}, {{0x2A, 0x1E}, {0x9E, 0xAA}}},
    };
    for (const Case& c : cases) {
        KeyQueue queue;
        std::vector<Bytes> delivered;
        for (const Bytes& bytes : c.pushed) {
            for (uint8_t b : bytes) key_queue_push(queue, b);
            delivered.push_back(key_queue_take(queue));
        }
        EXPECT_EQ(delivered, c.delivered) << c.what;
        EXPECT_TRUE(queue.pending.empty()) << c.what;
    }
}

}  // namespace
