// The skeleton of the materials that sort every point into zones by a mask value (Puddles, Wet):
// the opening steps, a copy of the base material, texturing with the mask layer captured, static
// blur, the shader's own zone step, then either the shadow step or illumination, reflection,
// refraction and a clamp of the colour to [0, 1].
#pragma once

#include "accessors.h"
#include "layered_material_opening.h"
#include "masked_textures.h"
#include "material.h"
#include "renderer.h"
#include "vector_arithmetic.h"

// Where the mask comes from: a texture layer (1-based number, its blend weight multiplied by
// weight) or, when from_texture is false, noise that the zone step computes itself.
struct MaskSource {
    bool from_texture;
    int layer_number;
    int weight;
};

// What the zone step sees and may change.
struct ZoneInput {
    RenderState* state;
    MaterialParams& material; // the shaded copy of the base material
    Vector3 saved_normal;     // the normal before texturing bent it
    float saved_normal_dot_dir;
    float captured; // the mask layer's intensity; uncaptured_mask_value when it was not found
    bool shadow;

    void restore_normal() const {
        state->normal = saved_normal;
        state->normal_dot_dir = saved_normal_dot_dir;
    }
};

enum class ZoneOutcome { light, result_written };

// A zone's thresholds, mapped from the shader's low and high values; hi is never below lo.
struct ZoneThresholds {
    double lo, hi;
};
inline ZoneThresholds mapped_thresholds(float low, float high, double scale, double shift) {
    ZoneThresholds t{low * scale + shift, high * scale + shift};
    if (t.hi < t.lo) t.hi = t.lo;
    return t;
}
// A texture mask's intensities map onto a slightly wider range than [0, 1].
inline ZoneThresholds texture_mask_thresholds(float low, float high) {
    return mapped_thresholds(low, high, 1.02, -0.01);
}

// The state's point in object space, times the noise frequency.
inline Vector3 scaled_object_point(RenderState* state, float frequency) {
    Vector3 object;
    mi_point_to_object(state, &object, &state->point);
    return object * frequency;
}

// zone_step(ZoneInput&) -> ZoneOutcome; result_written ends a non-shadow call with 1.
template <class ZoneStep>
int shade_zoned_material(Color* result, RenderState* state, MaterialParams* block,
                         const MaskSource& mask, ZoneStep&& zone_step) {
    float ior_in = 1, ior_out = 1;
    const bool shadow = state->ray_type == RAY_SHADOW;
    if (!open_layered_material(result, state, block, ior_in, ior_out)) return 1;

    MaterialParams material = *block;
    ZoneInput zone{state, material, state->normal, state->normal_dot_dir, uncaptured_mask_value,
                   shadow};
    if (mask.from_texture) {
        int capture_layer = mask.layer_number - 1;
        int capture_factor = mask.weight;
        mtl_textures_masked(state, &material, block, &state->normal, &state->normal_dot_dir,
                            &zone.captured, &capture_layer, &capture_factor, 1, 0);
    } else {
        mi_mtl_textures(state, &material, block, &state->normal, &state->normal_dot_dir);
    }
    mi_mtl_static_blur(state, &material);
    const ZoneOutcome outcome = zone_step(zone);

    if (shadow) return mi_mtl_compute_shadow(result, &material);
    if (outcome == ZoneOutcome::result_written) return 1;

    mi_mtl_illumination(result, state, &material, block, ior_in, ior_out);
    mi_mtl_reflection(result, state, &material);
    mi_mtl_refraction(result, state, &material, ior_in, ior_out);
    clamp_rgb(result, 0, 1);
    return 1;
}
