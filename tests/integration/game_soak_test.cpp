// One million frames of random input on a small archive, in-process on the
// test host: the game must keep every invariant and must not grow its memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature and GCC defines __SANITIZE_ADDRESS__; either way the same
// macro is set.
#define MOLVO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MOLVO_ASAN 1
#endif
#ifdef MOLVO_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include "core/archive.h"
#include "core/host.h"
#include "core/inventory.h"
#include "core/loop.h"
#include "core/mixer.h"
#include "core/pointer.h"
#include "core/saves.h"
#include "core/screens.h"
#include "core/script.h"
#include "tests/support/fixtures_scene.h"
#include "tests/support/fixtures_video.h"
#include "tests/support/fixtures_wave.h"
#include "tests/support/test_host.h"

namespace {

size_t allocated_bytes() {
#ifdef MOLVO_ASAN
    // AddressSanitizer replaces malloc with its own allocator, so the count has to come from
    // there.
    return __sanitizer_get_current_allocated_bytes();
#else
    // Counts bytes in chunks now in use, not the size of the heap, so freed memory that malloc
    // keeps does not look like growth.
    return mallinfo2().uordblks;
#endif
}

// The second field of the entries added here goes with the kind of data: 0 for scenes, 1 for
// pictures, 2 for videos, 3 for sounds.
std::vector<FixtureEntry> soak_world() {
    auto entries = base_content();
    auto sound = [&](const char* name, int32_t samples) {
        entries.push_back(FixtureEntry{name, 3, 0, make_wave_from_samples(test_signal(samples, 300, 5000))});
    };
    sound("MUS1", 20000);
    sound("MUS2", 15000);
    sound("DING", 3000);
    sound("H1", 2000);
    sound("0S1", 1000);
    sound("0S2", 1500);
    entries.push_back(FixtureEntry{"INTRO", 2, 0, solid_avi(2)});
    entries.push_back(FixtureEntry{"V3", 2, 0, solid_avi(2)});
    entries.push_back(FixtureEntry{"V5", 2, 0, solid_avi(1)});
    entries.push_back(FixtureEntry{"LOOP", 2, 0, solid_avi(3)});
    entries.push_back(FixtureEntry{"ROOM0", 1, 0, solid_bmp(64, 64, 0x0F0F)});
    entries.push_back(FixtureEntry{"ROOM1", 1, 0, solid_bmp(64, 64, 0x0E0E)});
    for (int item = 1; item <= 5; ++item)
        entries.push_back(FixtureEntry{"I" + std::to_string(item), 1, 0, icon_bmp(uint16_t(0x0841 * item))});
    entries.push_back(FixtureEntry{"P1", 1, 0, solid_bmp(256, 256, 0x1234)});

    // Scene 0 has a record that loads scene 1, and scene 1 one that loads scene 0, so play need
    // not run dry.
    SceneBlock zero;
    zero.records = {
        named_record(OP_SHOW_PICTURE, "ROOM0", 0), named_record(OP_PLAY_SOUND, "DING", 1),
        items_record(OP_GIVE_ITEMS, {4, 0x85, 5}, 1), number_record(OP_TOGGLE, 0, 1, 2),
        number_record(OP_WAIT, 1, 1), named_record(OP_PLAY_SOUND, "DING", 0),
        number_record(OP_IF_ITEM_SELECTED, 4, 0, 1), items_record(OP_TAKE_ITEMS, {4}, 1),
        number_record(OP_LOAD_SCENE, 1, 0), items_record(OP_IF_ITEMS_HELD, {5}, 0, 1),
        named_record(OP_PLAY_MUSIC, "MUS2", 0),
    };
    zero.hotspots = {rect_hotspot(40, 40, 200, 200, 1, 0), ellipse_hotspot(220, 40, 400, 200, 6, 1),
                     rect_hotspot(420, 40, 600, 200, 9, 2), rect_hotspot(40, 220, 200, 350, 0, 0)};
    SceneBlock one;
    one.records = {named_record(OP_PLAY_VIDEO, "LOOP", 0), named_record(OP_TO_TITLE, "", 0),
                   number_record(OP_LOAD_SCENE, 0, 0), items_record(OP_GIVE_ITEMS, {1, 2, 3, 4, 5, 6, 7, 8}, 1),
                   items_record(OP_GIVE_ITEMS, {9, 10, 11, 12, 13, 14, 15, 16}, 1),
                   items_record(OP_GIVE_ITEMS, {17, 18}, 0)};
    one.hotspots = {rect_hotspot(40, 40, 200, 200, 1, 2), rect_hotspot(220, 40, 400, 200, 2, 0),
                    ellipse_hotspot(420, 40, 600, 200, 3, 1)};
    entries.push_back(FixtureEntry{"GAME", 0, 0,
                                   build_scene_data({{0, zero}, {1, one}}, {combination(1, 2, 3), combination(3, 4, 5)})});
    return entries;
}

// A xorshift generator with a fixed seed: each run sees the same input, so a failing frame number
// can be reproduced. The state must not be zero, because shifts and XORs would then give zero for
// ever.
struct Random {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 32);
    }
    // Gives 0 to n - 1; n must be positive, as zero would divide by zero.
    int32_t below(int32_t n) { return int32_t(next() % uint32_t(n)); }
};

