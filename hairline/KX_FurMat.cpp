// furMat: the base material's pipeline through the renderer, with its own refraction indices.
#include "KX_FurMat.h"

#include "export.h"
#include "fur_material_steps.h"

namespace {

// The rays the inside test counts: light and photon rays never change the parity.
bool counted_ray(int ray_type) {
    return ray_type == RAY_EYE || ray_type == RAY_TRANSPARENT || ray_type == RAY_REFLECT ||
           ray_type == RAY_REFRACT || ray_type == RAY_SHADOW;
}

// An index of 0 stands for none: the vacuum's.
float index_or_vacuum(float ior) {
    return ior != 0 ? ior : 1.0f;
}

} // namespace

void fur_mat_refraction_index(RenderState* state, const MaterialParams* params, float* ior_in,
                              float* ior_out) {
    int count = counted_ray(state->ray_type) ? 1 : 0;
    const RenderState* entry = nullptr; // the nearest counted ray above: where the path entered
    for (const RenderState* above = state->parent; above; above = above->parent) {
        if (!counted_ray(above->ray_type) || above->current_shader != state->current_shader) continue;
        ++count;
        if (!entry) entry = above;
    }
    if (count % 2 == 1) {
        *ior_out = params->ior;
        *ior_in = state->parent ? index_or_vacuum(state->parent->ior_to) : 1.0f;
        if (state->refraction_volume_tag == 0) state->refraction_volume_tag = state->volume_tag;
    } else {
        *ior_in = params->ior;
        *ior_out = entry ? index_or_vacuum(entry->ior_from) : 1.0f;
        state->refraction_volume_tag = entry ? entry->volume_tag : state->camera->camera_volume;
    }
    state->ior_from = *ior_in;
    state->ior_to = *ior_out;
}

SHADER_EXPORT void furMat_init(RenderState*, MaterialParams*, int*) {}

SHADER_EXPORT void furMat_exit(RenderState*, MaterialParams*) {}

SHADER_EXPORT int furMat(Color* result, RenderState* state, MaterialParams* params) {
    float ior_in = 0, ior_out = 0;
    if (fur_material_opening(result, state, params, &ior_in, &ior_out, fur_mat_refraction_index))
        return 1;
    MaterialParams copy = *params;
    mi_mtl_textures(state, &copy, params, &state->normal, &state->normal_dot_dir);
    mi_mtl_static_blur(state, &copy);
    return fur_material_shading(result, state, &copy, params, ior_in, ior_out);
}
