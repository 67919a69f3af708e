// MultiPatinae: two Kubelka-Munk patina layers over the base material, worn away by a wear
// amount; thicknesses and wear can vary by three mask layers of the material's textures.

#include <algorithm>
#include <cmath>

#include "accessors.h"
#include "export.h"
#include "KX_MultiPatinae.h"
#include "layered_material_opening.h"
#include "masked_textures.h"
#include "material.h"
#include "renderer.h"
#include "start_up_line.h"
#include "vector_arithmetic.h"

namespace {

// Pointers to members let one loop body serve red, green and blue; alpha is left out, so code that
// loops over this must set alpha elsewhere.
constexpr float Color::*rgb_channels[] = {&Color::r, &Color::g, &Color::b};

constexpr double km_scattering = 0.1; // per unit of thickness
// Serves both as the smallest thickness and colour treated as non-zero and as the smallest
// denominator that is divided by.
constexpr double km_guard = 0.0001;

// The shader's own fields, read through the parameter rule into a local copy.
struct MultiPatinaeSettings {
    MULTI_PATINAE_FIELDS(DECLARE_FIELD)
};

MultiPatinaeSettings copy_multi_patinae_params(RenderState* state,
                                               const MultiPatinaeParams* params) {
    MultiPatinaeSettings copy;
    MULTI_PATINAE_FIELDS(COPY_FIELD)
    return copy;
}

// Ambient and diffuse reflectance at level 0, the diffuse transmittance stack, and what each
// level adds to the specular reflectance.
struct PatinaStacks {
    Color ambient;
    Color diffuse;
    Color transmittance[3];
    Color specular[3]; // base, bottom layer, top layer
};

// Runs the same two-layer stack once each for ambient, diffuse and specular colours. Only the
// diffuse run's transmittances are kept; they later weight reflection and refraction.
PatinaStacks patina_stacks(const MultiPatinaeSettings& p, const MaterialParams& m, float d1,
                           float d2) {
    const PatinaStack ambient =
        patina_channel_stack(p.layer2_ambient, p.layer1_ambient, m.ambient, m.transparency, d1, d2);
    const PatinaStack diffuse =
        patina_channel_stack(p.layer2_diffuse, p.layer1_diffuse, m.diffuse, m.transparency, d1, d2);
    // A matte layer enters the specular stack with its diffuse colour, so it still covers what
    // lies below although its own highlight is skipped in add_light_terms.
    const PatinaStack specular = patina_channel_stack(
        p.layer2_matte ? p.layer2_diffuse : p.layer2_specular,
        p.layer1_matte ? p.layer1_diffuse : p.layer1_specular, m.specular, m.transparency, d1, d2);
    PatinaStacks stacks{};
    stacks.ambient = ambient.reflectance[0];
    stacks.diffuse = diffuse.reflectance[0];
    for (int level = 0; level < 3; ++level) stacks.transmittance[level] = diffuse.transmittance[level];
    // Differences of the cumulative reflectances give each level its own share, and the shares add
    // up to the full stack. With r = 0.5, 0.3, 0.1 the base adds 0.2, the bottom layer 0.2 and the
    // top layer 0.1.
    for (auto channel : rgb_channels) {
        const Color* r = specular.reflectance;
        stacks.specular[0].*channel = r[0].*channel - r[1].*channel;
        stacks.specular[1].*channel = r[1].*channel - r[2].*channel;
        stacks.specular[2].*channel = r[2].*channel;
    }
    return stacks;
}

// Adds one light's diffuse term to the result and, if asked for and the mode is 2 or 3, a
// highlight for each level that is not matte. A light that mi_trace_light rejects leaves the
// result untouched.
void add_light_terms(Color* result, RenderState* state, const MaterialParams& m,
                     const MultiPatinaeSettings& p, const PatinaStacks& stacks, Tag light,
                     bool with_highlights, float ior_in) {
    Color colour{};
    Vector3 direction{};
    float cosine = 0;
    if (!mi_trace_light(&colour, &direction, &cosine, state, light)) return;
    Color lit = stacks.diffuse;
    multiply_rgb(&lit, colour, cosine);
    add_scaled_rgb(result, lit, 1);
    if (!with_highlights || (m.mode != 2 && m.mode != 3)) return;

    struct Highlight {
        bool shown;
        float exponent;
        // A reference into stacks, which outlives the array, so no colour is copied.
        const Color& contribution;
    };
    const Highlight levels[] = {{true, m.shiny, stacks.specular[0]},
                                {!p.layer1_matte, p.layer1_shiny, stacks.specular[1]},
                                {!p.layer2_matte, p.layer2_shiny, stacks.specular[2]}};
    Vector3 view = -state->direction;
    for (const Highlight& level : levels) {
        if (!level.shown) continue;
        Color term;
        float s;
        if (m.mode == 2) {
            s = mi_phong_specular(level.exponent, state, &direction);
            term = level.contribution;
        } else {
            s = mi_blinn_specular(&direction, &view, &state->normal, m.shiny, ior_in);
            term = m.specular;
        }
        multiply_rgb(&term, colour, s);
        add_scaled_rgb(result, term, 1);
    }
}

// Starts from the stack's ambient reflectance and adds the lights on top. The light lists come
// from block, while the colours come from m, the copy that the textures have already altered.
void patina_illumination(Color* result, RenderState* state, const MaterialParams& m,
                         MaterialParams* block, const MultiPatinaeSettings& p,
                         const PatinaStacks& stacks, float ior_in) {
    // A fully transparent base gets no surface shading at all, not even from the patina layers;
    // the caller still adds reflection and refraction afterwards.
    if (m.transparency >= 1) {
        *result = {0, 0, 0, 0};
        return;
    }
    const OptionsRecord* options = state->options;
    // Mode 0, or both reduced-shading options together, gives the plain textured diffuse colour
    // with neither patina nor lights.
    if (m.mode == 0 || (options->reduced_shading_a && options->reduced_shading_b)) {
        *result = m.diffuse;
        result->a = 1;
        return;
    }
    *result = stacks.ambient;
    for (int k = 0; k < block->lights.count; ++k) {
        add_light_terms(result, state, m, p, stacks, *array_element(block->lights, k), true,
                        ior_in);
    }
    // Lights in this second list contribute their diffuse term but no highlights.
    for (int k = 0; k < block->diffuse_lights.count; ++k) {
        add_light_terms(result, state, m, p, stacks, *array_element(block->diffuse_lights, k),
                        false, ior_in);
    }
    result->a = 1;
}

// result = f result + (1 - f) kept, channel by channel.
void mix_towards_kept(Color* result, const Color& kept, const Color& f) {
    for (auto channel : rgb_channels) {
        result->*channel = f.*channel * result->*channel + (1 - f.*channel) * kept.*channel;
    }
}

float squared(float x) {
    return x * x;
}

} // namespace

