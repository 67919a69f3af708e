// VolWire's lattice: straight rods of elliptic cross-section on the integer lines of lattice units
// (object space divided by the cell spacings), and the search for the first rod a segment meets.
#pragma once

#include <cstdint>

#include "basic_types.h"
#include "parameter_fields.h"

// One per container instance, shared by its records on all threads.
struct WireLattice {
    int rods_x, rods_y, rods_z;       // rods parallel to each axis
    float cell_x, cell_y, cell_z;     // spacings, at least 0.0001
    float radius_x, radius_y, radius_z; // semi-axes in lattice units, 0.0001 to 1
    int max_hits;                     // content hits along a path: maximum trace depth + 5
};

// The lattice's fields of VolWire's parameter block, in block order.
#define VOL_WIRE_FIELDS(X)                                                                         \
    X(int, rods_x) /* rods parallel to the x axis */                                               \
    X(int, rods_y)                                                                                 \
    X(int, rods_z)                                                                                 \
    X(float, cell_x) /* lattice spacing along x, object units */                                   \
    X(float, cell_y)                                                                               \
    X(float, cell_z)                                                                               \
    X(float, thickness_x) /* rod thickness along x, object units */                                \
    X(float, thickness_y)                                                                          \
    X(float, thickness_z)

struct WireLatticeSettings {
    VOL_WIRE_FIELDS(DECLARE_FIELD)
};

WireLattice make_wire_lattice(const WireLatticeSettings& settings, int max_trace_depth);

// What a segment meets: nothing, a rod's surface, or the segment's end inside a rod (its start on
// the near side, its end on the far side).
enum RodHitKind { ROD_MISSED = 0, ROD_SURFACE = 1, ROD_INSIDE = 2 };

// The 2D segment from (a, b) to (c, d) against the ellipse with centre (e, f) and semi-axes
// (g, h): the kind, and in *t the segment parameter of the crossing on the near or far side.
int intersect_rod(float a, float b, float c, float d, float e, float f, float g, float h, float* t,
                  bool near);

// Axis codes of the rods, in the order they are searched.
enum RodAxis { ROD_ALONG_Z = 0, ROD_ALONG_X = 1, ROD_ALONG_Y = 2 };

struct RodHit {
    int kind = ROD_MISSED;
    float t = 1.1f;         // along the segment
    int axis = ROD_ALONG_Z;
    int64_t first = 0, second = 0; // the rod's line: (x, y) for z rods, (y, z) for x, (z, x) for y
};

// The nearest enabled rod between two points in lattice units; ties keep the earlier rod.
RodHit nearest_rod_hit(Vector3 p0, Vector3 p1, const WireLattice& lattice, bool near);

// The hit point's offset from the rod's axis line, with the rod's own axis component 0, in lattice
// units.
Vector3 rod_offset(const RodHit& hit, Vector3 point);
