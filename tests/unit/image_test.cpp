// Picture loading into surfaces and buffers, clipping and copying.
#include "core/image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "tests/support/fixtures_archive.h"
#include "tests/support/game_folder_test.h"

namespace {

// A picture where every pixel tells its row and column.
std::vector<uint16_t> pattern(int32_t width, int32_t height) {
    std::vector<uint16_t> pixels(size_t(width) * size_t(height));
    // Values wrap at 65536, so they are unique only in small pictures: row 65, column 536 gives
    // 65536, stored as 0 like the first pixel. Within a row of up to 640 pixels they still differ.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = uint16_t(y * 1000 + x);
    return pixels;
}

// Tests feed image_load either loose files, which picture() writes into IMG, or a GAME1.WAD that
// they write and open themselves.
class ImageTest : public GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        ASSERT_TRUE(make_folders(folder / "IMG"));
    }

    // A failed ASSERT here leaves only this helper; the calling test records the failure but runs
    // on.
    void picture(const char* name, const std::vector<uint8_t>& bmp) {
        ASSERT_TRUE(write_file(folder / (std::string("IMG/") + name + ".BMP"), bmp));
    }
};

TEST_F(ImageTest, FullScreenPictureFillsTheFrameBufferTopRowFirst) {
    std::vector<uint16_t> pixels = pattern(640, 480);
    picture("TITLE", make_bmp16(640, 480, pixels));
    int32_t width = 0, height = 0;
    // Success is reported by returning the destination that was passed in. The pitch counts bytes,
    // while the last two arguments give the room in pixels.
    EXPECT_EQ(image_load("TITLE", frame_buffer, FRAME_PITCH, &width, &height, 640, 480), frame_buffer);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // sizeof covers the whole frame because frame_buffer is an array; with a pointer it would
    // compare only the first few bytes.
    EXPECT_EQ(std::memcmp(frame_buffer, pixels.data(), sizeof frame_buffer), 0);
}

TEST_F(ImageTest, NewBufferHoldsThePictureWithItsOwnPitch) {
    std::vector<uint16_t> pixels = pattern(6, 5);
    picture("CUR_0", make_bmp16(6, 5, pixels, {.gap = 12}));  // colour masks before the pixels
    int32_t width = 0, height = 0;
    // With no destination and a pitch of 0, the loader allocates the buffer itself, rows packed at
    // the picture's width, and the caller must hand it to image_free. Here that is 6 x 5, or 30
    // pixels.
    uint16_t* buffer = image_load("CUR_0", nullptr, 0, &width, &height, 0, 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 5);
    EXPECT_EQ(std::vector<uint16_t>(buffer, buffer + 30), pixels);
    image_free(buffer);
    image_free(nullptr);

    // A new buffer narrower than the picture receives only what fits.
    buffer = image_load("CUR_0", nullptr, 8, nullptr, nullptr, 0, 0);
    ASSERT_NE(buffer, nullptr);
    // A pitch of 8 bytes is 4 pixels, so columns 4 and 5 of each picture row are dropped and the
    // next row starts at buffer index 4, not 6.
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(buffer[y * 4 + x], pixels[size_t(y * 6 + x)]);
    image_free(buffer);
}

TEST_F(ImageTest, PictureIntoAPlaceOfALargerSurface) {
    std::vector<uint16_t> pixels = pattern(4, 3);
    picture("OPT", make_bmp16(4, 3, pixels));
    std::vector<uint16_t> surface(10 * 6, 0xAAAA);
    // Row 2, column 3 of a surface 10 pixels wide. That leaves 7 columns and 4 rows, which is the
    // room passed below; the 4 x 3 picture fits, and the pixels around it must keep 0xAAAA.
    uint16_t* place = surface.data() + 2 * 10 + 3;
    EXPECT_EQ(image_load("OPT", place, 20, nullptr, nullptr, 7, 4), place);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
            bool inside = y >= 2 && y < 5 && x >= 3 && x < 7;
            uint16_t expected = inside ? pixels[size_t((y - 2) * 4 + (x - 3))] : 0xAAAA;
            EXPECT_EQ(surface[size_t(y * 10 + x)], expected) << x << "," << y;
        }
    }
}

