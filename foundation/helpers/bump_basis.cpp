// The shading helpers' bump basis: handles any texture layout of a triangle.
#include "bump_basis.h"

namespace {

using bump_basis::Triangle;

// Type 3: along an edge of constant u, else along an edge of constant v, else the solved
// direction in which u stays constant and v grows.
bool layout_basis(const Triangle& tri, Vector3 normal, Vector3* u, Vector3* v) {
    constexpr int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& edge : edges) {
        if (bump_basis::edge_is_flat(tri, edge[0], edge[1], 0)) {
            *v = normalized_unless_zero(bump_basis::edge_towards_larger(tri, edge[0], edge[1], 1));
            *u = cross(normal, *v);
            return true;
        }
    }
    for (const auto& edge : edges) {
        if (bump_basis::edge_is_flat(tri, edge[0], edge[1], 1)) {
            *u = normalized_unless_zero(bump_basis::edge_towards_larger(tri, edge[0], edge[1], 0));
            *v = cross(*u, normal);
            return true;
        }
    }
    const Vector3* T = tri.texture;
    const float a1 = T[1].x - T[0].x, a2 = T[2].x - T[0].x;
    const float b1 = T[1].y - T[0].y, b2 = T[2].y - T[0].y;
    const float area = a1 * b2 - a2 * b1;
    if (area == 0.0f) return false; // a degenerate texture triangle has no directions
    const float dv = (T[0].y + 0.1f) - T[0].y;
    const float c1 = -dv * a2 / area, c2 = dv * a1 / area;
    const Vector3* P = tri.position;
    *v = normalized_unless_zero((P[1] - P[0]) * c1 + (P[2] - P[0]) * c2);
    *u = cross(normal, *v);
    return true;
}

} // namespace

int texture_bump_basis(RenderState* state, int bump_type, int space, Vector3* u_direction,
                       Vector3* v_direction) {
    if (bump_basis::plane_basis(bump_type, u_direction, v_direction)) return 1;
    if (bump_type < BUMP_TRIANGLE || bump_type > BUMP_TRIANGLE_FRACTIONAL) return 0;
    Triangle tri;
    if (!bump_basis::fetch_triangle(state, space, &tri)) return 0;
    if (bump_type == BUMP_TRIANGLE_INVERTED) {
        *v_direction = bump_basis::inverted_v_direction(tri);
        *u_direction = cross(state->normal, *v_direction);
        return 1;
    }
    if (bump_type == BUMP_TRIANGLE_FRACTIONAL) bump_basis::reduce_to_fractions(&tri);
    return layout_basis(tri, state->normal, u_direction, v_direction) ? 1 : 0;
}
