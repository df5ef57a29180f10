// MOLVO.EXE's formatter and 64-bit division against the host's.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "pcreal/runtime.h"

namespace {

// The formatter's text and result for a buffer of size bytes, and the host's.
struct Formatted {
    std::string text;
    int length;
    // EXPECT_EQ compares text and length together through this operator.
    bool operator==(const Formatted&) const = default;
};

Formatted ours(size_t size, const char* format, ...) {
    char buffer[256];
    // The filler makes a missing terminator visible, as the text would run on into the # signs.
    // size must not exceed these 256 bytes.
    std::memset(buffer, '#', sizeof buffer);
    va_list arguments;
    va_start(arguments, format);
    int length = format_text(buffer, size, format, arguments);
    va_end(arguments);
    // With size 0 nothing may be written, not even a terminator, so the buffer is not read as a
    // string.
    return {size ? std::string(buffer) : std::string(), length};
}

Formatted hosts(size_t size, const char* format, ...) {
    char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf returns the length the whole text would have, even when it cuts it; format_text is
    // held to the same result.
    int length = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return {size ? std::string(buffer) : std::string(), length};
}

// The arguments are expanded twice, once per formatter, so they must have no side effects.
#define EXPECT_LIKE_HOST(size, ...) EXPECT_EQ(ours(size, __VA_ARGS__), hosts(size, __VA_ARGS__)) << #__VA_ARGS__

TEST(PcrealFormat, ConversionsOfTheProgramsMessagesAsTheHostWritesThem) {
    EXPECT_LIKE_HOST(256, "SB_PORT = %d\n", 544);
    EXPECT_LIKE_HOST(256, "DSP ver %d.%d\n", 4, 5);
    // INT_MIN has no positive counterpart in an int, so a formatter that simply negates it goes
    // wrong here.
    EXPECT_LIKE_HOST(256, "%d %d %d %i", 0, -1, INT_MIN, INT_MAX);
    EXPECT_LIKE_HOST(256, "%u %x %X", 4000000000u, 0xBEEFu, 0xBEEFu);
    EXPECT_LIKE_HOST(256, "%02Xh at %04X:%08X", 13u, 8u, 0x1234ABu);
    // Zero padding goes after the sign, so -42 becomes -0042, and a width never cuts: abcd stays
    // whole in %3s.
    EXPECT_LIKE_HOST(256, "[%5d] [%-5d] [%05d] [%-3s] [%3s]", 42, 42, -42, "a", "abcd");
    EXPECT_LIKE_HOST(256, "%zu bytes, %ld, %lld, %llu, %llx", size_t(5120), -7L, LLONG_MIN, ULLONG_MAX, 1ULL << 40);
    EXPECT_LIKE_HOST(256, "%.3s|%s|%c|100%%", "abcdef", "", 'x');
    EXPECT_LIKE_HOST(256, "scene %d has no block", 1023);
}

TEST(PcrealFormat, ATextLongerThanTheBufferIsCutAndItsWholeLengthReturned) {
    // The whole text, "hello and 12345", has 15 characters, so every size here cuts it. Size 12
    // keeps "hello and 1", size 1 only the terminator, and each returns 15.
    for (size_t size : {0, 1, 2, 5, 11, 12}) {
        EXPECT_LIKE_HOST(size, "%s and %d", "hello", 12345);
    }
}

TEST(PcrealDivide, QuotientAndRemainderAsTheHostComputesThem) {
    // The values sit on both sides of the 32-bit boundary and of bit 63, where carries between the
    // halves matter.
    const uint64_t values[] = {0,
                               1,
                               2,
                               3,
                               10,
                               0xFFFFFFFFull,
                               0x100000000ull,
                               0x123456789ABCDEFull,
                               1ull << 63,
                               (1ull << 63) + 1,
                               0xFFFFFFFFFFFFFFFEull,
                               0xFFFFFFFFFFFFFFFFull,
                               1193182ull * 1000000ull};
    for (uint64_t n : values) {
        for (uint64_t d : values) {
            // Zero stays as a dividend, but dividing by it is undefined on the host too.
            if (d == 0) continue;
            uint64_t remainder = 0;
            EXPECT_EQ(divide_unsigned_64(n, d, &remainder), n / d) << n << " / " << d;
            EXPECT_EQ(remainder, n % d) << n << " % " << d;
        }
    }
}

}  // namespace
