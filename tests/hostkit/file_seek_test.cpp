// The seek of the plain files that the fuzz targets and the browser hold.
#include "hostkit/file_seek.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Takes one file_seek call per row and checks both its answer and the position it leaves. The
// offset counts from the start, the current position or the end for whence 0, 1 and 2, and the
// target has to lie between 0 and INT32_MAX, though it may lie past the file's size. From the end
// of 100 bytes, -30 gives 70, while -101 gives -1 and is refused.
TEST(FileSeek, MovesFromEachOriginAndRefusesWhatNoFileHas) {
    const struct {
        int32_t position;
        int64_t size;
        int32_t offset;
        int whence;
        bool moves;
        int32_t expected;  // the position after it: the old one where refused
        const char* what;
    } cases[] = {
        {40, 100, 10, 0, true, 10, "from the start"},
        {40, 100, -15, 1, true, 25, "back from here"},
        {40, 100, -30, 2, true, 70, "back from the end"},
        {40, 100, 50, 2, true, 150, "past the end: a read there gives nothing"},
        {INT32_MAX - 5, 100, 5, 1, true, INT32_MAX, "to the last 32-bit position"},
        {40, 100, -1, 0, false, 40, "before the start"},
        {40, 100, -41, 1, false, 40, "back before the start"},
        {40, 100, -101, 2, false, 40, "back from the end before the start"},
        {INT32_MAX - 5, 100, 6, 1, false, INT32_MAX - 5, "beyond the 32-bit positions"},
        {40, -1, 0, 2, false, 40, "from an end that is not known"},
        {40, 100, 0, 3, false, 40, "from an unknown origin"},
        {40, 100, 0, -1, false, 40, "from an unknown origin"},
    };
    for (const auto& c : cases) {
        // A copy, because file_seek writes through the pointer and the row's own value is const.
        int32_t position = c.position;
        EXPECT_EQ(file_seek(&position, c.size, c.offset, c.whence), c.moves) << c.what;
        EXPECT_EQ(position, c.expected) << c.what;
    }
}

}  // namespace
