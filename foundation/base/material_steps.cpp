// The base material's pipeline steps.
#include <cmath>

#include "accessors.h"
#include "material.h"
#include "material_generation.h"
#include "renderer.h"
#include "trace_steps.h"
#include "vector_arithmetic.h"

namespace {

// Computes the parts of a surface's colour as separate steps that share the ray state, a working
// copy of the parameters and the result. The index step records the media on both sides in the
// state, which the reflection and refraction steps read later. Texturing and static blur change
// the copy, so they belong before the steps that read it. Illumination overwrites the result,
// while reflection and refraction scale it down and add traced light, so illumination has to come
// before them.
bool passes_through_surface(int ray_type) {
    return ray_type == RAY_TRANSPARENT || ray_type == RAY_REFRACT ||
           ray_type == RAY_PHOTON_TRANSMIT_SPECULAR || ray_type == RAY_PHOTON_TRANSMIT_OTHER ||
           ray_type == RAY_PHOTON_TRANSMIT_DIFFUSE;
}

bool list_holds(const ParamArray<Tag>& list, Tag a, Tag b) {
    for (int k = 0; k < list.count; ++k) {
        const Tag entry = *array_element(list, k);
        // Empty entries are skipped because a light tag can itself be 0, when an instance has no
        // record; 0 would otherwise match 0.
        if (entry != 0 && (entry == a || entry == b)) return true;
    }
    return false;
}

// Sums the samples of one light and adds their mean to the result.
void add_light(Color* result, RenderState* state, const MaterialParams* copy, Tag light,
               bool with_specular) {
    int samples = 0;
    Color sum = {0, 0, 0, 0};
    Color light_color;
    Vector3 direction;
    float cosine;
    // The call counts the samples through the last argument, so the count must start at 0 for each
    // light.
    while (mi_sample_light(&light_color, &direction, &cosine, state, light, &samples)) {
        add_scaled_rgb(&sum,
                       {copy->diffuse.r * light_color.r, copy->diffuse.g * light_color.g,
                        copy->diffuse.b * light_color.b, 0},
                       cosine);
        if (!with_specular) continue;
        // Mode 3 takes the other branch; the remaining modes never ask for a highlight.
        const float s = copy->mode == 2
                            ? static_cast<float>(mi_phong_specular(copy->shiny, state, &direction))
                            : static_cast<float>(mi_blong_specular(copy->shiny, state, &direction));
        if (s > 0.0001f) {
            add_scaled_rgb(&sum,
                           {copy->specular.r * light_color.r, copy->specular.g * light_color.g,
                            copy->specular.b * light_color.b, 0},
                           s);
        }
    }
    // A light that gave no samples adds nothing, which also avoids dividing by 0.
    if (samples != 0) add_scaled_rgb(result, sum, 1.0f / static_cast<float>(samples));
}

} // namespace

int mi_mtl_is_casting_shadow(RenderState* state, MaterialParams* block) {
    return current_light_listed(state,
                                [&](Tag instance, Tag light) {
                                    return list_holds(block->lights, light, instance) ||
                                           list_holds(block->diffuse_lights, light, instance);
                                })
               ? 1
               : 0;
}

void mi_mtl_refraction_index(RenderState* state, MaterialParams* block, float* ior_in,
                             float* ior_out) {
    int count = 0;
    RenderState* entry = nullptr;
    // Walks from this hit back towards the eye and counts the transmitted rays that started on a
    // surface with this same shader. Each one crossed the boundary once, so an odd count means
    // that the ray is inside. An eye ray on the front of a glass object counts 0 and enters; its
    // refracted ray at the back counts 1 and leaves.
    for (RenderState* s = state; s; s = s->parent) {
        if (passes_through_surface(s->ray_type) && s->parent &&
            s->parent->current_shader == state->current_shader) {
            ++count;
            // Keeps the nearest crossing, whose state remembers the medium and volume outside the
            // object.
            if (!entry) entry = s->parent;
        }
    }
    // An odd count is at least 1, so entry is set here.
    if (count % 2 == 1) { // inside, leaving
        *ior_in = block->ior;
        *ior_out = entry->ior_from != 0 ? entry->ior_from : 1.0f;
        state->refraction_volume_tag = entry->volume_tag;
    } else { // entering
        *ior_out = block->ior;
        *ior_in = state->parent && state->parent->ior_to != 0 ? state->parent->ior_to : 1.0f;
        if (state->refraction_volume_tag == 0) state->refraction_volume_tag = state->volume_tag;
    }
    // Stored for later hits too: a ray leaving reads ior_from of its entry, and a ray entering
    // reads ior_to of its parent. 0 there means not set and is taken as 1.
    state->ior_from = *ior_in;
    state->ior_to = *ior_out;
}

