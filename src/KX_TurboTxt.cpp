// TurboTxt: two colours mixed by a thresholded octave sum of noise over the placed (u, v), with a
// faint alpha from a finer noise. The block is read as it stands.

#include <algorithm>

#include "export.h"
#include "fractal_noise.h"
#include "gradient_noise.h"
#include "KX_TurboTxt.h"
#include "placement.h"
#include "smooth_rise.h"
#include "start_up_line.h"
#include "vector_arithmetic.h"

namespace {

const Color failed_texture = {0, 0, 0, -1};

// Where the coarse noise stays below this, the mix fades towards color_a.
constexpr float fade_below = 0.08f;
constexpr float alpha_scale = 0.035f;

} // namespace

SHADER_EXPORT void TurboTxt_init(RenderState*, TurboTxtParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader({"KX_TurboTxt", texture2d_shaders_module, "1.00"}, init_request, false);
    }
}

SHADER_EXPORT void TurboTxt_exit(RenderState*, TurboTxtParams*) {}

SHADER_EXPORT int TurboTxt(Color* result, RenderState* state, TurboTxtParams* params) {
    float uv[2];
    if (params == nullptr || !mi_remap_parameter(uv, &state->texture_coord, state,
                                                 &params->placement)) {
        *result = failed_texture;
        return 0;
    }
    const float u = uv[0] * params->frequency, v = uv[1] * params->frequency;
    const float n = std::clamp(fractal_noise_2d(u, v, params->octaves, params->gain), 0.0f, 1.0f);
    float t = static_cast<float>(smooth_rise(1 - params->threshold, params->softness, n));
    const float e = std::clamp(gradient_noise_2d(u, v), 0.0f, fade_below);
    t = t * (e / fade_below);
    t = t * t;
    result->r = t * params->color_b.r + (1 - t) * params->color_a.r;
    result->g = t * params->color_b.g + (1 - t) * params->color_a.g;
    result->b = t * params->color_b.b + (1 - t) * params->color_a.b;
    result->a = t * alpha_scale * gradient_noise_2d(10 * u, 10 * v);
    clamp_rgb(result, 0, 1);
    return 1;
}
