// Puddles: water puddles, wet rims and dry ground over the base material, sorted by a mask taken
// from fractal noise over the object-space point or from one of the material's texture layers.

#include <algorithm>
#include <cmath>

#include "accessors.h"
#include "bump_basis.h"
#include "export.h"
#include "KX_Puddles.h"
#include "fractal_noise.h"
#include "mask_layer_steps.h"
#include "renderer.h"
#include "start_up_line.h"
#include "vector_arithmetic.h"
#include "zoned_material.h"

namespace {

// Sorts a shaded point into puddle, rim, blend or dry ground by comparing a mask value with two
// thresholds, and changes the base material and the normal to suit. Puddles copies its fields,
// then hands shade_zoned_material a mask description and a callback. The callback runs
// classify_puddle_zone, which takes the mask from the captured texture value or from noise, edits
// zone.material in place and bumps state->normal. Low mask values are the wettest, so the zones
// follow each other from puddle to dry as the mask rises.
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

void puddle_noise_bump(RenderState* state, const PuddlesSettings& p, const Vector3& scaled,
                       double m, float strength) {
    auto noise = [&](float x, float y, float z) {
        return fractal_noise_3d_normalized(x, y, z, p.noise_octaves, p.noise_persistence);
    };
    Vector3 d;
    d.x = static_cast<float>((noise(scaled.x + 0.1f, scaled.y, scaled.z) - m) * strength);
    d.y = static_cast<float>((noise(scaled.x, scaled.y + 0.1f, scaled.z) - m) * strength);
    d.z = static_cast<float>((noise(scaled.x, scaled.y, scaled.z + 0.1f) - m) * strength);
    // The old normal's weight and the three offsets add up to 1. With d = (0.1, 0.05, -0.02), k is
    // 0.87; with strength 0, k is 1 and d adds nothing.
    const float k = 1 - d.x - d.y - d.z;
    state->normal = state->normal * k + d;
    finish_bump(state);
}

void puddle_texture_bump(RenderState* state, PuddlesParams* block, int layer_number, double m,
                         float strength) {
    const MaskLayer mask = find_mask_layer(&block->material, layer_number);
    // Without the layer the normal stays as it was, and finish_bump is skipped too.
    if (mask.layer == nullptr) return;
    if (mask.layer->bump_type == BUMP_SOLID_TEXTURE) {
        // A solid texture is compared with its own value at the point, so m plays no part in this
        // branch.
        const SolidSteps c = solid_steps(state, mask);
        const float c0 = c.at_point;
        state->normal =
            state->normal + Vector3{c.moved[0] - c0, c.moved[1] - c0, c.moved[2] - c0} * strength;
    } else {
        auto slope = [&](const TextureStep& step) {
            // An intensity of 0.6 against m = 0.5, with sign 1 and strength 2, gives a slope of
            // 0.2.
            return static_cast<float>((step.intensity - m) * step.sign * strength);
        };
        const TextureStep u_step = texture_step(state, mask, true);
        if (!u_step.found) return;
        const TextureStep v_step = texture_step(state, mask, false);
        if (!v_step.found) return;
        float a = slope(u_step), b = slope(v_step);
        Vector3 u{}, v{};
        texture_bump_basis(state, mask.layer->bump_type, mask.layer->space, &u, &v);
        // The signs must flip before the blend below, because the old normal's weight is computed
        // from a and b.
        if (mask.layer->bump_type == BUMP_TRIANGLE_INVERTED) {
            a = -a;
            b = -b;
        }
        state->normal = u * a + v * b + state->normal * (1 - a - b);
    }
    finish_bump(state);
}

// scaled matters only for the noise mask; with a texture mask it is still zero and goes unread.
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
    // The mode is only ever raised, so a base material already at 2 or above keeps its mode even
    // with puddle_specular off.
    material.mode = std::max(material.mode, p.puddle_specular ? 2 : 1);
}

void shade_rim_zone(MaterialParams& material, const PuddlesSettings& p) {
    material.reflectivity = p.rim_reflectivity;
    material.shiny = p.rim_shiny;
}

// t is the rim's share and s the base's. At t = 0.25, a base reflectivity of 0.4 and a rim value
// of 0.8 give 0.5.
void shade_blend_zone(MaterialParams& material, const PuddlesSettings& p, double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double s = 1 - t;
    material.reflectivity = static_cast<float>(material.reflectivity * s + p.rim_reflectivity * t);
    material.shiny = static_cast<float>(material.shiny * s + p.rim_shiny * t);
    if (p.rim_specular == 0 && material.mode <= 1) {
        material.mode = std::max(material.mode, 1);
        return;
    }
    // Past the return above, this is true when exactly one side has a highlight. The colour is
    // then scaled by that side's share: at t = 0.25, k is 0.25 for a rim-only highlight and 0.75
    // for a base-only one. With highlights on both sides the colour stays whole.
    if (p.rim_specular == 0 || material.mode < 2) {
        const double k = (p.rim_specular ? t : 0) + (material.mode >= 2 ? s : 0);
        material.specular.r = static_cast<float>(material.specular.r * k);
        material.specular.g = static_cast<float>(material.specular.g * k);
        material.specular.b = static_cast<float>(material.specular.b * k);
    }
    material.mode = std::max(material.mode, 2);
}

int classify_puddle_zone(const ZoneInput& zone, PuddlesParams* block, const PuddlesSettings& p) {
    RenderState* state = zone.state;
    MaterialParams& material = zone.material;
    ZoneThresholds t;
    double m;
    Vector3 scaled{};
    if (p.texture_mask) {
        t = texture_mask_thresholds(p.puddle_low, p.puddle_high);
        m = zone.captured;
    } else {
        t = mapped_thresholds(p.puddle_low, p.puddle_high, 0.4, 0.3);
        // Kept for the bump as well, which must step away from the same point at which m was
        // taken.
        scaled = scaled_object_point(state, p.noise_frequency);
        m = fractal_noise_3d_normalized(scaled.x, scaled.y, scaled.z, p.noise_octaves,
                                        p.noise_persistence);
    }
    // If hi is not above lo, the rim and blend ranges are empty and a value above lo goes straight
    // to dry.
    const double lo = t.lo, hi = t.hi, mid = (lo + hi) / 2;

    if (m <= lo) {
        // Must come before the bump, which builds on the restored normal; the other zones bump the
        // normal they find.
        zone.restore_normal();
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
        // Falls from 1 at mid to 0 at hi. With lo = 0.2 and hi = 0.6, mid is 0.4, and m = 0.5
        // gives 0.5.
        const double t_blend = hi <= mid ? 1.0 : (hi - m) / (hi - mid);
        shade_blend_zone(material, p, t_blend);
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
    const MaskSource mask{p.texture_mask != 0, p.mask_layer, p.mask_weight};
    return shade_zoned_material(result, state, &params->material, mask, [&](ZoneInput& zone) {
        classify_puddle_zone(zone, params, p);
        return ZoneOutcome::light;
    });
}