// Closed-form Kubelka-Munk solution for one layer, given the reflectance it would have at infinite
// thickness. For r = 0.5 and thickness 10, a = 1.25, b = 0.75 and g = 0.75, giving a reflectance
// of about 0.41 and a transmittance of about 0.38. As g grows, the reflectance approaches 1 / (a +
// b) = 0.5.
KmLayer km_layer(float r_infinite, float thickness) {
    if (thickness < km_guard) return {0, 1};
    double r = r_infinite;
    if (!(r >= km_guard)) r = km_guard; // also a NaN
    // Keeping r below 1 keeps b above zero, and the lower bound keeps the division by 2r finite.
    if (r > 0.9999) r = 0.9999;
    const double a = 1 + (1 - r) * (1 - r) / (2 * r);
    const double b = std::sqrt(a * a - 1);
    const double g = km_scattering * b * thickness;
    const double tanh_g = std::tanh(g);
    const double r_denominator = b + a * tanh_g;
    KmLayer layer;
    layer.reflectance = r_denominator <= km_guard ? 1.0f : static_cast<float>(tanh_g / r_denominator);
    // At this depth the transmittance is of the order of e^-20, so it is taken as zero without
    // evaluating cosh and sinh, which grow exponentially.
    if (g >= 20) {
        layer.transmittance = 0;
    } else {
        const double t_denominator = b * std::cosh(g) + a * std::sinh(g);
        layer.transmittance = t_denominator <= km_guard ? 1.0f : static_cast<float>(b / t_denominator);
    }
    return layer;
}

