// The few C library functions the game and the DOS host use, and operator
// new and delete on a heap in extended memory. No exceptions: a failed
// allocation returns null from the nothrow forms and ends the program with a
// message from the others.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>

#include "dos/pc.h"
#include "pcreal/boot.h"
#include "pcreal/runtime.h"

extern "C" {

// Supplies the memory and string functions, the heap and the arithmetic helpers that compiled code
// calls by name. The forms of operator new and delete end in allocate and release, which share
// free_list and change it with interrupts off. heap_install must come before the first allocation,
// static constructors included, because an empty list makes every request fail. The 64-bit helpers
// meet in __udivmoddi4; the signed ones divide magnitudes and then set the sign.
void* memcpy(void* destination, const void* source, size_t count) {
    void* d = destination;
    const void* s = source;
    size_t words = count >> 2;
    asm volatile("cld; rep movsl" : "+D"(d), "+S"(s), "+c"(words) : : "memory");
    // The first copy leaves both pointers just past the last whole word, so the tail carries on
    // from there: 11 bytes go as 2 words and 3 bytes.
    size_t bytes = count & 3;
    asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(bytes) : : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    // An ascending copy is right when the destination is lower or the blocks are apart, so this
    // relies on memcpy working upwards. A count of 0 also leaves here, before count - 1 could
    // wrap.
    if (d <= s || d >= s + count) return memcpy(destination, source, count);
    // Overlapping with the destination above: copy backwards.
    const uint8_t* s_end = s + count - 1;
    uint8_t* d_end = d + count - 1;
    // The direction flag must be clear again afterwards, as compiled code expects it to be.
    asm volatile("std; rep movsb; cld" : "+D"(d_end), "+S"(s_end), "+c"(count) : : "memory");
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    void* d = destination;
    // Repeats the low byte in all four, 0xAB giving 0xABABABAB, so the same register serves both
    // the word and the byte stores.
    uint32_t pattern = uint8_t(value) * 0x01010101u;
    size_t words = count >> 2;
    asm volatile("cld; rep stosl" : "+D"(d), "+c"(words) : "a"(pattern) : "memory");
    size_t bytes = count & 3;
    asm volatile("rep stosb" : "+D"(d), "+c"(bytes) : "a"(pattern) : "memory");
    return destination;
}

int memcmp(const void* a, const void* b, size_t count) {
    auto* x = static_cast<const uint8_t*>(a);
    auto* y = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < count; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

void* memchr(const void* block, int value, size_t count) {
    auto* p = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < count; ++i)
        if (p[i] == uint8_t(value)) return const_cast<uint8_t*>(p + i);
    return nullptr;
}

size_t strlen(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// The limit is tested before the character, so text[limit] is not read.
size_t strnlen(const char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

int strncmp(const char* a, const char* b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Compared as unsigned bytes, so characters from 0x80 up sort after ASCII.
        auto x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
    return 0;
}

int strcmp(const char* a, const char* b) { return strncmp(a, b, SIZE_MAX); }

char* strchr(const char* text, int c) {
    for (;; ++text) {
        // Tested before the end check, so searching for 0 finds the terminator, as the C standard
        // asks.
        if (*text == char(c)) return const_cast<char*>(text);
        if (!*text) return nullptr;
    }
}

char* strrchr(const char* text, int c) {
    const char* found = nullptr;
    for (;; ++text) {
        if (*text == char(c)) found = text;
        if (!*text) return const_cast<char*>(found);
    }
}

char* strncpy(char* destination, const char* source, size_t count) {
    size_t i = 0;
    for (; i < count && source[i]; ++i) destination[i] = source[i];
    // Fills the rest with zeros. A source of count characters or more leaves no terminator, so
    // callers must provide one.
    for (; i < count; ++i) destination[i] = 0;
    return destination;
}

}  // extern "C"

// ---------------------------------------------------------------------------
// Heap: an address-ordered free list, first fit, neighbours merged on free.

namespace {

// Starts every block, free or in use. The size has to survive while the block is in use, because
// release reads it to find where the block ends.
struct Block {
    size_t size;  // bytes of the whole block, header included
    Block* next;  // next free block (free blocks only)
};

constexpr size_t ALIGNMENT = 16;
constexpr size_t HEADER = ALIGNMENT;  // keeps the payload aligned
// Kept in ascending address order, without which release could not recognise neighbours.
Block* free_list;

size_t round_up(size_t n) { return (n + ALIGNMENT - 1) & ~(ALIGNMENT - 1); }

void* allocate(size_t size) {
    // Keeps the header and the rounding from wrapping around to a tiny size.
    if (size > SIZE_MAX / 2) return nullptr;
    size_t need = round_up(size + HEADER);
    uint32_t flags = save_flags_disable();
    // link is the address of the pointer that leads to the block, so the head of the list and a
    // later block are unlinked the same way.
    for (Block** link = &free_list; *link; link = &(*link)->next) {
        Block* b = *link;
        if (b->size < need) continue;
        // Splits only when the rest can hold a header and 16 bytes. A request for 20 needs 48: a
        // block of 80 leaves 32 and is split, while one of 64 would leave 16 and is handed out
        // whole.
        if (b->size - need >= 2 * HEADER) {
            auto* rest = reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(b) + need);
            rest->size = b->size - need;
            rest->next = b->next;
            *link = rest;
            b->size = need;
        } else {
            *link = b->next;
        }
        restore_flags(flags);
        return reinterpret_cast<uint8_t*>(b) + HEADER;
    }
    restore_flags(flags);
    return nullptr;
}

void release(void* pointer) {
    if (!pointer) return;
    // The pointer must be one that allocate returned, since the header is found just below it.
    auto* b = reinterpret_cast<Block*>(static_cast<uint8_t*>(pointer) - HEADER);
    uint32_t flags = save_flags_disable();
    Block* before = nullptr;
    Block* after = free_list;
    // Finds the free blocks on either side of this one; either may be missing.
    while (after && after < b) {
        before = after;
        after = after->next;
    }
    b->next = after;
    // The upper neighbour is merged first, so that the lower one then takes in the grown size and
    // the right next pointer. Freeing 0x20 bytes at 0x1020 between free blocks of that size at
    // 0x1000 and 0x1040 leaves one of 0x60 at 0x1000.
    if (after && reinterpret_cast<uint8_t*>(b) + b->size == reinterpret_cast<uint8_t*>(after)) {
        b->size += after->size;
        b->next = after->next;
    }
    if (before && reinterpret_cast<uint8_t*>(before) + before->size == reinterpret_cast<uint8_t*>(b)) {
        before->size += b->size;
        before->next = b->next;
    } else if (before) {
        before->next = b;
    } else {
        free_list = b;
    }
    restore_flags(flags);
}

[[noreturn]] void out_of_memory() {
    pc_print("MOLVO: out of memory\n");
    pc_exit(1);
}

void* allocate_or_exit(size_t size) {
    void* p = allocate(size);
    if (!p) out_of_memory();
    return p;
}

}  // namespace

void heap_install(uintptr_t start, uintptr_t end) {
    // The start is rounded up and the size below is rounded down, so block sizes begin and stay
    // multiples of 16.
    start = round_up(start);
    free_list = nullptr;
    // A range too small to be useful leaves the list empty, and allocations then fail in the usual
    // way.
    if (end <= start + 2 * HEADER) return;
    free_list = reinterpret_cast<Block*>(start);
    free_list->size = (end - start) & ~(ALIGNMENT - 1);
    free_list->next = nullptr;
}

namespace std {
const nothrow_t nothrow{};
}

void* operator new(size_t size) { return allocate_or_exit(size); }
void* operator new[](size_t size) { return allocate_or_exit(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
// The size is not needed, as the block's header holds it.
void operator delete(void* pointer, size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { release(pointer); }

// ---------------------------------------------------------------------------
// printf and 64-bit division, which a 32-bit processor leaves to helpers.
// The distribution's libgcc is built with branch-protection markers
// (ENDBR32) that a 386 or 486 does not know, so the program has its own.

extern "C" {

int vsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
    return format_text(buffer, size, format, arguments);
}

int snprintf(char* buffer, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int n = format_text(buffer, size, format, arguments);
    va_end(arguments);
    return n;
}

uint64_t __udivmoddi4(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
    // A zero must not reach divide_unsigned_64: with a dividend over 32 bits, its aligning loop
    // would shift 0 forever.
    if (divisor == 0) {
        // As the processor does for a 32-bit division by zero.
        asm volatile("divl %0" : : "r"(0u), "a"(0u), "d"(0u));
    }
    return divide_unsigned_64(dividend, divisor, remainder);
}

uint64_t __udivdi3(uint64_t dividend, uint64_t divisor) { return __udivmoddi4(dividend, divisor, nullptr); }

uint64_t __umoddi3(uint64_t dividend, uint64_t divisor) {
    uint64_t remainder;
    __udivmoddi4(dividend, divisor, &remainder);
    return remainder;
}

int64_t __divdi3(int64_t dividend, int64_t divisor) {
    // Negating as unsigned also works for the lowest value, whose magnitude of 2^63 does not fit
    // in int64_t.
    uint64_t n = dividend < 0 ? 0 - uint64_t(dividend) : uint64_t(dividend);
    uint64_t d = divisor < 0 ? 0 - uint64_t(divisor) : uint64_t(divisor);
    uint64_t q = __udivmoddi4(n, d, nullptr);
    // Dividing magnitudes rounds towards zero, as C++ requires: -7 / 2 gives 3, then -3.
    return (dividend < 0) != (divisor < 0) ? int64_t(0 - q) : int64_t(q);
}

int64_t __moddi3(int64_t dividend, int64_t divisor) {
    uint64_t n = dividend < 0 ? 0 - uint64_t(dividend) : uint64_t(dividend);
    uint64_t d = divisor < 0 ? 0 - uint64_t(divisor) : uint64_t(divisor);
    uint64_t r;
    __udivmoddi4(n, d, &r);
    // The remainder takes the dividend's sign alone: -7 % 2 is -1 and 7 % -2 is 1, so quotient *
    // divisor + remainder gives the dividend back.
    return dividend < 0 ? int64_t(0 - r) : int64_t(r);
}

}  // extern "C"
