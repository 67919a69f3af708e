#include "strand_hits.h"

#include <algorithm>
#include <cmath>

#include "vector_arithmetic.h"

// Solves |m + t d|^2 = radius2. With the start 3 from the centre, radius 1 and d of length 4
// towards it, beta is -12 and disc 16, so the near root is 0.5 and the far root 1. On a miss t and
// normal keep their old values.
bool intersect_end_sphere(Vector3& normal, float& t, Vector3 p0, Vector3 d, Vector3 centre,
                          float radius2, bool near) {
    const Vector3 m = p0 - centre;
    const float length2 = dot(d, d);
    const float beta = dot(m, d);
    const float disc = beta * beta - length2 * (dot(m, m) - radius2);
    // A zero-length d gives disc 0 and leaves here, before the division by length2.
    if (disc < 0.0001f) return false;
    const float root = (near ? -beta - std::sqrt(disc) : -beta + std::sqrt(disc)) / length2;
    if (!(root >= 0 && root <= 1))
        return false; // a root behind the start or past the end is not on the segment
    t = root;
    normal = d * t + m;
    return true;
}

int intersect_tube(Vector3 p0, Vector3 p1, Vector3 a, Vector3 b, unsigned char flag_a,
                   unsigned char flag_b, float radius2, float& t, Vector3& normal, bool near) {
    const Vector3 d = p1 - p0;
    const Vector3 axis = b - a;
    const float length2 = dot(d, d);
    const float axis_length2 = dot(axis, axis);
    if (length2 < 1e-8f || axis_length2 < 1e-8f) return TUBE_MISS;
    const float length = std::sqrt(length2);
    const float axis_length = std::sqrt(axis_length2);
    const Vector3 unit_d = d * (1 / length);
    const Vector3 w = axis * (1 / axis_length);
    const float c = dot(unit_d, w);
    const Vector3 m = p0 - a;

    // The infinite cylinder: qa t^2 - 2 qb t + qc = 0.
    const float qa = (1 - c * c) * length2;
    if (qa < 0.0001f) return TUBE_MISS; // along the axis
    const float m_along = dot(m, w);
    const float qb = dot(m, w * c - unit_d) * length;
    const float qc = dot(m, m) - radius2 - m_along * m_along;
    const float disc = qb * qb - qa * qc;
    if (disc < 0.0001f) return TUBE_MISS;
    // Scaling moves a positive entry slightly before the surface and a positive exit slightly past
    // it: 0.5 becomes 0.4995.
    const float t0 = (qb - std::sqrt(disc)) / qa * 0.999f;
    const float t1 = (qb + std::sqrt(disc)) / qa * 1.001f;

    int kind;
    if (t0 >= 1 || t1 < 0) return TUBE_MISS;
    if (near) {
        t = t0 >= 0 ? t0 : 0;
        kind = t0 >= 0 ? TUBE_SURFACE : TUBE_INSIDE;
    } else {
        t = t1 < 1 ? t1 : 1;
        kind = t1 < 1 ? TUBE_SURFACE : TUBE_INSIDE;
    }

    // s places the hit along the axis, 0 at a and 1 at b; outside that range the cylinder's hit
    // counts only if the end type accepts it.
    const Vector3 from_a = d * t + m;
    const float s = dot(from_a, axis) / axis_length2;
    if (s >= 0 && s <= 1) {
        normal = from_a - w * dot(from_a, w);
        return kind;
    }
    const bool at_b = s > 1;
    const Vector3 end = at_b ? b : a;
    switch (at_b ? flag_b : flag_a) {
    case END_OPEN:
        return TUBE_MISS;
    case END_FLAT: {
        if (c == 0) return TUBE_MISS; // parallel to the cap's plane
        // Distance along the ray to the cap's plane: with axis_length 5, m_along 2 and c 0.5 it is
        // 6.
        const float tau = ((at_b ? axis_length : 0) - m_along) / c;
        const Vector3 crossing = p0 + unit_d * tau - end;
        if (dot(crossing, crossing) > radius2) return TUBE_MISS;
        // The cylinder's parameter stays; the normal leaves the tube along its axis.
        normal = at_b ? axis : -axis;
        return TUBE_SURFACE;
    }
    default:
        return intersect_end_sphere(normal, t, p0, d, end, radius2, near) ? TUBE_SURFACE
                                                                          : TUBE_MISS;
    }
}

namespace {

// A cell with a segment that the ray hits comes before another when it is nearer along the ray
// (the key) or, as near, when it comes first in the grid.
bool comes_before(const TouchedCell& x, const TouchedCell& y) {
    return x.key < y.key || (x.key == y.key && x.index < y.index);
}

} // namespace

// The nearest hit in the first cell, in the order of distance along the ray, that holds a segment
// the ray hits (a later cell's hits are not looked at, however near). Found without sorting the
// cells: every segment of every collected cell is tested once, and marked as hit or missed in this
// thread's `tested` (a segment listed in several cells gives one answer in all of them); only when
// one was hit is the first cell with a hit sought, and its hits tested again for the nearest.
StrandHit nearest_strand_hit(StrandCells& cells, const StrandGrid& grid, Vector3 p0, Vector3 p1,
                             bool near) {
    StrandHit best = {TUBE_MISS, 1.1f, {0, 0, 0}};
    if (grid.count == 0 || !grid.cells || !cells.visited) return best;
    // Cells without segments would only be passed over.
    collect_segment_cells(cells, grid, p0, p1, true);
    const unsigned missed = 2 * cells.collection, hit = missed + 1;
    const TouchedCell* const touched = cells.touched_cells;
    const std::size_t count = cells.touched_count;
    unsigned* const tested = cells.tested;
    bool any_hit = false;
    for (std::size_t c = 0; c < count; ++c) {
        const GridCell& cell = grid.cells[touched[c].index];
        for (int e = 0; e < cell.count; ++e) {
            unsigned& mark = tested[cell.segment_numbers[e]];
            if ((mark | 1) == hit) continue; // hit or missed in this collection
            const Vector3* start = cell.segment_starts[e];
            const unsigned char* flags = cell.segment_flags[e];
            float t;
            Vector3 normal;
            const bool met = intersect_tube(p0, p1, start[0], start[1], flags[0], flags[1],
                                            grid.radius2, t, normal, near) != TUBE_MISS;
            mark = met ? hit : missed;
            any_hit = any_hit || met;
        }
    }
    if (!any_hit) return best;
    const TouchedCell* first = nullptr;
    for (std::size_t c = 0; c < count; ++c) {
        if (first != nullptr && !comes_before(touched[c], *first)) continue;
        const GridCell& cell = grid.cells[touched[c].index];
        for (int e = 0; e < cell.count; ++e)
            if (tested[cell.segment_numbers[e]] == hit) {
                first = &touched[c];
                break;
            }
    }
    const GridCell& cell = grid.cells[first->index];
    for (int e = 0; e < cell.count; ++e) {
        if (tested[cell.segment_numbers[e]] != hit) continue;
        const Vector3* start = cell.segment_starts[e];
        const unsigned char* flags = cell.segment_flags[e];
        float t;
        Vector3 normal;
        const int kind = intersect_tube(p0, p1, start[0], start[1], flags[0], flags[1],
                                        grid.radius2, t, normal, near);
        if (t < best.t) best = {kind, t, normal};
    }
    best.normal = best.kind == TUBE_SURFACE ? normalized_unless_zero(best.normal) : Vector3{};
    return best;
}