TEST_F(ImageTest, PictureLargerThanItsRoomIsClippedToIt) {
    std::vector<uint16_t> pixels = pattern(10, 8);
    picture("BIG", make_bmp16(10, 8, pixels));
    // A 6 x 5 surface with the picture placed at (2, 1): the room is 4 x 4.
    std::vector<uint16_t> surface(6 * 5, 0x5555);
    int32_t width = 0, height = 0;
    uint16_t* place = surface.data() + 6 + 2;
    ASSERT_EQ(image_load("BIG", place, 12, &width, &height, 4, 4), place);
    // The sizes reported are the picture's own, not the clipped ones, so a caller can't take them
    // as the area written.
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 8);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            // The room runs to the surface's right and bottom edges, so only the left and top need
            // checking. What survives is the picture's top left 4 x 4 part.
            bool inside = y >= 1 && x >= 2;
            uint16_t expected = inside ? pixels[size_t((y - 1) * 10 + (x - 2))] : 0x5555;
            EXPECT_EQ(surface[size_t(y * 6 + x)], expected) << x << "," << y;
        }
    }
}

TEST_F(ImageTest, RefusedPicturesWriteNothing) {
    std::vector<uint16_t> pixels = pattern(4, 4);
    std::vector<uint8_t> data_offset_too_small = make_bmp16(4, 4, pixels);
    // Byte 10 is the low byte of the BMP's pixel offset; 40 points back into the 54 bytes of
    // headers.
    data_offset_too_small[10] = 40;
    std::vector<uint8_t> zero_width = make_bmp16(4, 4, pixels);
    // Bytes 18 to 21 hold the width in a BMP header.
    std::memset(&zero_width[18], 0, 4);
    std::vector<uint8_t> header_only = make_bmp16(4, 4, pixels);
    // Cuts the file inside its headers, before the first pixel.
    header_only.resize(40);
    struct Case {
        const char* name;
        std::vector<uint8_t> bmp;
    };
    const Case cases[] = {
        {"BPP24", make_bmp16(4, 4, pixels, {.bits_per_pixel = 24})},
        {"BPP8", make_bmp16(4, 4, pixels, {.bits_per_pixel = 8})},
        {"TOPDOWN", make_bmp16(4, 4, pixels, {.top_down = true})},
        {"SHORT", make_bmp16(4, 4, pixels, {.truncate = 1})},
        {"HEADER", header_only},
        {"OFFSET", data_offset_too_small},
        {"WIDTH0", zero_width},
    };
    for (const Case& c : cases) {
        picture(c.name, c.bmp);
        // The surface and width start with values that the loader would not leave by chance, so a
        // refusal that wrote anything first shows up below.
        std::vector<uint16_t> surface(16, 0x1234);
        int32_t width = -1;
        EXPECT_EQ(image_load(c.name, surface.data(), 8, &width, nullptr, 4, 4), nullptr) << c.name;
        EXPECT_EQ(surface, std::vector<uint16_t>(16, 0x1234)) << c.name;
        EXPECT_EQ(width, -1) << c.name;
        EXPECT_EQ(image_load(c.name, nullptr, 0, nullptr, nullptr, 0, 0), nullptr) << c.name;
    }
    EXPECT_EQ(image_load("ABSENT", nullptr, 0, nullptr, nullptr, 0, 0), nullptr);
}

