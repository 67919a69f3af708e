// The base depth-of-field lens.
#include <cmath>

#include "depth_of_field.h"
#include "renderer.h"
#include "vector_arithmetic.h"

namespace {

constexpr double two_pi = 6.283185307179586;
// Both the number of samples requested and the divisor of the average, so the two change together.
constexpr int aperture_sample_count = 4;

void add_rgba(Color* sum, const Color& c) {
    sum->r += c.r;
    sum->g += c.g;
    sum->b += c.b;
    sum->a += c.a;
}

} // namespace

void dof_aperture_samples(Color* result, RenderState* state, const DofParams* params) {
    Vector3 o, d;
    mi_point_to_camera(state, &o, &state->origin);
    mi_vector_to_camera(state, &d, &state->direction);
    if (d.z == 0) { // parallel to the focal plane: no focus point, the plain ray
        *result = Color{0, 0, 0, 0};
        Vector3 origin = state->origin, direction = state->direction;
        if (!mi_trace_eye(result, state, &origin, &direction)) *result = Color{0, 0, 0, 0};
        return;
    }
    // The ray reaches the focal plane at t: from o.z = 0 with d.z = -0.5 and focus_z = -10, t is
    // 20. The plane has to lie ahead of the ray, since a negative t would turn the traced rays
    // backwards.
    const float t = (params->focus_z - o.z) / d.z;
    const Vector3 focus = {o.x + d.x * t, o.y + d.y * t, params->focus_z};

    Color sum = {0, 0, 0, 0};
    int counter = 0, count = aperture_sample_count;
    double sample[2];
    // The counter must start at 0; mi_sample advances it and ends the loop when the samples are
    // used up.
    while (mi_sample(sample, &counter, state, 2, &count)) {
        // The square root spreads the points evenly over the disc's area: a sample of 0.25 gives
        // half the radius, which encloses a quarter of the area.
        const double r = std::sqrt(sample[0]) * params->aperture_radius;
        const double phi = two_pi * sample[1];
        Vector3 p = {static_cast<float>(o.x + r * std::cos(phi)),
                     static_cast<float>(o.y + r * std::sin(phi)), o.z};
        Vector3 towards = focus - p; // not normalised
        Vector3 origin, direction;
        mi_point_from_camera(state, &origin, &p);
        mi_vector_from_camera(state, &direction, &towards);
        // Cleared each time: a failed trace adds black, never the previous sample again.
        *result = Color{0, 0, 0, 0};
        if (mi_trace_eye(result, state, &origin, &direction)) add_rgba(&sum, *result);
    }
    // Failed traces still count: two white samples and two failures average to 0.5.
    const float n = aperture_sample_count;
    *result = Color{sum.r / n, sum.g / n, sum.b / n, sum.a / n};
}

int soft_dof(Color* result, RenderState* state, DofParams* params) {
    dof_aperture_samples(result, state, params);
    return 1;
}

// Shares its whole body with soft_dof, and like it returns 1 even when traces fail.
int lens_depth_of_field(Color* result, RenderState* state, DofParams* params) {
    dof_aperture_samples(result, state, params);
    return 1;
}

int soft_dof_version() {
    return 1;
}
int lens_depth_of_field_version() {
    return 1;
}
