// The base material's steps around the texture step, as both fur materials run them through the
// renderer.
#pragma once

#include "accessors.h"
#include "records.h"
#include "renderer.h"

// Shadow rays: the segment shadow when the options ask for it (after the refraction indices),
// then the casting test; other rays: the refraction indices. True when the call ends here (a
// shadow ray through a material that casts no shadow).
template <class RefractionIndex>
bool fur_material_opening(Color* result, RenderState* state, MaterialParams* params,
                          float* ior_in, float* ior_out, RefractionIndex refraction_index) {
    if (state->ray_type != RAY_SHADOW) {
        refraction_index(state, params, ior_in, ior_out);
        return false;
    }
    if (segment_shadows(state->options)) {
        refraction_index(state, params, ior_in, ior_out);
        mi_trace_shadow_seg(result, state);
    }
    return !mi_mtl_is_casting_shadow(state, params);
}

// After the textures and the static blur: a shadow ray's filter, or the illumination, reflection
// and refraction steps.
inline int fur_material_shading(Color* result, RenderState* state, MaterialParams* copy,
                                MaterialParams* params, float ior_in, float ior_out) {
    if (state->ray_type == RAY_SHADOW) return mi_mtl_compute_shadow(result, copy);
    mi_mtl_illumination(result, state, copy, params, ior_in, ior_out);
    mi_mtl_reflection(result, state, copy);
    mi_mtl_refraction(result, state, copy, ior_in, ior_out);
    return 1;
}
