// The renderer's transforms, on the interface's own value types.
#pragma once

#include <cmath>

#include "basic_types.h"
#include "vector_arithmetic.h"

namespace stand_in {

// The renderer's name for it.
inline Vector3 normalized(Vector3 a) {
    return normalized_unless_zero(a);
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
