// TirolMat: the base material's pipeline through the renderer, its texture step capturing the
// mask layer, the shininess set from the mask before the illumination; the colour clamped.
#include "KX_TirolMat.h"

#include "export.h"
#include "masked_textures.h"
#include "material_frame.h"
#include "renderer.h"
#include "start_up_line.h"
#include "vector_arithmetic.h"

// Linear blend by the mask, with m not clamped, so a mask outside 0 to 1 extrapolates. With
// shiny_mask_one 50, shiny_mask_zero 10 and m 0.25 it gives 12.5 + 7.5 = 20.
float masked_shininess(const TirolMatParams* params, float m) {
    return params->shiny_mask_one * m + params->shiny_mask_zero * (1 - m);
}

SHADER_EXPORT void TirolMat_init(RenderState*, TirolMatParams* params, int* init_request) {
    // Only the call without a parameter block does any work; an instance needs no set-up.
    if (params == nullptr) {
        start_up_shader({"KX_TirolMat", material_shaders_module, "1.01"}, init_request, false);
    }
}

SHADER_EXPORT void TirolMat_exit(RenderState*, TirolMatParams*) {}

SHADER_EXPORT int TirolMat(Color* result, RenderState* state, TirolMatParams* params) {
    MaterialCall call{result, state, &params->material, {}};
    // Gives masked_shiny a defined value to blend with even if the texture step captures no mask.
    float mask = uncaptured_mask_value;
    const auto masked_textures = [params, &mask](MaterialCall& c) {
        int layer = layer_position(params->mask_layer);
        int weight = params->mask_layer_weight;
        mtl_textures_masked(c.state, &c.copy, c.block, &c.state->normal, &c.state->normal_dot_dir,
                            &mask, &layer, &weight, 1, params->mask_from_alpha);
    };
    const auto masked_shiny = [params, &mask](MaterialCall& c) {
        // Changes this call's copy only; the shared parameter block keeps its own shininess for
        // later hits.
        c.copy.shiny = masked_shininess(params, mask);
    };
    // A value here means the call is already finished, so it returns without illumination, tracing
    // or the final clamp.
    if (const std::optional<int> ended = open_material_call(call, masked_textures, masked_shiny)) {
        return *ended;
    }
    mi_mtl_illumination(result, state, &call.copy, call.block, call.ior_in, call.ior_out);
    mi_mtl_reflection(result, state, &call.copy);
    mi_mtl_refraction(result, state, &call.copy, call.ior_in, call.ior_out);
    // Comes last so that the limit applies to the finished colour, not to the separate steps.
    clamp_rgb(result, 0, 1);
    return 1;
}