// Layer 1 lies on top. The division by 1 - r1 r2 sums the endless bounces between the two layers:
// r1 = 0.2, t1 = 0.5, r2 = 0.4 gives 0.2 + 0.1 / 0.92, about 0.31.
float km_stack_reflectance(float r1, float t1, float r2) {
    const float d = 1 - r1 * r2;
    const float r = d >= km_guard ? r1 + t1 * t1 * r2 / d : 1.0f;
    return std::max(r, 0.0f);
}

float km_stack_transmittance(float r1, float t1, float r2, float t2) {
    const float d = 1 - r1 * r2;
    const float t = d >= km_guard ? t1 * t2 / d : 1.0f;
    return std::clamp(t, 0.0f, 1.0f);
}

// Wear eats the top layer first and then the bottom one. Wear 0.5 on a bottom of 1 and a top of
// 0.2 removes the top and leaves 0.7 of the bottom; wear beyond the total leaves both at zero.
PatinaErosion patina_erosion(float wear, float thickness1, float thickness2) {
    float w = std::max(wear, 0.0f), d1 = std::max(thickness1, 0.0f),
          d2 = std::max(thickness2, 0.0f);
    if (d1 + d2 < w) {
        d1 = d2 = 0;
    } else if (w > d2) {
        d1 -= w - d2;
        d2 = 0;
    } else {
        d2 -= w;
    }
    return {w, std::max(d1, 0.0f), std::max(d2, 0.0f)};
}

// Works downwards: index 2 is the top layer alone, 1 both layers, and 0 both layers over the base.
// Each level needs the one above it, so the order matters.
PatinaStack patina_channel_stack(const Color& top, const Color& bottom, const Color& base,
                                 float base_transparency, float d1, float d2) {
    // A dark colour still lets some light through in the transmittance.
    const float floor1 = std::min(0.1f * d1, 0.1f), floor2 = std::min(0.1f * d2, 0.1f);
    PatinaStack stack{};
    Color* r = stack.reflectance;
    Color* t = stack.transmittance;
    for (auto c : rgb_channels) {
        KmLayer layer = km_layer(top.*c, d2);
        r[2].*c = layer.reflectance;
        // The reflectance is stored before this replacement, so the floor colour affects only
        // transmittances here and whatever is derived from them further down.
        if (top.*c < floor2) layer = km_layer(floor2, d2);
        t[2].*c = km_stack_transmittance(0, 1, layer.reflectance, layer.transmittance);
        layer = km_layer(bottom.*c, d1);
        r[1].*c = km_stack_reflectance(r[2].*c, t[2].*c, layer.reflectance);
        if (bottom.*c < floor1) layer = km_layer(floor1, d1);
        t[1].*c = km_stack_transmittance(r[2].*c, t[2].*c, layer.reflectance, layer.transmittance);
        r[0].*c = km_stack_reflectance(r[1].*c, t[1].*c, base.*c);
        t[0].*c = km_stack_transmittance(r[1].*c, t[1].*c, base.*c, base_transparency);
    }
    return stack;
}

SHADER_EXPORT void MultiPatinae_init(RenderState*, MultiPatinaeParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader({"KX_MultiPatinae", material_shaders_module, "1.01"}, init_request, false);
    }
}

