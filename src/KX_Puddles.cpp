// Puddles: water puddles, wet rims and dry ground over the base material, sorted by a mask taken
// from fractal noise over the object-space point or from one of the material's texture layers.

#include <algorithm>
#include <cmath>

#include "accessors.h"
#include "bump_basis.h"
#include "export.h"
#include "KX_Puddles.h"
#include "layered_material_opening.h"
#include "masked_textures.h"
#include "material.h"
#include "fractal_noise.h"
#include "renderer.h"
#include "start_up_line.h"
#include "vector_arithmetic.h"

namespace {

enum Zone { ZONE_PUDDLE = 0, ZONE_RIM = 1, ZONE_BLEND = 2, ZONE_DRY = 3 };

// The shader's own fields, read through the parameter rule into a local copy.
struct PuddlesSettings {
    PUDDLES_FIELDS(DECLARE_FIELD)
};

PuddlesSettings copy_puddles_params(RenderState* state, const PuddlesParams* params) {
    PuddlesSettings copy;
    PUDDLES_FIELDS(COPY_FIELD)
    // The instance init clamps the block; an attached value reaches here unclamped.
    copy.noise_octaves = std::clamp(copy.noise_octaves, 1, 10);
    return copy;
}

void finish_bump(RenderState* state) {
    state->normal = normalized_unless_zero(state->normal);
    state->normal_dot_dir = dot(state->normal, state->direction);
}

float intensity(const Color& c) {
    return (c.r + c.g + c.b) / 3.0f;
}

void puddle_noise_bump(RenderState* state, const PuddlesSettings& p, const Vector3& scaled,
                       double m, float strength) {
    auto noise = [&](float x, float y, float z) {
        return fractal_noise_3d_normalized(x, y, z, p.noise_octaves, p.noise_persistence);
    };
    Vector3 d;
    d.x = static_cast<float>((noise(scaled.x + 0.1f, scaled.y, scaled.z) - m) * strength);
    d.y = static_cast<float>((noise(scaled.x, scaled.y + 0.1f, scaled.z) - m) * strength);
    d.z = static_cast<float>((noise(scaled.x, scaled.y, scaled.z + 0.1f) - m) * strength);
    const float k = 1 - d.x - d.y - d.z;
    state->normal = state->normal * k + d;
    finish_bump(state);
}

void puddle_texture_bump(RenderState* state, PuddlesParams* block, int layer_number, double m,
                         float strength) {
    if (layer_number < 1 || layer_number > block->material.textures.count) return;
    const TextureLayer& layer = *array_element(block->material.textures, layer_number - 1);
    int width = 0, height = 0;
    mi_texture_info(layer.texture, &width, &height, nullptr);
    const float du = width < 1 || height < 1 ? 0.1f : 1.0f / width;
    const float dv = width < 1 || height < 1 ? 0.1f : 1.0f / height;
    Color c;
    if (layer.bump_type == BUMP_SOLID_TEXTURE) {
        Vector3& point = state->point;
        mi_lookup_color_texture(&c, state, layer.texture, &point);
        const float c0 = intensity(c);
        float moved[3];
        float* axes[3] = {&point.x, &point.y, &point.z};
        const float steps[3] = {du, dv, dv};
        for (int axis = 0; axis < 3; ++axis) {
            const float kept = *axes[axis];
            *axes[axis] += steps[axis];
            mi_lookup_color_texture(&c, state, layer.texture, &point);
            *axes[axis] = kept;
            moved[axis] = intensity(c);
        }
        state->normal =
            state->normal + Vector3{moved[0] - c0, moved[1] - c0, moved[2] - c0} * strength;
    } else {
        const Vector3 coord = state->texture_spaces[layer.space];
        // One step along u or v: forwards, or at the edge backwards or by the edge step.
        auto step = [&](bool along_u, float delta, float edge, float* slope) {
            Vector3 at = coord;
            float& value = along_u ? at.x : at.y;
            float sign = 1;
            if (value + delta < 1) {
                value += delta;
            } else if (edge == 0) {
                value -= delta;
                sign = -1;
            } else {
                value += edge;
            }
            if (!mi_lookup_color_texture(&c, state, layer.texture, &at)) return false;
            *slope = static_cast<float>((intensity(c) - m) * sign * strength);
            return true;
        };
        float a = 0, b = 0;
        if (!step(true, du, layer.u_step_edge, &a) || !step(false, dv, layer.v_step_edge, &b)) {
            return;
        }
        Vector3 u{}, v{};
        texture_bump_basis(state, layer.bump_type, layer.space, &u, &v);
        if (layer.bump_type == BUMP_TRIANGLE_INVERTED) {
            a = -a;
            b = -b;
        }
        state->normal = u * a + v * b + state->normal * (1 - a - b);
    }
    finish_bump(state);
}

void bump(RenderState* state, PuddlesParams* block, const PuddlesSettings& p, const Vector3& scaled,
          double m, float strength) {
    if (p.texture_mask) {
        puddle_texture_bump(state, block, p.mask_layer, m, strength);
    } else {
        puddle_noise_bump(state, p, scaled, m, strength);
    }
}

void shade_puddle_zone(MaterialParams& material, const PuddlesSettings& p) {
    material.reflectivity = p.puddle_reflectivity;
    material.shiny = p.puddle_shiny;
    material.mode = std::max(material.mode, p.puddle_specular ? 2 : 1);
}

void shade_rim_zone(MaterialParams& material, const PuddlesSettings& p) {
    material.reflectivity = p.rim_reflectivity;
    material.shiny = p.rim_shiny;
}

void shade_blend_zone(MaterialParams& material, const PuddlesSettings& p, double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double s = 1 - t;
    material.reflectivity = static_cast<float>(material.reflectivity * s + p.rim_reflectivity * t);
    material.shiny = static_cast<float>(material.shiny * s + p.rim_shiny * t);
    if (p.rim_specular == 0 && material.mode <= 1) {
        material.mode = std::max(material.mode, 1);
        return;
    }
    if (p.rim_specular == 0 || material.mode < 2) {
        const double k = (p.rim_specular ? t : 0) + (material.mode >= 2 ? s : 0);
        material.specular.r = static_cast<float>(material.specular.r * k);
        material.specular.g = static_cast<float>(material.specular.g * k);
        material.specular.b = static_cast<float>(material.specular.b * k);
    }
    material.mode = std::max(material.mode, 2);
}

int classify_puddle_zone(RenderState* state, MaterialParams& material, PuddlesParams* block,
                         const PuddlesSettings& p, const Vector3& saved_normal,
                         float saved_normal_dot_dir, double captured) {
    double lo, hi, m;
    Vector3 scaled{};
    if (p.texture_mask) {
        lo = p.puddle_low * 1.02 - 0.01;
        hi = p.puddle_high * 1.02 - 0.01;
        m = captured;
    } else {
        lo = p.puddle_low * 0.4 + 0.3;
        hi = p.puddle_high * 0.4 + 0.3;
        Vector3 object;
        mi_point_to_object(state, &object, &state->point);
        scaled = {object.x * p.noise_frequency, object.y * p.noise_frequency,
                  object.z * p.noise_frequency};
        m = fractal_noise_3d_normalized(scaled.x, scaled.y, scaled.z, p.noise_octaves,
                                        p.noise_persistence);
    }
    if (hi < lo) hi = lo;
    const double mid = (lo + hi) / 2;

    if (m <= lo) {
        state->normal = saved_normal;
        state->normal_dot_dir = saved_normal_dot_dir;
        shade_puddle_zone(material, p);
        bump(state, block, p, scaled, m, p.puddle_bump);
        return ZONE_PUDDLE;
    }
    if (m <= mid) {
        shade_rim_zone(material, p);
        bump(state, block, p, scaled, m, p.rim_bump);
        return ZONE_RIM;
    }
    if (m <= hi) {
        const double t = hi <= mid ? 1.0 : (hi - m) / (hi - mid);
        shade_blend_zone(material, p, t);
        bump(state, block, p, scaled, m, p.rim_bump);
        return ZONE_BLEND;
    }
    bump(state, block, p, scaled, m, p.rim_bump);
    return ZONE_DRY;
}

} // namespace

