// The opening steps of the materials layered over the base material: on shadow rays the segment
// shadow and the casting test, on other rays the refraction indices.
#pragma once

#include "accessors.h"
#include "material.h"
#include "renderer.h"

// False when a shadow ray is not cast by this material: the shader then returns 1 at once.
inline bool open_layered_material(Color* result, RenderState* state, MaterialParams* block,
                                  float& ior_in, float& ior_out) {
    if (state->ray_type == RAY_SHADOW) {
        if (segment_shadows(state->options)) {
            mi_mtl_refraction_index(state, block, &ior_in, &ior_out);
            mi_trace_shadow_seg(result, state);
        }
        return mi_mtl_is_casting_shadow(state, block);
    }
    mi_mtl_refraction_index(state, block, &ior_in, &ior_out);
    return true;
}
