// The base material shader, its photon shader and its shadow name.
#include "material.h"
#include "material_generation.h"
#include "renderer.h"

namespace {

// The base material's steps on a copy of the block; a see-through copy is fully transparent and
// does not reflect before its textures apply.
int shade_copy(Color* result, RenderState* state, MaterialParams* block, bool see_through) {
    const bool shadow = state->ray_type == RAY_SHADOW;
    float ior_in = 1, ior_out = 1;
    if (shadow) {
        // A material that casts no shadow returns before result is touched, so the shadow ray's
        // colour stays as it came in.
        if (!mi_mtl_is_casting_shadow(state, block)) return 1;
        if (segment_shadows(state->options)) {
            mi_mtl_refraction_index(state, block, &ior_in, &ior_out);
            mi_trace_shadow_seg(result, state);
        }
    } else {
        mi_mtl_refraction_index(state, block, &ior_in, &ior_out);
    }
    // The block is shared between calls, so textures and overrides go into this copy while the
    // block stays the untouched source of the original values.
    MaterialParams copy = *block;
    if (see_through) {
        copy.transparency = 1;
        copy.reflectivity = 0;
    }
    mi_mtl_textures(state, &copy, block, &state->normal, &state->normal_dot_dir);
    mi_mtl_static_blur(state, &copy);
    // A shadow ray needs only the filtering colour of the textured copy, so it stops before any
    // lighting or secondary rays.
    if (shadow) return mi_mtl_compute_shadow(result, &copy);
    mi_mtl_illumination(result, state, &copy, block, 0.0, 0.0);
    mtl_add_irradiance(result, state, &copy);
    mi_mtl_reflection(result, state, &copy);
    mi_mtl_refraction(result, state, &copy, ior_in, ior_out);
    return 1;
}

} // namespace

int soft_material(Color* result, RenderState* state, MaterialParams* block) {
    // soft_material_photon makes the opposite test and calls back here for other rays. Either
    // entry point therefore accepts either kind of ray, and the two cannot recurse endlessly.
    if (is_photon_ray(state->ray_type)) return soft_material_photon(result, state, block);
    return shade_copy(result, state, block, false);
}

int soft_material_see_through(Color* result, RenderState* state, MaterialParams* block) {
    return shade_copy(result, state, block, true);
}

void photon_energy_normalize(MaterialParams* copy) {
    // Negatives are cleared first, since one would lower the sum below and could hide an excess in
    // the other value.
    if (copy->transparency < 0) copy->transparency = 0;
    if (copy->reflectivity < 0) copy->reflectivity = 0;
    const float passing = copy->transparency + copy->reflectivity;
    if (passing > 1) copy->transparency /= passing;
    Color& d = copy->diffuse;
    Color& s = copy->specular;
    // Diffuse and specular share one energy budget per channel, and the fullest channel sets a
    // common factor, which keeps the colour ratios.
    float largest = d.r + s.r;
    if (d.g + s.g > largest) largest = d.g + s.g;
    if (d.b + s.b > largest) largest = d.b + s.b;
    if (largest > 1) {
        // The small addend lands the sum just under 1: with diffuse 0.8 and specular 1.2 in red, f
        // is about 0.499975 and the new sum about 0.99995.
        const float f = 1 / (largest + 0.0001f);
        scale_rgb(&d, f);
        scale_rgb(&s, f);
    }
}

namespace {

Color photon_energy(const Color* incoming, const Color& colour) {
    return {incoming->r * colour.r, incoming->g * colour.g, incoming->b * colour.b, incoming->a};
}

} // namespace

int soft_material_photon(Color* result, RenderState* state, MaterialParams* block) {
    MaterialParams copy = *block;
    if (!is_photon_ray(state->ray_type)) return soft_material(result, state, block);
    mi_mtl_textures(state, &copy, block, &state->normal, &state->normal_dot_dir);
    mi_mtl_static_blur(state, &copy);
    if (block->mode == 0) return 1; // a constant material absorbs every photon
    // Cleared after the textures, so that none can bring it back, and before normalizing, so that
    // it takes no share of the budget.
    if (block->mode == 1) copy.specular = {0, 0, 0, 0};
    photon_energy_normalize(&copy);
    const Color& d = copy.diffuse;
    // The photon is stored before the scatter choice, so one that is then absorbed still counts.
    // It is stored with its incoming energy, not yet multiplied by diffuse.
    if (d.r > 0.0001f || d.g > 0.0001f || d.b > 0.0001f) mi_store_photon(result, state);
    Color black = {0, 0, 0, 0};
    // Black gives glossy scattering no weight, and the switch has no case for it.
    const int kind =
        mi_choose_scatter_type(state, copy.transparency, &copy.diffuse, &black, &copy.specular);
    Vector3 direction;
    switch (kind) {
    case RAY_PHOTON_REFLECT_SPECULAR: {
        Color energy = photon_energy(result, copy.specular);
        mi_reflection_dir_specular(&direction, state);
        return mi_photon_reflection_specular(&energy, state, &direction);
    }
    case RAY_PHOTON_REFLECT_DIFFUSE: {
        Color energy = photon_energy(result, copy.diffuse);
        mi_reflection_dir_diffuse(&direction, state);
        return mi_photon_reflection_diffuse(&energy, state, &direction);
    }
    case RAY_PHOTON_TRANSMIT_SPECULAR: {
        Color energy = photon_energy(result, copy.specular);
        float ior_in, ior_out;
        mi_mtl_refraction_index(state, &copy, &ior_in, &ior_out);
        // Equal indices bend nothing, so the photon goes straight on and needs no new direction.
        if (ior_in == ior_out) return mi_photon_transparent(&energy, state);
        // No direction exists under total internal reflection; the photon then ends here with 0.
        if (!mi_transmission_dir_specular(&direction, state, ior_in, ior_out)) return 0;
        return mi_photon_transmission_specular(&energy, state, &direction);
    }
    case RAY_PHOTON_TRANSMIT_DIFFUSE: {
        Color energy = photon_energy(result, copy.diffuse);
        mi_transmission_dir_diffuse(&direction, state);
        return mi_photon_transmission_diffuse(&energy, state, &direction);
    }
    default:
        return 1; // absorbed
    }
}

// The shadow branch is chosen by the ray type in state, not by this name.
int soft_shadow(Color* result, RenderState* state, MaterialParams* block) {
    return soft_material(result, state, block);
}

int soft_material_version() {
    return 1;
}
int soft_material_photon_version() {
    return 1;
}
int soft_shadow_version() {
    return 1;
}