void mi_mtl_textures(RenderState* state, MaterialParams* copy, MaterialParams* block,
                     Vector3* normal, float* normal_dot_dir) {
    // The callback returns each layer's own blend value, whatever the layer's index or colour.
    apply_texture_layers(state, copy, block, normal, normal_dot_dir, base_layering_rules(state),
                         [](int, const TextureLayer& layer, const Color&) { return layer.blend; });
}

int mtl_bump_basis(RenderState* state, int bump_type, int space, Vector3* u_direction,
                   Vector3* v_direction) {
    if (bump_basis::plane_basis(bump_type, u_direction, v_direction)) return 1;
    if (bump_type < BUMP_TRIANGLE || bump_type > BUMP_TRIANGLE_FRACTIONAL) return 0;
    bump_basis::Triangle tri;
    if (!bump_basis::fetch_triangle(state, space, &tri)) return 0;
    Vector3 v;
    if (bump_type == BUMP_TRIANGLE_INVERTED) {
        v = bump_basis::inverted_v_direction(tri);
    } else {
        // Has to come before the edge tests, which compare the coordinates that it changes.
        if (bump_type == BUMP_TRIANGLE_FRACTIONAL) bump_basis::reduce_to_fractions(&tri);
        // Along the first edge of constant u; the last edge when neither of the first two is.
        int a = 1, b = 2;
        if (bump_basis::edge_is_flat(tri, 0, 1, 0)) {
            a = 0, b = 1;
        } else if (bump_basis::edge_is_flat(tri, 0, 2, 0)) {
            a = 0, b = 2;
        }
        // The triangle supplies the v direction alone, pointing to larger v; the u direction
        // follows from it and the normal, which makes the two perpendicular.
        v = normalized_unless_zero(bump_basis::edge_towards_larger(tri, a, b, 1));
    }
    *v_direction = v;
    *u_direction = cross(state->normal, v);
    return 1;
}

int mi_mtl_compute_shadow(Color* result, MaterialParams* copy) {
    const float t = copy->transparency;
    const Color& d = copy->diffuse;
    // Up to 0.5 the light rises from black to the diffuse colour, and from there to unfiltered at
    // 1. With diffuse 0.8, transparency 0.25 lets 0.4 through, 0.5 gives 0.8 from either formula,
    // and 0.75 gives 0.9.
    if (t < 0.5f) {
        result->r *= d.r * 2 * t;
        result->g *= d.g * 2 * t;
        result->b *= d.b * 2 * t;
    } else {
        const float a = (t - 0.5f) * 2;
        result->r *= d.r * (1 - a) + a;
        result->g *= d.g * (1 - a) + a;
        result->b *= d.b * (1 - a) + a;
    }
    return rgb_any_at_least(*result, 0.000001f) ? 1 : 0;
}

void mi_mtl_static_blur(RenderState* state, MaterialParams* copy) {
    if (!copy->static_blur) return;
    const float facing = std::fabs(dot(state->direction, state->normal));
    // Opacity shrinks as the surface turns away from the ray. Transparency 0.8, facing 0.5 and
    // power 2 give 1 - 0.2 * 0.25 = 0.95; seen head-on, the transparency stays as it is.
    copy->transparency = 1 - (1 - copy->transparency) * std::pow(facing, copy->static_blur_power);
}