TEST_F(ImageTest, PicturesFromTheArchive) {
    std::vector<uint16_t> first = pattern(2, 2), second = pattern(8, 3);
    // B exists as type 1 and type 3; image_load must choose by type as well as by name, or it
    // would get three bytes that are no picture.
    ASSERT_TRUE(write_archive(folder / "GAME1.WAD", {{"A", 1, 0, make_bmp16(2, 2, first)},
                                                     {"B", 1, 0, make_bmp16(8, 3, second)},
                                                     {"B", 3, 0, {1, 2, 3}}}));
    ASSERT_EQ(archive_open(1), 1);
    // The second pass loads both again after their buffers were freed, going back from B to A, so
    // a load may not depend on the archive position left by the one before.
    for (int pass = 0; pass < 2; ++pass) {
        uint16_t* a = image_load("A", nullptr, 0, nullptr, nullptr, 0, 0);
        uint16_t* b = image_load("B", nullptr, 0, nullptr, nullptr, 0, 0);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(std::vector<uint16_t>(a, a + 4), first);
        EXPECT_EQ(std::vector<uint16_t>(b, b + 24), second);
        image_free(a);
        image_free(b);
    }
}

TEST(ClipRect, Cases) {
    struct Case {
        BlitRect in;
        int32_t x, y, width, height;
    };
    // A BlitRect holds x, y, width, height, the surface's pitch in bytes, its height in rows and
    // its pixels. The surface's width is not stored but follows from the pitch, two bytes to a
    // pixel.
    auto on_frame = [](int32_t x, int32_t y, int32_t w, int32_t h) {
        return BlitRect{x, y, w, h, FRAME_PITCH, FRAME_HEIGHT, frame_buffer};
    };
    // Cutting at the left or top moves the origin and shrinks the size: x -30 with width 60
    // becomes x 0 with width 30, and y 470 with height 60 keeps 10 rows. The cases near INT32_MAX
    // would overflow if x and width were added in 32 bits. A pitch of 940 means 470 columns, so 70
    // remain from x 400. Null pixels do not matter, as only the geometry counts.
    const Case cases[] = {
        {on_frame(-30, 470, 60, 60), 0, 470, 30, 10},
        {on_frame(10, 20, 30, 40), 10, 20, 30, 40},
        {on_frame(620, 460, 60, 60), 620, 460, 20, 20},
        {on_frame(-10, -20, 700, 600), 0, 0, 640, 480},
        {on_frame(640, 0, 10, 10), 640, 0, 0, 0},
        {on_frame(0, 480, 10, 10), 0, 480, 0, 0},
        {on_frame(-60, 0, 60, 10), -60, 0, 0, 0},
        {on_frame(0, -10, 10, 10), 0, -10, 0, 0},
        {on_frame(5, 5, -3, 10), 5, 5, 0, 0},
        {on_frame(INT32_MAX - 5, 0, 100, 10), INT32_MAX - 5, 0, 0, 0},
        {on_frame(-100, 0, INT32_MAX, 10), 0, 0, 640, 10},
        {BlitRect{0, 0, 100, 100, 940, 140, nullptr}, 0, 0, 100, 100},
        {BlitRect{400, 100, 100, 100, 940, 140, nullptr}, 400, 100, 70, 40},
    };
    for (const Case& c : cases) {
        BlitRect rect = c.in;
        clip_rect(&rect);
        // For an empty result only the zero width and height are promised; the position is left
        // unchecked.
        if (rect.width != 0) {
            EXPECT_EQ(rect.x, c.x) << c.in.x << "," << c.in.y;
            EXPECT_EQ(rect.y, c.y) << c.in.x << "," << c.in.y;
        }
        EXPECT_EQ(rect.width, c.width) << c.in.x << "," << c.in.y;
        EXPECT_EQ(rect.height, c.height) << c.in.x << "," << c.in.y;
    }
}

