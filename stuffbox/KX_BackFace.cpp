// TwoSides: the base material's pipeline through the renderer, on the front material or, where
// the ray meets the back side, on a copy holding the back side's values; the block the renderer
// passed is never changed.
#include "KX_BackFace.h"

#include "export.h"
#include "masked_textures.h"
#include "material_frame.h"
#include "renderer.h"
#include "start_up_line.h"

// The first flag set wins: lambert and phong together give 1, and no flag gives 3.
int back_side_mode(const TwoSidesParams* params) {
    if (params->back_constant) return 0;
    if (params->back_lambert) return 1;
    if (params->back_phong) return 2;
    return 3;
}

// Starts from a full copy, so fields without a back value keep the front material's.
MaterialParams back_side_material(const TwoSidesParams* params) {
    MaterialParams back = params->material;
    back.ambient = params->back_ambient;
    back.diffuse = params->back_diffuse;
    back.specular = params->back_specular;
    back.shiny = params->back_shiny;
    back.reflectivity = params->back_reflectivity;
    back.transparency = params->back_transparency;
    back.ior = params->back_ior;
    back.mode = back_side_mode(params);
    return back;
}

SHADER_EXPORT void TwoSides_init(RenderState*, TwoSidesParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader({"KX_BackFace", material_shaders_module, "2.00"}, init_request, false);
    }
}

SHADER_EXPORT void TwoSides_exit(RenderState*, TwoSidesParams*) {}

SHADER_EXPORT int TwoSides(Color* result, RenderState* state, TwoSidesParams* params) {
    // Shadow rays see the front material only.
    const bool back = state->back_side != 0 && state->ray_type != RAY_SHADOW;
    // Declared outside the condition because call.block may point to it until the last pipeline
    // step.
    MaterialParams back_material;
    if (back) back_material = back_side_material(params);
    MaterialCall call{result, state, back ? &back_material : &params->material, {}};
    // Without side_layers both sides get the ordinary texturing.
    const auto side_textures = [params, back](MaterialCall& c) {
        if (!params->side_layers) {
            base_material_textures(c);
            return;
        }
        float captured[2];
        int layers[2] = {layer_position(params->front_layer), layer_position(params->back_layer)};
        // Each weight multiplies its layer's blend weight, so the layer of the side not being
        // shaded drops out: a back hit gives 0 and 1. Shadow rays count as front and use the front
        // layer.
        int weights[2] = {back ? 0 : 1, back ? 1 : 0};
        mtl_textures_masked(c.state, &c.copy, c.block, &c.state->normal, &c.state->normal_dot_dir,
                            captured, layers, weights, 2, 1);
    };
    // A value here means the call is already finished; it is returned and no lighting is done.
    if (const std::optional<int> ended = open_material_call(call, side_textures)) return *ended;
    // The lighting steps read the textured copy and the refraction indices held in call, so they
    // must come after the opening. Illumination also takes the block, which texturing has not
    // changed.
    mi_mtl_illumination(result, state, &call.copy, call.block, call.ior_in, call.ior_out);
    mi_mtl_reflection(result, state, &call.copy);
    mi_mtl_refraction(result, state, &call.copy, call.ior_in, call.ior_out);
    return 1;
}
