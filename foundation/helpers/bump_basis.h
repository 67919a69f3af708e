// Bump directions of a texture projection: the pieces the base texture step and the shading
// helpers' bump basis have in common, and the helpers' bump basis itself.
#pragma once

#include <cmath>

#include "records.h"
#include "renderer.h"
#include "vector_arithmetic.h"

// Writes the u and v bump directions of bump type 0 to 5 for the state's hit; returns 0 and
// writes nothing when the type has no directions or the hit has no usable triangle.
int texture_bump_basis(RenderState* state, int bump_type, int space, Vector3* u_direction,
                       Vector3* v_direction);

namespace bump_basis {

constexpr float tolerance = 0.0001f;

// The hit triangle's vertex positions and the texture vectors of one space, copied so that no
// reduction touches the renderer's vertex data.
struct Triangle {
    Vector3 position[3];
    Vector3 texture[3];
};

inline bool fetch_triangle(RenderState* state, int space, Triangle* triangle) {
    Vector3* p[3] = {nullptr, nullptr, nullptr};
    Vector3* t[3] = {nullptr, nullptr, nullptr};
    if (!mi_tri_vectors(state, 'p', 0, &p[0], &p[1], &p[2])) return false;
    if (!mi_tri_vectors(state, 't', space, &t[0], &t[1], &t[2])) return false;
    for (int i = 0; i < 3; ++i) {
        if (!p[i] || !t[i]) return false;
        triangle->position[i] = *p[i];
        triangle->texture[i] = *t[i];
    }
    return true;
}

// Bump type 5 works on the fractional parts of the texture vectors.
inline void reduce_to_fractions(Triangle* triangle) {
    for (Vector3& t : triangle->texture) {
        t.x -= std::floor(t.x);
        t.y -= std::floor(t.y);
    }
}

inline bool plane_basis(int bump_type, Vector3* u, Vector3* v) {
    switch (bump_type) {
    case BUMP_PLANE_XY:
        *u = {1, 0, 0}, *v = {0, 1, 0};
        return true;
    case BUMP_PLANE_XZ:
        *u = {1, 0, 0}, *v = {0, 0, 1};
        return true;
    case BUMP_PLANE_YZ:
        *u = {0, 1, 0}, *v = {0, 0, 1};
        return true;
    default:
        return false;
    }
}

// coordinate 0 is a texture vector's u (x), 1 its v (y).
inline float texture_coordinate(const Vector3& t, int coordinate) {
    return coordinate == 0 ? t.x : t.y;
}

inline bool edge_is_flat(const Triangle& tri, int a, int b, int coordinate) {
    return std::fabs(texture_coordinate(tri.texture[a], coordinate) -
                     texture_coordinate(tri.texture[b], coordinate)) < tolerance;
}

// Position difference along edge (a, b), pointing to the vertex with the larger texture
// coordinate; for equal coordinates, to b.
inline Vector3 edge_towards_larger(const Triangle& tri, int a, int b, int coordinate) {
    const bool towards_a = texture_coordinate(tri.texture[a], coordinate) >
                           texture_coordinate(tri.texture[b], coordinate);
    return towards_a ? tri.position[a] - tri.position[b] : tri.position[b] - tri.position[a];
}

// Bump type 4: v direction from the vertex whose height lies between the other two.
inline Vector3 inverted_v_direction(Triangle tri) {
    auto strictly_between = [&](int m, int a, int b) {
        const float y = tri.position[m].y, ya = tri.position[a].y, yb = tri.position[b].y;
        return (ya < y && y < yb) || (yb < y && y < ya);
    };
    int order[3] = {0, 1, 2};
    if (strictly_between(1, 0, 2)) {
        order[0] = 1, order[1] = 2, order[2] = 0;
    } else if (strictly_between(2, 0, 1)) {
        order[0] = 2, order[1] = 0, order[2] = 1;
    }
    const Triangle original = tri;
    for (int i = 0; i < 3; ++i) {
        tri.position[i] = original.position[order[i]];
        tri.texture[i] = original.texture[order[i]];
    }
    const Vector3* P = tri.position;
    const float u0 = tri.texture[0].x, u1 = tri.texture[1].x, u2 = tri.texture[2].x;
    Vector3 v = {0, 0, 0};
    if (std::fabs(u1 - u2) > tolerance) {
        const float d = u0 / (u2 - u1);
        v = (P[0] - P[1]) - (P[2] - P[1]) * d;
    } else if (std::fabs(u0 - u2) > tolerance) {
        const float d = u1 / (u0 - u2);
        v = (P[1] - P[2]) - (P[0] - P[2]) * d;
    }
    v = normalized_unless_zero(v);
    if (v.x < 0) v = -v;
    return v;
}

} // namespace bump_basis