TEST(Blit, OpaqueAndKeyedCopiesBetweenSurfaces) {
    // Source 6 x 4, destination 8 x 5, different pitches; copy 3 x 2 from
    // (2, 1) of the source to (4, 2) of the destination.
    std::vector<uint16_t> source(6 * 4), destination(8 * 5, 0x0101);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint16_t(0x100 + i);
    source[1 * 6 + 3] = COLOUR_KEY;
    // The 999 x 999 size is deliberately impossible for this surface: the size of the copy comes
    // from the destination rectangle, and the source gives only its starting point.
    BlitRect from{2, 1, 999, 999, 12, 4, source.data()};
    BlitRect to{4, 2, 3, 2, 16, 5, destination.data()};

    for (int keyed : {0, 1}) {
        // Without this reset, the pixels of the opaque pass would remain and the keyed pass could
        // not show the background at (5, 2), where the key pixel from (3, 1) falls.
        std::fill(destination.begin(), destination.end(), 0x0101);
        blit(&to, &from, keyed);
        for (int32_t y = 0; y < 5; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                uint16_t expected = 0x0101;
                if (y >= 2 && y < 4 && x >= 4 && x < 7) {
                    // Maps a destination pixel back to its source: (4, 2) comes from (2, 1).
                    uint16_t value = source[size_t((y - 2 + 1) * 6 + (x - 4 + 2))];
                    if (!(keyed && value == COLOUR_KEY)) expected = value;
                }
                EXPECT_EQ(destination[size_t(y * 8 + x)], expected) << "keyed " << keyed << " at " << x << "," << y;
            }
        }
    }
}

TEST(Blit, OnlyTheExactColourKeyIsLeftOut) {
    std::vector<uint16_t> source(17), destination(17, 0x0000);
    source[0] = COLOUR_KEY;
    // Sixteen colours that each differ from the key in a single bit, so a comparison that ignores
    // any bit would drop one of them.
    for (int bit = 0; bit < 16; ++bit) source[size_t(bit + 1)] = uint16_t(COLOUR_KEY ^ (1u << bit));
    BlitRect from{0, 0, 17, 1, 34, 1, source.data()};
    BlitRect to{0, 0, 17, 1, 34, 1, destination.data()};
    blit(&to, &from, 1);
    EXPECT_EQ(destination[0], 0x0000);
    for (size_t i = 1; i < 17; ++i) EXPECT_EQ(destination[i], source[i]) << "bit " << i - 1;

    std::vector<uint16_t> keys(64, COLOUR_KEY), target(64, 0x1234);
    BlitRect all_keys{0, 0, 8, 8, 16, 8, keys.data()};
    BlitRect onto{0, 0, 8, 8, 16, 8, target.data()};
    blit(&onto, &all_keys, 1);
    EXPECT_EQ(target, std::vector<uint16_t>(64, 0x1234));
}

TEST(Blit, EmptyOrClippedAwayRectanglesCopyNothing) {
    std::vector<uint16_t> source(4, 7), destination(4, 0);
    BlitRect from{0, 0, 2, 2, 4, 2, source.data()};
    BlitRect to{5, 5, 2, 2, 4, 2, destination.data()};
    // Must come before blit: unclipped, the first pixel would be index 5 * 2 + 5 = 15 of a vector
    // with 4. Clipping leaves zero size, which blit has to accept.
    clip_rect(&to);
    blit(&to, &from, 0);
    EXPECT_EQ(destination, std::vector<uint16_t>(4, 0));
}

void expect_areas(const FrameChanges& changes, std::vector<FrameArea> expected, const char* what) {
    // Stops the helper on a wrong count, so the loop below cannot index past expected. Areas are
    // compared in the order they were noted.
    ASSERT_EQ(changes.count, int32_t(expected.size())) << what;
    for (int32_t i = 0; i < changes.count; ++i) {
        const FrameArea& got = changes.rects[i];
        const FrameArea& want = expected[size_t(i)];
        EXPECT_TRUE(got.x == want.x && got.y == want.y && got.width == want.width && got.height == want.height)
            << what << ": " << got.x << "," << got.y << " " << got.width << "x" << got.height;
    }
}

