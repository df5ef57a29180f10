// Unsigned 64-bit division with 32-bit operations only.
#include "pcreal/runtime.h"

uint64_t divide_unsigned_64(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
    uint64_t quotient = 0;
    if (dividend >> 32 == 0 && divisor >> 32 == 0) {
        quotient = uint32_t(dividend) / uint32_t(divisor);
        dividend = uint32_t(dividend) % uint32_t(divisor);
    } else {
        // Shift and subtract, from the divisor aligned under the dividend's top bit.
        int shift = 0;
        while (divisor <= dividend && !(divisor >> 63)) {
            divisor <<= 1;
            ++shift;
        }
        for (; shift >= 0; --shift) {
            quotient <<= 1;
            if (dividend >= divisor) {
                dividend -= divisor;
                quotient |= 1;
            }
            divisor >>= 1;
        }
    }
    if (remainder) *remainder = dividend;
    return quotient;
}
