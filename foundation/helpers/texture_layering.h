// The texture-layer loop that the base texture step and the masked texture step share. Each
// caller states its rules: the intensity constant, whether weight source 3 multiplies the
// diffuse colour, whether bumps are allowed, and which bump basis to use.
#pragma once

#include "accessors.h"
#include "records.h"
#include "renderer.h"
#include "vector_arithmetic.h"

// Fills u and v with the directions in which a planar bump tilts the normal; a return of 0 makes
// planar_bump leave the normal as it is.
typedef int (*BumpBasisFunction)(RenderState* state, int bump_type, int space, Vector3* u,
                                 Vector3* v);

// The intensity of a texel is r + g + b times intensity_factor, so a factor of 1/3 would give the
// mean of the channels.
struct LayeringRules {
    float intensity_factor;
    bool weight_source_multiplies; // weight source 3: the texel multiplies the diffuse colour
    bool bumps_allowed;
    BumpBasisFunction bump_basis;
};

namespace texture_layering {

// A texel whose alpha lies below this makes the loop skip its layer; slightly negative alphas,
// such as -0.0005, still pass.
constexpr float lowest_usable_alpha = -0.001f;

inline void blend_rgb(Color* target, const Color& texel, float weight, float e) {
    target->r = target->r * (1 - e) + weight * texel.r * e;
    target->g = target->g * (1 - e) + weight * texel.g * e;
    target->b = target->b * (1 - e) + weight * texel.b * e;
}

// Positive weights blend towards weight * value, negative ones towards -weight * (1 - value).
inline void blend_scalar(float* target, float weight, float value, float e) {
    // With weight -0.5 and value 0.2 the goal is 0.5 * 0.8 = 0.4, so a negative weight inverts the
    // texture.
    const float goal = weight > 0 ? weight * value : -weight * (1 - value);
    *target = *target * (1 - e) + e * goal;
}

// All three channels must be near 0, or all three near 1; a pure green texel is not keyed.
inline bool keyed_out(const Color& t) {
    return (t.r <= 0.004f && t.g <= 0.004f && t.b <= 0.004f) ||
           (t.r >= 0.996f && t.g >= 0.996f && t.b >= 0.996f);
}

// The range test relies on the numeric order of the bump constants between its two ends.
inline bool bump_type_known(int bump_type) {
    return (bump_type >= BUMP_PLANE_XY && bump_type <= BUMP_TRIANGLE_FRACTIONAL) ||
           bump_type == BUMP_SOLID_TEXTURE;
}

// Holds references to the layer and the rules, so a sample must not outlive either of them.
struct LayerSample {
    const TextureLayer& layer;
    Color texel;
    const LayeringRules& rules;

    float intensity(const Color& c) const { return (c.r + c.g + c.b) * rules.intensity_factor; }
    // What a bump differentiates: intensity for value source 2, else alpha.
    float bump_value(const Color& c) const { return layer.value_source == 2 ? intensity(c) : c.a; }
    // Unmoved minus moved, so the result is positive where the value falls along the step.
    float bump_difference(const Color& moved) const {
        return bump_value(texel) - bump_value(moved);
    }
};

// A solid texture is bumped by look-ups at the hit point moved along x, y and z.
inline void solid_bump(RenderState* state, const LayerSample& sample, Vector3* normal) {
    const TextureLayer& layer = sample.layer;
    const float steps[3] = {layer.u_step, layer.v_step, layer.v_step};
    float difference[3];
    // The look-up runs with state->point itself moved. Restoring it after each axis keeps the
    // steps from adding up and leaves the hit point unchanged for later layers.
    const Vector3 centre = state->point;
    for (int axis = 0; axis < 3; ++axis) {
        float* coordinate = axis == 0   ? &state->point.x
                            : axis == 1 ? &state->point.y
                                        : &state->point.z;
        *coordinate += steps[axis];
        Color moved = sample.texel; // a failed look-up leaves no difference
        mi_lookup_color_texture(&moved, state, layer.texture, &state->point);
        state->point = centre;
        difference[axis] = sample.bump_difference(moved);
    }
    *normal = *normal + Vector3{difference[0], difference[1], difference[2]} * layer.bump_strength;
}

// Takes one difference per texture axis and tilts the normal along the two basis directions. A
// failed look-up or a missing basis returns before *normal is touched.
inline void planar_bump(RenderState* state, const LayerSample& sample, Vector3* normal) {
    const TextureLayer& layer = sample.layer;
    const Vector3 centre = state->texture_spaces[layer.space];
    float delta[2];
    const float steps[2] = {layer.u_step, layer.v_step};
    const float edges[2] = {layer.u_step_edge, layer.v_step_edge};
    for (int axis = 0; axis < 2; ++axis) {
        Vector3 moved_at = centre;
        float& value = axis == 0 ? moved_at.x : moved_at.y;
        float sign = 1;
        // A step that would reach 1 is replaced by the edge step or, if that is 0, by a step
        // backwards. At 0.995 with step 0.01 and no edge step the look-up is at 0.985, and the
        // flipped sign keeps the slope's sense.
        if (value + steps[axis] < 1) {
            value += steps[axis];
        } else if (edges[axis] != 0) {
            value += edges[axis];
        } else {
            value -= steps[axis];
            sign = -1;
        }
        Color moved = {0, 0, 0, 0};
        if (!mi_lookup_color_texture(&moved, state, layer.texture, &moved_at)) return;
        delta[axis] = sign * layer.bump_strength * sample.bump_difference(moved);
    }
    Vector3 u, v;
    if (!sample.rules.bump_basis(state, layer.bump_type, layer.space, &u, &v)) return;
    float du = delta[0], dv = delta[1];
    if (layer.bump_type == BUMP_TRIANGLE_INVERTED) du = -du, dv = -dv;
    *normal = *normal * (1 - du - dv) + u * du + v * dv;
}

} // namespace texture_layering

