// Small vector and matrix arithmetic on the interface's own value types.
#pragma once

#include <cmath>

#include "basic_types.h"

namespace stand_in {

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
inline Vector3 normalized(Vector3 a) {
    const float l = length(a);
    return l > 0 ? a * (1.0f / l) : a;
}

// A 4x4 matrix in row-vector convention: (x, y, z, 1) * M, translation in elements 12 to 14.
struct Transform {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    Vector3 point(Vector3 p) const {
        return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
    }
    Vector3 vector(Vector3 v) const {
        return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                v.x * m[2] + v.y * m[6] + v.z * m[10]};
    }
    // Normals map by the inverse transpose: pass the inverse of the point transform.
    Vector3 normal_by_inverse(Vector3 n) const {
        return {n.x * m[0] + n.y * m[1] + n.z * m[2], n.x * m[4] + n.y * m[5] + n.z * m[6],
                n.x * m[8] + n.y * m[9] + n.z * m[10]};
    }
};

// a then b: p * a * b.
Transform operator*(const Transform& a, const Transform& b);
// False (and identity) when singular.
bool invert(const Transform& in, Transform& out);
Transform translation(Vector3 t);
Transform scaling(Vector3 s);
// Rotation by degrees about x, then y, then z.
Transform rotation_degrees(Vector3 angles);
// World to camera: the camera at the origin looking down -z, up along +y.
Transform look_at(Vector3 position, Vector3 target, Vector3 up);

} // namespace stand_in
