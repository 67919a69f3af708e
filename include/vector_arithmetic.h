// Arithmetic on the interface's Vector3 and Color, shared by the shaders and the stand-in renderer.
#pragma once

#include <algorithm>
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

// Colour arithmetic; the _rgb forms leave alpha as it is.
inline void scale_rgb(Color* c, float f) {
    c->r *= f, c->g *= f, c->b *= f;
}
inline void scale_rgba(Color* c, float f) {
    c->r *= f, c->g *= f, c->b *= f, c->a *= f;
}
inline void add_scaled_rgb(Color* c, const Color& add, float f) {
    c->r += f * add.r, c->g += f * add.g, c->b += f * add.b;
}
inline void add_scaled_rgba(Color* c, const Color& add, float f) {
    c->r += f * add.r, c->g += f * add.g, c->b += f * add.b, c->a += f * add.a;
}
// c.rgb times f times by.rgb, channel by channel.
inline void multiply_rgb(Color* c, const Color& by, float f = 1) {
    c->r *= f * by.r, c->g *= f * by.g, c->b *= f * by.b;
}
// c.rgb plus f times a.rgb times b.rgb: a colour lit by a light's colour.
inline void add_product_rgb(Color* c, const Color& a, const Color& b, float f) {
    c->r += f * a.r * b.r, c->g += f * a.g * b.g, c->b += f * a.b * b.b;
}
inline void clamp_rgb(Color* c, float low, float high) {
    c->r = std::clamp(c->r, low, high);
    c->g = std::clamp(c->g, low, high);
    c->b = std::clamp(c->b, low, high);
}

inline bool rgb_any_at_least(const Color& c, float limit) {
    return c.r >= limit || c.g >= limit || c.b >= limit;
}
