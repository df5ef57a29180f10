/*
 * Implements the calls the core makes on its host against one global test_host, so a test sets
 * answers and failures there beforehand and reads counters and stored files afterwards. The clock
 * moves by fixed steps as host_poll and host_wait are called, independent of real time. Each
 * host_present also feeds a running check that the frame differs only inside the areas reported as
 * drawn. As all of this is shared global state, test_host_reset has to run before a test relies on
 * it.
 */
#include "tests/support/test_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/image.h"
#include "hostkit/frame_changes.h"

TestHost test_host;

namespace {

// Width 0 marks a as empty, so the first real area replaces it instead of stretching it to the
// corner 0,0. Otherwise {0,0,10,10} and {20,5,4,4} give {0,0,24,10}.
FrameArea bounding(FrameArea a, FrameArea b) {
    if (a.width == 0) return b;
    const int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int32_t right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

bool inside(FrameArea r, FrameArea area) {
    return r.x >= area.x && r.y >= area.y && r.x + r.width <= area.x + area.width &&
           r.y + r.height <= area.y + area.height;
}

// A change outside what the core said it drew would stay unseen on the
// hosts that show only that: the test program stops with the two rectangles.
void check_drawn_area() {
    if (test_host.presents_per_drawn_check <= 0) return;
    // Taken at every present, not just at a comparison: with the default of 8, presents 1 to 7
    // only add to the area and the eighth compares against the sum.
    const FrameChanges drawn = frame_take_changes();
    for (int32_t i = 0; i < drawn.count; ++i)
        test_host.drawn_since_check = bounding(test_host.drawn_since_check, drawn.rects[i]);
    if (test_host.presents % test_host.presents_per_drawn_check != 0) return;
    const FrameArea whole{0, 0, FRAME_WIDTH, FRAME_HEIGHT};
    const FrameArea changed = changed_rect(frame_buffer, test_host.checked_frame.data(), FRAME_WIDTH, whole);
    const FrameArea& area = test_host.drawn_since_check;
    if (changed.width != 0 && !inside(changed, area)) {
        std::fprintf(stderr, "test host: the frame changed in %d,%d %dx%d, outside what the core drew: %d,%d %dx%d\n",
                     changed.x, changed.y, changed.width, changed.height, area.x, area.y, area.width, area.height);
        std::abort();
    }
    std::copy(frame_buffer, frame_buffer + FRAME_WIDTH * FRAME_HEIGHT, test_host.checked_frame.begin());
    test_host.drawn_since_check = FrameArea{0, 0, 0, 0};
}

}  // namespace

void test_host_reset() {
    // The fresh object also drops callbacks and user files, and its zeroed checked_frame matches
    // the frame buffer cleared below.
    test_host = TestHost{};
    input_state = InputState{};
    quit_requested = 0;
    tick_count = 0;
    clear_input();
    std::memset(frame_buffer, 0, sizeof frame_buffer);
    frame_take_changes();  // what an earlier test drew
}

int32_t host_poll() {
    ++test_host.polls;
    test_host.tick += test_host.ticks_per_poll;
    tick_count = test_host.tick;
    // Kept before the callback runs, so an on_poll that moves the clock does not change what this
    // poll returns.
    int32_t tick = test_host.tick;
    if (test_host.on_poll) test_host.on_poll();
    return tick;
}

int32_t host_wait() {
    test_host.tick += test_host.ticks_per_wait;
    tick_count = test_host.tick;
    return test_host.tick;
}

void host_present() {
    ++test_host.presents;
    check_drawn_area();
}
void request_quit() { quit_requested = 1; }
void audio_open() { ++test_host.audio_opens; }
void audio_close() { ++test_host.audio_closes; }
void sound_lock() { ++test_host.lock_depth; }
void sound_unlock() { --test_host.lock_depth; }

int32_t read_user_file(const char* name, void* buffer, int32_t size) {
    auto found = test_host.user_files.find(name);
    // A missing file and a forced failure both give -1, while an existing empty file gives 0.
    if (test_host.user_files_fail || found == test_host.user_files.end()) return -1;
    const auto& bytes = found->second;
    size_t count = std::min<size_t>(bytes.size(), size_t(size));
    if (count > 0) std::memcpy(buffer, bytes.data(), count);  // an empty file has no bytes to copy from
    return int32_t(count);
}

int write_user_file(const char* name, const void* buffer, int32_t size) {
    if (test_host.user_files_fail) return 0;
    auto bytes = static_cast<const uint8_t*>(buffer);
    // A negative outcome leaves the file's earlier content in place, as a failed write would.
    if (test_host.background_outcome == 0 || test_host.background_outcome > 0)
        test_host.user_files[name].assign(bytes, bytes + size);
    if (test_host.background_outcome == 0) return 1;
    test_host.finished_writes[name] = test_host.background_outcome;
    return 2;
}

int user_file_written(const char* name) {
    auto found = test_host.finished_writes.find(name);
    if (found == test_host.finished_writes.end()) return 0;
    int outcome = found->second;
    // Erased once told, so asking again for the same name gives 0.
    test_host.finished_writes.erase(found);
    return outcome;
}

int host_local_time(HostTime* now) {
    *now = test_host.time;
    return test_host.time_known ? 1 : 0;
}

int ask_for_disc(int disc) {
    ++test_host.disc_prompts;
    if (test_host.on_disc_prompt) test_host.on_disc_prompt(disc);
    return test_host.disc_answer;
}

void install_source_path(char* buffer) {
    // strncpy adds no terminator when the path has 255 characters or more, hence the explicit one.
    // The buffer must hold 256 bytes.
    std::strncpy(buffer, test_host.install_source.c_str(), 255);
    buffer[255] = 0;
}

int32_t user_file_failure(const char*) { return test_host.write_failure; }
