// A hair segment as a truncated cone, and where a ray segment meets it.
#pragma once

#include "basic_types.h"
#include "fur_records.h"

// One hair segment from its first point (root side) to its second, narrowing toward an apex
// beyond the second point.
struct HairCone {
    Vector3 apex;
    Vector3 toward_root; // unit cone axis, from the apex toward the first point
    Vector3 first, second;
    float half_angle;
    float end_radius; // at the second point
    bool last;        // the hair's last segment: the disc at its end is the tip
    Vector3 axis;     // unit, from the first point to the second
    float hair_length;
    float t0; // fraction of the hair's length at the first point
};

struct ConeHit {
    Vector3 point;
    Vector3 normal; // unit and outward; set for surface hits only
    float distance;
    float alpha;
    float t; // fraction of the hair's length from the root
};

// Whether x lies between the planes through a and b (the planes included): the first facing
// along normal when use_normal is set, else along a - b, the second along b - a.
bool between_planes(Vector3 a, Vector3 b, bool use_normal, Vector3 normal, Vector3 x);

// The opacity of a hit at point on the segment from first along axis; *t the fraction of the
// hair's length from the root there.
float hair_hit_opacity(Vector3 point, Vector3 first, Vector3 axis, float hair_length, float t0,
                       const FurVolParams& copy, float* t);

// Where the ray origin + s direction, between origin and end, meets the cone: FUR_HIT_EMPTY,
// FUR_HIT_JOINT (the disc toward the next segment) or FUR_HIT_SURFACE. In FUR_NORMAL mode a side
// hit where the ray leaves the hair counts as none.
int intersect_hair_cone(Vector3 origin, Vector3 end, Vector3 direction, const HairCone& cone,
                        const FurVolParams& copy, int mode, ConeHit* hit);
