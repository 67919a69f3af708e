// Arithmetic on the interface's Vector3 and Color, shared by the shaders and the stand-in renderer.
#pragma once

#include <cmath>

#include "basic_types.h"

inline Vector3 operator+(Vector3 a, Vector3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 operator-(Vector3 a, Vector3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 operator-(Vector3 a) {
    return {-a.x, -a.y, -a.z};
}
inline Vector3 operator*(Vector3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vector3 operator*(float s, Vector3 a) {
    return a * s;
}
inline float dot(Vector3 a, Vector3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector3 cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vector3 a) {
    return std::sqrt(dot(a, a));
}
// A zero vector has no direction and is left as it is.
inline Vector3 normalized_unless_zero(Vector3 a) {
    const float l = length(a);
    return l > 0.0f ? a * (1.0f / l) : a;
}

inline bool rgb_any_at_least(const Color& c, float limit) {
    return c.r >= limit || c.g >= limit || c.b >= limit;
}