void mi_mtl_illumination(Color* result, RenderState* state, MaterialParams* copy,
                         MaterialParams* block, double, double) {
    // Nothing of the surface itself shows, so no light is sampled.
    if (copy->transparency >= 1) {
        *result = {0, 0, 0, 0};
        return;
    }
    // Mode 0 is unlit: the diffuse colour stands without ambient or lights.
    if (copy->mode == 0) {
        *result = copy->diffuse;
        result->a = 1;
        return;
    }
    *result = copy->ambient;
    const bool with_specular = copy->mode == 2 || copy->mode == 3;
    // The light lists come from the block, while the colours come from the textured copy.
    for (int k = 0; k < block->lights.count; ++k) {
        add_light(result, state, copy, *array_element(block->lights, k), with_specular);
    }
    for (int k = 0; k < block->diffuse_lights.count; ++k) {
        add_light(result, state, copy, *array_element(block->diffuse_lights, k), false);
    }
    result->a = 1;
}

void mi_mtl_reflection(Color* result, RenderState* state, MaterialParams* copy) {
    const float r = copy->reflectivity;
    // Written this way round so that NaN also leaves the result unchanged.
    if (!(r > 0)) return;
    // Darkens before the depth test, so at the depth limit the mirrored share is lost and not
    // given back to the surface.
    scale_rgb(result, 1 - r);
    if (!reflection_depth_left(state)) return;
    // The mirrored ray stays on this side of the surface, and the next surface it enters reads
    // this ior_to as its surrounding medium.
    FieldOverride<float> same_medium(&state->ior_to, state->ior_from);
    Vector3 direction;
    mi_reflection_dir(&direction, state);
    Color traced = {0, 0, 0, 0};
    if (trace_mirror(&traced, state, &direction, copy->reflect_env_only != 0)) {
        add_scaled_rgb(result, traced, r);
    }
}

void mi_mtl_refraction(Color* result, RenderState* state, MaterialParams* copy, double ior_in,
                       double ior_out) {
    const float t = copy->transparency;
    if (!(t > 0)) return;
    // Alpha is scaled as well, because the traced alpha is blended in below: transparency 0.25
    // keeps 0.75 of the surface and adds 0.25 of what lies behind.
    scale_rgba(result, 1 - t);
    state->refraction_depth -= 1;
    Color traced = {0, 0, 0, 0};
    Vector3 direction = state->direction; // tracing off: along the ray itself
    int found;
    if (!state->options->trace_enabled || mi_refraction_dir(&direction, state, ior_in, ior_out)) {
        FieldOverride<Tag> no_outer(&state->outer_shader_tag, 0);
        // Equal indices do not bend the ray, so it goes straight on as a transparent ray. The
        // index step counts both ray types as crossings.
        found = ior_in == ior_out ? mi_trace_transparent(&traced, state)
                                  : mi_trace_refraction(&traced, state, &direction);
    } else { // total internal reflection
        // The ray cannot leave, so it continues in the medium it came from.
        state->ior_to = state->ior_from;
        mi_reflection_dir(&direction, state);
        found = trace_mirror(&traced, state, &direction, copy->reflect_env_only != 0);
    }
    if (found) add_scaled_rgba(result, traced, t);
}

void mtl_add_irradiance(Color* result, RenderState* state, MaterialParams* copy) {
    const Color& d = copy->diffuse;
    // A black surface would multiply the irradiance away, so its cost is saved.
    if (!rgb_any_at_least(d, 0.000001f)) return;
    Color irradiance = {0, 0, 0, 0};
    mi_compute_irradiance(&irradiance, state);
    // A diffuse surface reflects its colour times the irradiance divided by pi.
    constexpr float inverse_pi = 0.3183098861837907f;
    result->r += d.r * inverse_pi * irradiance.r;
    result->g += d.g * inverse_pi * irradiance.g;
    result->b += d.b * inverse_pi * irradiance.b;
}
