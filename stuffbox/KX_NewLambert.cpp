// NewLambert: each light of both lists gives diffuse light only, by the A and B terms of the
// qualitative rough-diffuse model; the rest is the base material's pipeline.
#include "KX_NewLambert.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "export.h"
#include "material_frame.h"
#include "renderer.h"
#include "start_up_line.h"
#include "vector_arithmetic.h"

namespace {

// The angle of a cosine from the nearer side of the surface. Cosines of unit vectors may round
// just past 1.
double folded_angle(float cosine) {
    const double angle = std::acos(std::clamp(static_cast<double>(cosine), -1.0, 1.0));
    return cosine < 0 ? std::numbers::pi - angle : angle;
}

void rough_diffuse_light(MaterialCall& call, const ArrivingLight& light,
                         const NewLambertParams* params) {
    const RenderState* state = call.state;
    const double theta_r = folded_angle(state->normal_dot_dir);
    const double theta_i = folded_angle(light.cosine);
    const double alpha = std::max(theta_r, theta_i), beta = std::min(theta_r, theta_i);
    const RoughDiffuseTerms terms = rough_diffuse_terms(params->roughness);
    const Vector3 d = state->direction, n = state->normal, l = light.direction;
    const float g = dot(n, l) * dot(n, d) - dot(d, l);
    const float c = g > 0 ? g / static_cast<float>(std::sqrt(double(length(d)) * length(l))) : 0;
    const float f = static_cast<float>(terms.a + terms.b * c * std::sin(alpha) * std::tan(beta)) *
                    params->diffuse_scale * light.cosine;
    add_product_rgb(call.result, call.copy.diffuse, light.color, f);
}

// Both lists alike, diffuse only, whatever the mode.
void new_lambert_illumination(MaterialCall& call, const NewLambertParams* params) {
    illuminate(call, [&](MaterialCall& c, const ArrivingLight& light) {
        rough_diffuse_light(c, light, params);
    });
}

} // namespace

RoughDiffuseTerms rough_diffuse_terms(float roughness) {
    const float s2 = roughness * roughness;
    return {1 - 0.5f * s2 / (s2 + 0.33f), 0.45f * s2 / (s2 + 0.09f)};
}

SHADER_EXPORT void NewLambert_init(RenderState*, NewLambertParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader({"KX_NewLambert", material_shaders_module, "1.01"}, init_request, false);
    }
}

SHADER_EXPORT void NewLambert_exit(RenderState*, NewLambertParams*) {}

SHADER_EXPORT int NewLambert(Color* result, RenderState* state, NewLambertParams* params) {
    return shade_material_frame(
        result, state, &params->material,
        [&](MaterialCall& call) { new_lambert_illumination(call, params); },
        [](MaterialCall& call) { mi_mtl_reflection(call.result, call.state, &call.copy); });
}
