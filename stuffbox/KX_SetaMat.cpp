// SetaMat: the renderer's base material, then the sheen on the colours it gives the eye and the
// rays it traces. Shadow and photon rays keep the base material's answer.
#include "KX_SetaMat.h"

#include <cmath>

#include "color_space.h"
#include "export.h"
#include "renderer.h"
#include "start_up_line.h"
#include "vector_arithmetic.h"

void apply_silk_sheen(Color* result, float normal_dot_dir, const SetaMatParams* params) {
    const float desaturation = params->edge_desaturation;
    Hsv hsv = rgb_to_hsv(*result);
    hsv.s *= (1 - desaturation) + desaturation * std::fabs(normal_dot_dir);
    hsv_to_rgb(hsv, *result);

    const float facing = -normal_dot_dir;
    Color sheen = {0, 0, 0, 0};
    add_scaled_rgb(&sheen, params->edge_colour, 0.5f * (1 - facing));
    add_scaled_rgb(&sheen, params->facing_colour, 0.5f * facing);
    scale_rgb(result, 1 - params->sheen_amount);
    add_scaled_rgb(result, sheen, params->sheen_amount);
}

SHADER_EXPORT void SetaMat_init(RenderState*, SetaMatParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader({"KX_SetaMat", material_shaders_module, "1.00"}, init_request, false);
    }
}

SHADER_EXPORT void SetaMat_exit(RenderState*, SetaMatParams*) {}

SHADER_EXPORT int SetaMat(Color* result, RenderState* state, SetaMatParams* params) {
    const int base = soft_material(result, state, &params->material);
    if (state->ray_type == RAY_SHADOW || is_photon_ray(state->ray_type)) return base;
    apply_silk_sheen(result, state->normal_dot_dir, params);
    return 1;
}