TEST_F(ImageTest, DrawingIntoTheFrameIsNotedForTheHost) {
    // Taking the changes also empties the list, so this discards whatever was noted earlier.
    frame_take_changes();
    std::vector<uint16_t> source(64 * 64, 0x1234), other(64 * 64);
    BlitRect from{0, 0, 64, 64, 128, 64, source.data()};
    BlitRect on_other{0, 0, 8, 8, 128, 64, other.data()};
    blit(&on_other, &from, 0);
    expect_areas(frame_take_changes(), {}, "another surface is not the frame");

    BlitRect button{10, 20, 30, 5, FRAME_PITCH, FRAME_HEIGHT, frame_buffer};
    BlitRect pointer{600, 470, 60, 60, FRAME_PITCH, FRAME_HEIGHT, frame_buffer};
    blit(&button, &from, 0);
    // Clipped before the copy, so the noted area is 40 x 10, from 640 - 600 and 480 - 470, rather
    // than 60 x 60.
    clip_rect(&pointer);
    blit(&pointer, &from, 1);
    expect_areas(frame_take_changes(), {{10, 20, 30, 5}, {600, 470, 40, 10}}, "two copies, one clipped");
    expect_areas(frame_take_changes(), {}, "taken once");

    picture("OPT", make_bmp16(4, 3, pattern(4, 3)));
    // The index is row 100, column 50. A room of 2 x 10 cuts the 4 x 3 picture to 2 x 3, and only
    // that part is noted.
    image_load("OPT", &frame_buffer[100 * FRAME_WIDTH + 50], FRAME_PITCH, nullptr, nullptr, 2, 10);
    expect_areas(frame_take_changes(), {{50, 100, 2, 3}}, "the part of a picture that its room holds");
}

TEST_F(ImageTest, RowsOfAReadThatFailsPartWayAreNotedForTheHost) {
    // The archive is cut short after it was opened (the file changed under
    // the game): the picture's bottom 10 rows and part of the 11th are there.
    constexpr int32_t WIDTH = 40, HEIGHT = 30;
    std::vector<uint16_t> pixels = pattern(WIDTH, HEIGHT);
    const std::string archive = folder / "GAME1.WAD";
    ASSERT_TRUE(write_archive(archive, {{"HALL", 1, 0, make_bmp16(WIDTH, HEIGHT, pixels)}}));
    ASSERT_EQ(archive_open(1), 1);
    // BMP rows are stored bottom first, 40 * 2 = 80 bytes each here, so after the 54 header bytes
    // 800 bytes keep ten whole rows and 30 more keep 15 pixels of the next.
    ASSERT_EQ(::truncate(archive.c_str(), 16384 + 54 + 10 * WIDTH * 2 + 30), 0);

    // 0x0F0F is 3855, which pattern cannot produce in a picture 40 wide, so a pixel that was read
    // always differs from the fill and counts as changed.
    std::fill(std::begin(frame_buffer), std::end(frame_buffer), uint16_t(0x0F0F));
    std::vector<uint16_t> before(std::begin(frame_buffer), std::end(frame_buffer));
    frame_take_changes();
    uint16_t* place = &frame_buffer[VIEW_Y * FRAME_WIDTH + VIEW_X];
    int32_t width = -1;
    // Unlike a refused header, a failed read may leave rows in the frame although the result is
    // null and the width is untouched. The host must still hear of them, or its picture would not
    // match the frame.
    EXPECT_EQ(image_load("HALL", place, FRAME_PITCH, &width, nullptr, VIEW_WIDTH, VIEW_HEIGHT), nullptr);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(place[(HEIGHT - 1) * FRAME_WIDTH], pixels[size_t((HEIGHT - 1) * WIDTH)]) << "the bottom row was read";

    const FrameChanges changes = frame_take_changes();
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            // Only changed pixels must lie in a noted area; noting more than was written is
            // allowed.
            if (frame_buffer[y * FRAME_WIDTH + x] == before[size_t(y * FRAME_WIDTH + x)]) continue;
            bool noted = false;
            for (int32_t i = 0; i < changes.count; ++i) {
                const FrameArea& a = changes.rects[i];
                noted = noted || (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height);
            }
            ASSERT_TRUE(noted) << "pixel " << x << "," << y << " changed unnoted";
        }
    }
    // Nothing is allocated for a buffer of its own either.
    EXPECT_EQ(image_load("HALL", nullptr, 0, nullptr, nullptr, 0, 0), nullptr);
}

}  // namespace
