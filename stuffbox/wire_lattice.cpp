// VolWire's lattice record and rod tests.
#include "wire_lattice.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns rod spacings and thicknesses into a lattice of elliptic rods on integer lines, then finds
// the first rod a segment meets. make_wire_lattice comes first, since its clamped cells and radii
// are later divided by. nearest_rod_hit passes each enabled direction to search_rods, which tries
// the lines around the segment's projection with intersect_rod and keeps the smallest t. The
// winning line's two integers travel in RodHit, and rod_offset reads them back by axis.
constexpr float smallest_cell = 0.0001f;
constexpr float smallest_radius = 0.0001f, largest_radius = 1.0f;
constexpr int extra_content_hits = 5;
constexpr double shortest_projection = 0.0001, least_discriminant = 0.0001;
// The crossings are pulled apart a little so that a ray leaving a rod's surface does not meet the
// same surface again.
constexpr double near_shrink = 0.999, far_stretch = 1.001;

float lattice_radius(float thickness, float cell) {
    return std::clamp(thickness * 0.5f / cell, smallest_radius, largest_radius);
}

// Every line of one rod direction whose cell the segment's projection may touch.
struct LineRange {
    int64_t low, high;
};
LineRange line_range(float a, float b) {
    const double fa = std::floor(a), fb = std::floor(b);
    // Both lines bounding each end's cell are included, in either travel direction: 0.3 to 2.6
    // gives 0 to 3, and -0.5 alone gives -1 to 0.
    return {static_cast<int64_t>(std::min(fa, fb)), static_cast<int64_t>(std::max(fa + 1, fb + 1))};
}

// Rods of one direction: (u, v) are the two cross coordinates of the segment's ends.
void search_rods(RodHit* best, int axis, float u0, float v0, float u1, float v1, float radius_u,
                 float radius_v, bool near) {
    const LineRange us = line_range(u0, u1), vs = line_range(v0, v1);
    for (int64_t j = us.low; j <= us.high; ++j) {
        for (int64_t k = vs.low; k <= vs.high; ++k) {
            float t = 0;
            const int kind = intersect_rod(u0, v0, u1, v1, static_cast<float>(j),
                                           static_cast<float>(k), radius_u, radius_v, &t, near);
            // The strict comparison keeps the earlier rod on a tie. The initial t of 1.1 lies
            // beyond any accepted crossing, so the first hit always replaces it.
            if (kind != ROD_MISSED && t < best->t) *best = {kind, t, axis, j, k};
        }
    }
}

} // namespace

WireLattice make_wire_lattice(const WireLatticeSettings& s, int max_trace_depth) {
    WireLattice lattice{};
    lattice.rods_x = s.rods_x;
    lattice.rods_y = s.rods_y;
    lattice.rods_z = s.rods_z;
    // A value that is not at least the smallest cell (NaN included) becomes it.
    lattice.cell_x = s.cell_x >= smallest_cell ? s.cell_x : smallest_cell;
    lattice.cell_y = s.cell_y >= smallest_cell ? s.cell_y : smallest_cell;
    lattice.cell_z = s.cell_z >= smallest_cell ? s.cell_z : smallest_cell;
    // The radii need the cells already clamped: thickness 0.1 with a cell of 0 divides by 0.0001,
    // giving 500, which is cut to 1.
    lattice.radius_x = lattice_radius(s.thickness_x, lattice.cell_x);
    lattice.radius_y = lattice_radius(s.thickness_y, lattice.cell_y);
    lattice.radius_z = lattice_radius(s.thickness_z, lattice.cell_z);
    lattice.max_hits = max_trace_depth + extra_content_hits;
    return lattice;
}

int intersect_rod(float a, float b, float c, float d, float e, float f, float g, float h, float* t,
                  bool near) {
    // In the ellipse's unit-circle space.
    const double l = (double(c) - a) / g, m = (double(d) - b) / h;
    const double o = l * l + m * m;
    // A segment running almost along the rod has next to no projection, and the divisions by o
    // below would blow up.
    if (o < shortest_projection) return ROD_MISSED;
    const double r = (double(a) - e) / g, s = (double(b) - f) / h;
    const double beta = l * r + m * s;
    const double disc = beta * beta - o * (r * r + s * s - 1);
    if (disc < least_discriminant) return ROD_MISSED;
    const double root = std::sqrt(disc);
    // Roots of the quadratic with its middle term halved. From (-2, 0) to (2, 0) against a unit
    // circle at the origin, o is 16, beta -8 and root 4, so t0 is 0.25 and t1 0.75 before the
    // small adjustment.
    const double t0 = ((-beta - root) / o) * near_shrink;
    const double t1 = ((root - beta) / o) * far_stretch;
    if (near) {
        if (t0 >= 0 && t0 < 1) {
            *t = static_cast<float>(t0);
            return ROD_SURFACE;
        }
        if (t0 < 0 && t1 >= 0) {
            *t = 0;
            return ROD_INSIDE;
        }
        return ROD_MISSED;
    }
    // The same rods are rejected as on the near side: those starting past the segment's end and
    // those wholly behind its start.
    if (t0 >= 0 ? !(t0 < 1) : !(t1 >= 0)) return ROD_MISSED;
    if (t1 >= 1) {
        *t = 1;
        return ROD_INSIDE;
    }
    *t = static_cast<float>(t1);
    return ROD_SURFACE;
}

RodHit nearest_rod_hit(Vector3 p0, Vector3 p1, const WireLattice& lattice, bool near) {
    RodHit best;
    if (lattice.rods_z) {
        // The cross coordinates, their radii and the line numbers stored in the hit share one
        // order per axis; rod_offset depends on it.
        search_rods(&best, ROD_ALONG_Z, p0.x, p0.y, p1.x, p1.y, lattice.radius_x, lattice.radius_y,
                    near);
    }
    if (lattice.rods_x) {
        search_rods(&best, ROD_ALONG_X, p0.y, p0.z, p1.y, p1.z, lattice.radius_y, lattice.radius_z,
                    near);
    }
    if (lattice.rods_y) {
        search_rods(&best, ROD_ALONG_Y, p0.z, p0.x, p1.z, p1.x, lattice.radius_z, lattice.radius_x,
                    near);
    }
    return best;
}

Vector3 rod_offset(const RodHit& hit, Vector3 p) {
    const float first = static_cast<float>(hit.first), second = static_cast<float>(hit.second);
    switch (hit.axis) {
    case ROD_ALONG_X: return {0, p.y - first, p.z - second};
    case ROD_ALONG_Y: return {p.x - second, 0, p.z - first};
    default: return {p.x - first, p.y - second, 0};
    }
}
