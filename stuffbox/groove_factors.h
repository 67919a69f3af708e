// Anisotropic's groove model: in cross-section a row of unit cylinders `spacing` apart, cut by a
// flat floor at `height` from their axes. For a view and a light direction it gives the diffuse
// and specular factors of the part that is both seen and lit. Pure functions: safe on every
// render thread at once.
#pragma once

#include "basic_types.h"

// The groove's shape, with spacing and height already clamped.
struct GrooveShape {
    float spacing;
    float height;
    float gain;
};

// Clamps spacing below 0.005 and height above 0.9999 (and below -1, where the cap has no width).
GrooveShape clamped_groove_shape(float spacing, float height, float gain);

struct GrooveProfile {
    float floor_width;    // flat floor between two caps
    float cap_half_width; // half the width of a cylinder above the floor
    float exposed_angle;  // from the top, beyond which a cylinder is hidden
};
GrooveProfile groove_profile(const GrooveShape& shape);

// What one direction sees of a groove; angles from the top of a cylinder, the arc as polar angles
// in the cross-section measured from the cross direction towards the normal.
struct DirectionArc {
    float tilt;       // from the normal within the cross-section, >= 0
    float cos_tilt;   // the sine of the angle to the cross direction
    int side;         // +1 when the direction leans along the cross direction, else -1
    float near_extent, far_extent;
    float floor_seen; // width of the floor visible along the direction
    float lower, upper;
};
// c is the direction's cosine with the cross direction.
DirectionArc direction_arc(float c, const GrooveShape& shape, const GrooveProfile& profile);

// Six times the uniform cubic B-spline: 4 at 0, 0 from |x| = 2 on.
double groove_kernel(double x);

struct KernelIntegrals {
    double cosine; // integral of K(U a) cos a
    double sine;   // integral of K(U a) sin a
};
// Exact integrals over a from `from` to `to` (from <= to), piece by piece of the kernel.
KernelIntegrals groove_kernel_integrals(double width_factor, double from, double to);

// The groove's and the floor's terms before they are weighted by their widths.
struct GrooveTerms {
    bool overlap; // the seen and the lit arc share a part
    float groove_diffuse, floor_diffuse;
    float groove_specular, floor_specular;
    float groove_seen, groove_seen_lit; // widths r0, r1
    float floor_seen, floor_seen_lit;   // widths r2, r3
};
GrooveTerms groove_terms(Vector3 normal, Vector3 view, Vector3 light, Vector3 cross_direction,
                         const GrooveShape& shape, float exponent);

struct GrooveFactors {
    float diffuse, specular;
};
// view points towards the eye, light towards the light (or along the mirror direction).
GrooveFactors groove_factors(Vector3 normal, Vector3 view, Vector3 light, Vector3 cross_direction,
                             const GrooveShape& shape, float exponent);
