// The formatter behind snprintf and vsnprintf, for the conversions the
// program uses: d i u x X c s p and %, with the flags '-' and '0', a width, a
// precision for s and the length modifiers h, l, ll and z. Free of any C
// library, so that the tests can hold it against the host's printf.
#include "pcreal/runtime.h"

namespace {

// Counts every character but stores only those that fit, so length can serve as the return value
// even when the text is cut.
struct Output {
    char* buffer;
    size_t size;
    size_t length = 0;  // what the whole text would take

    void put(char c) {
        // One place is kept for the closing zero. Adding to length rather than subtracting from
        // size keeps size 0 from wrapping round, so nothing is stored then.
        if (length + 1 < size) buffer[length] = c;
        ++length;
    }
    void repeat(char c, int n) {
        // A text longer than its width gives a negative n, which adds no padding.
        for (; n > 0; --n) put(c);
    }
};

struct Field {
    bool left = false;
    bool zero = false;
    int width = 0;
    // -1 means no precision was given; 0 is a real one and cuts a string to nothing.
    int precision = -1;
    int longs = 0;  // 0 int, 1 long, 2 long long
};

// Spaces go before the sign and zeros after it: -42 in width 6 is "   -42" or "-00042". With left
// set, zero is ignored and spaces follow the text.
void put_padded(Output& out, const Field& field, const char* text, int length, const char* prefix = "") {
    int prefix_length = 0;
    while (prefix[prefix_length]) ++prefix_length;
    int pad = field.width - length - prefix_length;
    if (!field.left && !field.zero) out.repeat(' ', pad);
    for (int i = 0; i < prefix_length; ++i) out.put(prefix[i]);
    if (!field.left && field.zero) out.repeat('0', pad);
    for (int i = 0; i < length; ++i) out.put(text[i]);
    if (field.left) out.repeat(' ', pad);
}

void put_number(Output& out, const Field& field, uint64_t value, bool negative, unsigned base, bool upper) {
    // Enough for 64 bits in the bases used here: the largest value takes 20 decimal digits.
    char digits[24];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come out lowest first and are reversed below. Testing at the end gives the value 0
    // its one digit.
    do {
        digits[n++] = set[value % base];
        value /= base;
    } while (value);
    char text[24];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    put_padded(out, field, text, n, negative ? "-" : "");
}

}  // namespace

int format_text(char* buffer, size_t size, const char* format, va_list arguments) {
    Output out{buffer, size};
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            out.put(*f);
            continue;
        }
        Field field;
        // Zeros count as flags only before the width starts: "%08X" sets zero and width 8, "%10d"
        // just width 10.
        for (++f;; ++f) {
            if (*f == '-') field.left = true;
            else if (*f == '0') field.zero = true;
            else break;
        }
        for (; *f >= '0' && *f <= '9'; ++f) field.width = field.width * 10 + (*f - '0');
        if (*f == '.') {
            field.precision = 0;
            for (++f; *f >= '0' && *f <= '9'; ++f) field.precision = field.precision * 10 + (*f - '0');
        }
        for (;; ++f) {
            if (*f == 'l') ++field.longs;
            else if (*f == 'z') field.longs = sizeof(size_t) == 8 ? 2 : 1;
            else if (*f != 'h') break;
        }
        char c = *f;
        if (c == 'd' || c == 'i') {
            // Each argument must be fetched with the type it was passed as, or the ones after it
            // would be read wrongly.
            int64_t v = field.longs == 2 ? va_arg(arguments, long long)
                        : field.longs == 1 ? va_arg(arguments, long)
                                          : va_arg(arguments, int);
            // Negating as unsigned also works for the lowest 64-bit value, whose positive
            // counterpart does not fit in int64_t.
            put_number(out, field, v < 0 ? 0 - uint64_t(v) : uint64_t(v), v < 0, 10, false);
        } else if (c == 'u' || c == 'x' || c == 'X') {
            uint64_t v = field.longs == 2 ? va_arg(arguments, unsigned long long)
                         : field.longs == 1 ? va_arg(arguments, unsigned long)
                                           : va_arg(arguments, unsigned);
            put_number(out, field, v, false, c == 'u' ? 10 : 16, c == 'X');
        } else if (c == 'p') {
            put_number(out, field, uintptr_t(va_arg(arguments, void*)), false, 16, false);
        } else if (c == 'c') {
            char ch = char(va_arg(arguments, int));
            put_padded(out, field, &ch, 1);
        } else if (c == 's') {
            const char* s = va_arg(arguments, const char*);
            if (!s) s = "(null)";
            int length = 0;
            while (s[length] && (field.precision < 0 || length < field.precision)) ++length;
            // Strings are padded with spaces even when the 0 flag is given.
            field.zero = false;
            put_padded(out, field, s, length);
        } else if (c == '%') {
            out.put('%');
        } else {
            // A pattern that ends inside a conversion stops here, since the loop's next step would
            // pass its closing zero. An unknown conversion is copied out and takes no argument.
            if (!c) break;
            out.put('%');
            out.put(c);
        }
    }
    // With size 4, "abcdef" is stored as "abc" and a zero, and 6 is returned.
    if (size) buffer[out.length < size ? out.length : size - 1] = 0;
    return int(out.length);
}
