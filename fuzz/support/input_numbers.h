// Small numbers read from the rest of a fuzz input, after the bytes that
// stand for a file; zeros once it runs out.
#pragma once

#include <cstddef>
#include <cstdint>

struct InputNumbers {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // 0 .. limit - 1 (0 for a limit of 0).
    uint32_t next(uint32_t limit) {
        uint32_t value = 0;
        for (int i = 0; i < 3 && at < size; ++i) value = value << 8 | data[at++];
        return limit ? value % limit : 0;
    }
};
