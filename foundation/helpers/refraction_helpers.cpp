// Reflection and refraction traced from a point the caller set.
#include <cmath>

#include "accessors.h"
#include "refraction_helpers.h"
#include "trace_steps.h"
#include "vector_arithmetic.h"

// With r as the ratio, c as the cosine between ray and normal and h as the squared cosine of the
// refracted ray, the result is d * r + n * k. *direction is written only when 1 is returned.
int refract_direction(Vector3* direction, RenderState* state, float first, float second) {
    if (first == 0) return 0;
    const Vector3 d = state->direction, n = state->normal;
    const float r = second / first;
    const float c = dot(d, n);
    const float g = r * c;
    const float h = 1 - r * r * (1 - c * c);
    if (h < 0) return 0; // total internal reflection
    // The sign of the root keeps the new direction on the ray's side of the normal. Head on, with
    // c = -1 and r = 0.5, h is 1, g is -0.5 and k is -0.5, so the ray goes straight on.
    const float k = c >= 0 ? std::sqrt(h) - g : -g - std::sqrt(h);
    *direction = d * r + n * k;
    return 1;
}

void trace_mtl_refraction(Color* result, RenderState* state, MaterialParams* material, double first,
                          double second) {
    const float t = material->transparency;
    if (!(t > 0)) return;
    // The surface's share shrinks before any early return, so result stays scaled by 1 - t even
    // when no ray is traced or nothing is found.
    scale_rgba(result, 1 - t);
    if (shading_reduced(state)) return;
    state->refraction_depth -= 1;
    FieldOverride<int> own_point(&state->hit_ref_a, 0);
    Color traced = {0, 0, 0, 0};
    Vector3 direction;
    int found;
    const bool refracted = refract_direction(&direction, state, static_cast<float>(first),
                                             static_cast<float>(second)) != 0;
    if (refracted || !state->options->trace_enabled) {
        if (!refracted) direction = state->direction; // tracing off: along the ray itself
        FieldOverride<Tag> no_outer(&state->outer_shader_tag, 0);
        found = mi_trace_refraction(&traced, state, &direction);
    } else {
        // Nothing crosses the surface here, so the mirrored ray stays in the medium it came from.
        state->ior_to = state->ior_from;
        mi_reflection_dir(&direction, state);
        found = trace_mirror(&traced, state, &direction, material->reflect_env_only != 0);
    }
    if (found) add_scaled_rgba(result, traced, t);
}

void trace_mtl_reflection(Color* result, RenderState* state, MaterialParams* material) {
    const float r = material->reflectivity;
    if (!(r > 0)) return;
    scale_rgb(result, 1 - r);
    if (shading_reduced(state) || !reflection_depth_left(state)) return;
    FieldOverride<int> own_point(&state->hit_ref_a, 0);
    // The overrides are made after the early returns and undone when the function ends, so the
    // caller's state comes back unchanged in these two fields.
    FieldOverride<float> same_medium(&state->ior_to, state->ior_from);
    Vector3 direction;
    mi_reflection_dir(&direction, state);
    Color traced = {0, 0, 0, 0};
    if (trace_mirror(&traced, state, &direction, material->reflect_env_only != 0)) {
        add_scaled_rgb(result, traced, r);
    }
}