// Applies the block's texture layers to the material copy and bumps *normal. start_weight
// (position, layer, texel) gives each layer's weight before the weight source scales it.
template <class StartWeight>
void apply_texture_layers(RenderState* state, MaterialParams* copy, const MaterialParams* block,
                          Vector3* normal, float* cosine, const LayeringRules& rules,
                          StartWeight start_weight) {
    using namespace texture_layering;
    *normal = state->normal;
    *cosine = state->normal_dot_dir;
    // Without texture spaces no layer runs, but the normal and cosine are already set and the
    // ambient colour is still multiplied below.
    const int count = state->texture_spaces ? block->textures.count : 0;
    for (int k = 0; k < count; ++k) {
        const TextureLayer& layer = *array_element(block->textures, k);
        Color texel = {0, 0, 0, 0};
        if (layer.space < 0 ||
            !mi_lookup_color_texture(&texel, state, layer.texture,
                                     &state->texture_spaces[layer.space]) ||
            texel.a < lowest_usable_alpha) {
            continue;
        }
        const LayerSample sample{layer, texel, rules};
        const float intensity = sample.intensity(texel);
        float e = start_weight(k, layer, texel);
        // Other weight sources leave the start weight as it is.
        if (layer.weight_source == 1) e *= texel.a;
        if (layer.weight_source == 2) e *= intensity;
        const float value = layer.value_source == 1 ? texel.a : intensity;

        if (layer.diffuse_weight != 0) {
            // The multiplying case does not use e, so the start weight has no effect on the
            // diffuse colour here.
            if (rules.weight_source_multiplies && layer.weight_source == 3) {
                multiply_rgb(&copy->diffuse, texel, layer.diffuse_weight);
            } else {
                blend_rgb(&copy->diffuse, texel, layer.diffuse_weight, e);
            }
        }
        if (layer.transparency_weight != 0) {
            blend_scalar(&copy->transparency, layer.transparency_weight, value, e);
        }
        // Comes after the transparency blend, so a keyed texel overrides it; a later layer can
        // still blend the value again.
        if (layer.keyed && keyed_out(texel)) copy->transparency = 1;
        // Shadow rays take only the diffuse, transparency and keying results of a layer, and its
        // bump is skipped.
        if (state->ray_type == RAY_SHADOW) continue;

        if (layer.ambient_weight != 0) blend_rgb(&copy->ambient, texel, layer.ambient_weight, e);
        if (layer.specular_weight != 0) blend_rgb(&copy->specular, texel, layer.specular_weight, e);
        if (layer.reflectivity_weight != 0) {
            blend_scalar(&copy->reflectivity, layer.reflectivity_weight, value, e);
        }

        if (layer.bump_strength == 0 || !rules.bumps_allowed) continue;
        if (!bump_type_known(layer.bump_type)) continue; // no directions: the normal stays
        if (layer.bump_type == BUMP_SOLID_TEXTURE) {
            solid_bump(state, sample, normal);
        } else {
            // Each bump starts from the normal the earlier layers left. It is normalized and its
            // cosine renewed after every bumped layer, so both outputs agree when the loop ends.
            planar_bump(state, sample, normal);
        }
        *normal = normalized_unless_zero(*normal);
        *cosine = dot(*normal, state->direction);
    }
    // Done once after all layers, so the ambience also scales what they blended into the ambient
    // colour.
    multiply_rgb(&copy->ambient, copy->ambience);
}
