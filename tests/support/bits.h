// A float's IEEE-754 bit pattern and back, for comparisons where -0 and the
// exact NaN count.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline float FromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