SHADER_EXPORT void MultiPatinae_exit(RenderState*, MultiPatinaeParams*) {}

// Textures are applied first because they also capture the masks; the masks then scale wear and
// thickness, erosion fixes the final thicknesses, and the stacks built from those drive
// illumination, reflection and refraction in turn.
SHADER_EXPORT int MultiPatinae(Color* result, RenderState* state, MultiPatinaeParams* params) {
    const MultiPatinaeSettings p = copy_multi_patinae_params(state, params);
    MaterialParams* block = &params->material;
    float ior_in = 1, ior_out = 1;
    const bool shadow = state->ray_type == RAY_SHADOW;
    if (!open_layered_material(result, state, block, ior_in, ior_out)) return 1;
    // Textures and the later overrides change this copy, leaving the scene's own block as it was.
    MaterialParams m = *block;

    // Capture slots: wear, bottom layer, top layer.
    float masks[3] = {uncaptured_mask_value, uncaptured_mask_value, uncaptured_mask_value};
    // A position of -1 marks a slot without a mask layer.
    int layers[3] = {p.wear_use_mask ? layer_position(p.wear_mask_layer) : -1,
                     p.layer1_use_mask ? layer_position(p.layer1_mask_layer) : -1,
                     p.layer2_use_mask ? layer_position(p.layer2_mask_layer) : -1};
    int factors[3] = {p.wear_mask_weight ? 1 : 0, p.layer1_mask_weight ? 1 : 0,
                      p.layer2_mask_weight ? 1 : 0};
    mtl_textures_masked(state, &m, block, &state->normal, &state->normal_dot_dir, masks, layers,
                        factors, 3, 0);
    mi_mtl_static_blur(state, &m);
    // Shadow rays leave here, so wear and patina thickness have no effect on shadows.
    if (shadow) return mi_mtl_compute_shadow(result, &m);

    const PatinaErosion e = patina_erosion(p.wear * masks[0], p.layer1_thickness * masks[1],
                                           p.layer2_thickness * masks[2]);
    const PatinaStacks stacks = patina_stacks(p, m, e.d1, e.d2);
    patina_illumination(result, state, m, block, p, stacks, ior_in);

    // Each level's mirror is seen through the layers above it, in and out.
    const Color* td = stacks.transmittance;
    // Thickness scales the strength by d / (d + 1): none at 0, half at 1, three quarters at 3. A
    // layer worn away therefore stops mirroring.
    float k1 = p.layer1_reflectivity * e.d1 / (e.d1 + 1);
    float k2 = p.layer2_reflectivity * e.d2 / (e.d2 + 1);
    if (m.reflectivity > 0 || k1 > 0 || k2 > 0) {
        Color f{};
        for (auto c : rgb_channels) {
            f.*c = m.reflectivity * squared(td[1].*c) + k1 * squared(td[2].*c) + k2;
        }
        const Color kept = *result;
        // Strength is already contained in f, which differs by channel, so the scalar is set to 1
        // to keep it from being counted twice.
        m.reflectivity = 1;
        mi_mtl_reflection(result, state, &m);
        mix_towards_kept(result, kept, f);
    }
    // Each level's transparency is seen through the layers down to and including itself.
    k1 = p.layer1_transparency * e.d1 / (e.d1 + 1);
    k2 = p.layer2_transparency * e.d2 / (e.d2 + 1);
    if (m.transparency > 0 || k1 > 0 || k2 > 0) {
        Color f{};
        for (auto c : rgb_channels) {
            f.*c = m.transparency * squared(td[0].*c) + k1 * squared(td[1].*c) +
                   k2 * squared(td[2].*c);
        }
        // The kept colour now includes any reflection mixed in above, so refraction is blended
        // over both.
        const Color kept = *result;
        m.transparency = 1;
        mi_mtl_refraction(result, state, &m, ior_in, ior_out);
        mix_towards_kept(result, kept, f);
    }
    return 1;
}
