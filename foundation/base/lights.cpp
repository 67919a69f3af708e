// The base point, spot and directional lights.
#include <cmath>

#include "lights.h"
#include "renderer.h"
#include "vector_arithmetic.h"

namespace {

// Weakens the light by what lies between it and the point; 0 when nothing arrives.
int apply_shadow(Color* result, RenderState* state, const LightParams* light) {
    const float f = light->shadow_factor;
    // A factor of 1 or more leaves the light at full strength even in shadow, so the trace is
    // skipped.
    if (!light->shadows || f >= 1) return 1;
    Color filter = {1, 1, 1, 1};
    if (mi_trace_shadow(&filter, state) &&
        (filter.r >= 1e-6f || filter.g >= 1e-6f || filter.b >= 1e-6f)) {
        // The factor is the share that no blocker can remove: 0.25 with a filter of 0.5 gives 0.25
        // + 0.5 * 0.75 = 0.625.
        result->r *= f + filter.r * (1 - f);
        result->g *= f + filter.g * (1 - f);
        result->b *= f + filter.b * (1 - f);
        return 1;
    }
    scale_rgb(result, f);
    // A fully blocked light still counts as arriving unless its factor is exactly 0.
    return f == 0 ? 0 : 1;
}

// Linear fall from start to end; false beyond the light's reach.
bool apply_distance(Color* result, const RenderState* state, const LightParams* light) {
    if (!light->attenuation) return true;
    const double distance = state->distance;
    if (light->end <= distance) return false;
    // Start 10 and end 20 give 0.5 at distance 15. Nearly equal limits skip the fall, which would
    // divide by almost 0.
    if (light->start < distance && std::fabs(light->end - light->start) > 0.0001f) {
        scale_rgb(result,
                  static_cast<float>(1 - (distance - light->start) / (light->end - light->start)));
    }
    return true;
}

} // namespace

int soft_point(Color* result, RenderState* state, LightParams* light) {
    *result = light->color;
    // Other ray types get the plain colour, without distance or shadow.
    if (state->ray_type != RAY_LIGHT) return 1;
    if (!apply_distance(result, state, light)) return 0;
    return apply_shadow(result, state, light);
}

int soft_spot(Color* result, RenderState* state, LightParams* light) {
    *result = light->color;
    if (state->ray_type != RAY_LIGHT) return 1;
    const Vector3 &d = state->direction, &s = light->spot_direction;
    const double along = double(d.x) * s.x + double(d.y) * s.y + double(d.z) * s.z;
    if (along <= 0 || along < light->spot_outer_cos) return 0;
    if (along < light->spot_inner_cos) {
        const double inner = light->spot_inner_cos, outer = light->spot_outer_cos;
        // Here outer <= along < inner, so the divisor cannot be 0. Inner 0.9, outer 0.7 and along
        // 0.8 give 0.5.
        scale_rgb(result, static_cast<float>(1 - (along - inner) / (outer - inner)));
    }
    if (!apply_distance(result, state, light)) return 0;
    return apply_shadow(result, state, light);
}

int soft_infinite(Color* result, RenderState* state, LightParams* light) {
    *result = light->color;
    // No ray type test and no distance fall: a directional light has no position to measure from.
    return apply_shadow(result, state, light);
}

int soft_point_version() {
    return 1;
}
int soft_spot_version() {
    return 1;
}
int soft_infinite_version() {
    return 1;
}