SHADER_EXPORT void Puddles_init(RenderState*, PuddlesParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader({"KX_Puddles", material_shaders_module, "1.01"}, init_request, true);
        return;
    }
    params->noise_octaves = std::clamp(params->noise_octaves, 1, 10);
}

SHADER_EXPORT void Puddles_exit(RenderState*, PuddlesParams*) {}

SHADER_EXPORT int Puddles(Color* result, RenderState* state, PuddlesParams* params) {
    const PuddlesSettings p = copy_puddles_params(state, params);
    MaterialParams* block = &params->material;
    float ior_in = 1, ior_out = 1;
    const bool shadow = state->ray_type == RAY_SHADOW;
    if (!open_layered_material(result, state, block, ior_in, ior_out)) return 1;

    MaterialParams material = *block;
    const Vector3 saved_normal = state->normal;
    const float saved_normal_dot_dir = state->normal_dot_dir;

    float captured = uncaptured_mask_value;
    if (p.texture_mask) {
        int capture_layer = p.mask_layer - 1;
        int capture_factor = p.mask_weight;
        mtl_textures_masked(state, &material, block, &state->normal, &state->normal_dot_dir,
                            &captured, &capture_layer, &capture_factor, 1, 0);
    } else {
        mi_mtl_textures(state, &material, block, &state->normal, &state->normal_dot_dir);
    }
    mi_mtl_static_blur(state, &material);
    classify_puddle_zone(state, material, params, p, saved_normal, saved_normal_dot_dir, captured);

    if (shadow) return mi_mtl_compute_shadow(result, &material);

    mi_mtl_illumination(result, state, &material, block, ior_in, ior_out);
    mi_mtl_reflection(result, state, &material);
    mi_mtl_refraction(result, state, &material, ior_in, ior_out);
    clamp_rgb(result, 0, 1);
    return 1;
}
