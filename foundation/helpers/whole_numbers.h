// Whole-number conversions of floats that stay defined for every input: a value whose whole part
// does not fit a 64-bit integer (huge, infinite, not a number) counts as 0. Inside that range the
// result is the plain conversion, so ordinary values give the same bits as a cast to int would.
#pragma once

#include <cmath>
#include <cstdint>

// 2^63 as a float: every float of smaller magnitude converts to int64_t exactly.
constexpr float int64_limit = 9223372036854775808.0f;

// The value truncated toward zero as a 64-bit integer.
inline int64_t truncated_to_int64(float value) {
    if (!(std::fabs(value) < int64_limit)) return 0;
    return static_cast<int64_t>(value);
}

// The lattice cell of a floored coordinate: its low 12 bits in two's complement (0 to 4095).
inline int lattice_cell(float floored) {
    return static_cast<int>(truncated_to_int64(floored) & 4095);
}
