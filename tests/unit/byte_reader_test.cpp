/*
 * Reads numbers in both byte orders, then checks that a two-byte read with one byte left gives 0
 * and makes the next one-byte read fail too.
 */
#include "core/byte_reader.h"

#include <gtest/gtest.h>

#include <array>

TEST(ByteReader, ReadsLittleAndBigEndianAndFailsCleanlyPastTheEnd) {
    const std::array<uint8_t, 7> bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.read_u16le(), 0x0201);
    EXPECT_EQ(reader.read_u32be(), 0x03040506u);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.read_u16le(), 0);  // only one byte left
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.read_u8(), 0);     // stays failed
}
