// Ray segments against the strands' tubes: one tube with its two ends, and the nearest tube of
// the grid cells along a segment. Everything here is in the container's object space.
#pragma once

#include "strand_grid.h"

enum TubeHitKind {
    TUBE_MISS = 0,
    TUBE_SURFACE = 1, // the segment meets the tube's surface (or an end's)
    TUBE_INSIDE = 2,  // the segment starts (near side) or ends (far side) inside the tube
};

// The tube of radius sqrt(radius2) from a to b, ended by flag_a and flag_b, against the segment
// p0-p1. The near side is where a ray enters a tube, the far side where a ray inside one leaves
// it. On a hit gives t, the fraction along p0-p1, and an outward normal (not of unit length).
int intersect_tube(Vector3 p0, Vector3 p1, Vector3 a, Vector3 b, unsigned char flag_a,
                   unsigned char flag_b, float radius2, float& t, Vector3& normal, bool near);

// The sphere of the given radius squared around centre against the segment p0 + t d, t in
// [0, 1]; a root outside the segment is no hit.
bool intersect_end_sphere(Vector3& normal, float& t, Vector3 p0, Vector3 d, Vector3 centre,
                          float radius2, bool near);

struct StrandHit {
    int kind; // TUBE_MISS when the segment meets no tube
    float t;
    Vector3 normal; // outward, unit length unless zero; for TUBE_INSIDE none
};

// The nearest tube hit of the first cell along p0-p1 that yields one.
StrandHit nearest_strand_hit(StrandCells& cells, const StrandGrid& grid, Vector3 p0, Vector3 p1,
                             bool near);