void random_input(Random& random) {
    // Mostly where something happens: hotspots, the bar, the circle, the buttons, the sliders.
    if (random.below(4) == 0) {
        // Each row is left, top, width, height: the first gives x from 40 to 599 and y from 40 to
        // 349. The last row also reaches negative coordinates.
        static const int32_t targets[][4] = {
            {40, 40, 560, 310}, {173, 388, 360, 60}, {20, 378, 86, 86}, {135, 383, 480, 70},
            {188, 117, 178, 144}, {390, 110, 60, 150}, {244, 113, 152, 152}, {-200, -200, 1040, 880},
        };
        const int32_t* t = targets[random.below(8)];
        pointer_to(t[0] + random.below(t[2]), t[1] + random.below(t[3]));
    }
    // The limits are cumulative, in thousandths: 80 press left, 220 release it, and 595 do
    // nothing. Releases outnumber presses, so a button seldom stays down for long.
    int32_t roll = random.below(1000);
    if (roll < 80) press(INPUT_LEFT);
    else if (roll < 300) release(INPUT_LEFT);
    else if (roll < 315) press(INPUT_RIGHT);
    else if (roll < 400) release(INPUT_RIGHT | INPUT_MIDDLE);
    else if (roll < 402) ask(COMMAND_SAVE);
    else if (roll < 404) ask(COMMAND_LOAD);
    else if (roll < 405) press(INPUT_MIDDLE);
}

// A failed ASSERT only returns from this function, so the caller must look at HasFatalFailure() to
// stop the run.
void check_invariants() {
    ASSERT_GE(screens.state, 0);
    ASSERT_LE(screens.state, 4);
    ASSERT_GE(inventory.item_count, 0);
    ASSERT_LE(inventory.item_count, INVENTORY_SLOTS);
    ASSERT_GE(inventory.first_shown, 0);
    ASSERT_TRUE(inventory.selected_item == 0 || item_index(inventory.selected_item) >= 0);
    ASSERT_GE(scene.record_count, 1);
    ASSERT_LE(scene.record_count, SCENE_RECORDS);
    ASSERT_LE(scene.hotspot_count, SCENE_HOTSPOTS);
    // A running record is none, the script's own video instruction, or one inside the current
    // scene's used records; a pointer left over from a replaced scene's longer list would fail
    // here.
    ScriptRecord* running = script.running_record;
    ASSERT_TRUE(running == nullptr || running == &script.video_instruction ||
                (running >= scene.records && running < scene.records + scene.record_count));
    ASSERT_GE(pointer_kind, 0);
    ASSERT_LT(pointer_kind, POINTER_KINDS);
}

TEST(GameSoak, AMillionFramesOfRandomInput) {
    TempFolder folder;
    ASSERT_TRUE(write_archive(folder / "GAME1.WAD", soak_world()));
    game_test_setup(folder.path());
    test_host.presents_per_drawn_check = 64;  // a million frames: the drawn area checked less often
    ASSERT_EQ(archive_open(1), 1);
    game_start_up();
    Random random;
    int16_t samples[368];
    size_t settled = 0;
    int32_t screens_seen = 0;
    constexpr int FRAMES = 1000000;
    for (int frame = 1; frame <= FRAMES; ++frame) {
        random_input(random);
        // About one frame in fifty is a long one of 1 to 40 ticks; the others take 1 or 2.
        int32_t ticks = random.below(50) == 0 ? 1 + random.below(40) : 1 + random.below(2);
        game_test_frame(ticks);
        mix_sound(samples, 16, 368);
        // One bit per screen state: 0 sets 0x01 and 4 sets 0x10, so all five together make 0x1F.
        screens_seen |= 1 << screens.state;
        if (quit_requested) quit_requested = 0;  // the exit button: play on
        if (frame % 1000 == 0) {
            // Checked every 1000 frames, so the frame reported is the end of the stretch in which
            // the state went wrong, not always the exact frame.
            check_invariants();
            if (HasFatalFailure()) FAIL() << "at frame " << frame;
        }
        // The baseline waits until frame 100000, when first-use allocations have had time to
        // happen. Losing one byte every ten frames after that would add 90000 bytes, more than the
        // 65536 allowed.
        if (frame == FRAMES / 10) settled = allocated_bytes();
    }
    size_t end = allocated_bytes();
    EXPECT_LE(end, settled + 64 * 1024) << "memory grew from " << settled << " to " << end;
    EXPECT_EQ(screens_seen, 0x1F) << "every screen was reached";
    EXPECT_EQ(test_host.lock_depth, 0);
    game_shut_down();
    archive_reset();
}

}  // namespace
