// Paths in fixed buffers (260 characters on Windows): a piece that does not
// fit is refused and the buffer stays as it was, never cut short.
#pragma once

#include <cstddef>

constexpr size_t PATH_CAPACITY = 260;  // characters, the terminating zero included
// The same path in UTF-8: at most three bytes a character.
constexpr size_t UTF8_PATH_CAPACITY = 3 * PATH_CAPACITY;

template <typename Char>
size_t path_length(const Char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Appends text to the zero-terminated path in buffer (capacity characters
// in all). true, or false with buffer unchanged when the result would not fit.
template <typename Char>
bool path_append(Char* buffer, size_t capacity, const Char* text) {
    size_t used = path_length(buffer);
    size_t extra = path_length(text);
    if (used + extra + 1 > capacity) return false;
    for (size_t i = 0; i <= extra; ++i) buffer[used + i] = text[i];
    return true;
}

// buffer = first followed by second; false (buffer empty) when it does not fit.
template <typename Char>
bool path_join(Char* buffer, size_t capacity, const Char* first, const Char* second) {
    if (capacity == 0) return false;
    buffer[0] = 0;
    if (path_append(buffer, capacity, first) && path_append(buffer, capacity, second)) return true;
    buffer[0] = 0;
    return false;
}
