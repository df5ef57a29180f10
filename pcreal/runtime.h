// The parts of the runtime that need no C library and no PC, so that the
// tests can hold them against the host's own (format.cpp, divide.cpp).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// As vsnprintf: writes at most size - 1 characters and a terminating zero,
// and returns the length the whole text would have.
int format_text(char* buffer, size_t size, const char* format, va_list arguments);

// Unsigned 64-bit division for a 32-bit processor: the quotient, and the
// remainder through remainder when it is not null. The divisor is not 0.
uint64_t divide_unsigned_64(uint64_t dividend, uint64_t divisor, uint64_t* remainder);
