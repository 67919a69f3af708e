/*
 * Blends two values by a clamped t, along a power curve or along a straight line.
 */
#include "fur_profile.h"

#include <cmath>

float width_profile(float a, float b, float p, float t) {
    // The negated test also catches NaN, which fails every comparison.
    if (!(t >= 0)) return a;
    if (t > 1) return b;
    return static_cast<float>(b + std::pow(1.0 - t, static_cast<double>(p)) * (a - b));
}

float lerp_clamped(float a, float b, float t) {
    if (!(t >= 0)) return a;
    if (t > 1) return b;
    return a - t * (a - b);
}
