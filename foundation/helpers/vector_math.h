// Vector arithmetic for the material code of both generations, and a colour test it shares.
#pragma once

#include "basic_types.h"
#include "vector_arithmetic.h"

inline bool rgb_any_at_least(const Color& c, float limit) {
    return c.r >= limit || c.g >= limit || c.b >= limit;
}
