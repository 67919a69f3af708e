// driveRefraction: scales the material's index of refraction by a texel of one of its layers, then
// runs the base pipeline on that changed block.
#include "KX_DriveRefraction.h"

#include "accessors.h"
#include "export.h"
#include "material_frame.h"
#include "renderer.h"
#include "start_up_line.h"

namespace {

constexpr float lowest_usable_alpha = -0.001f;

} // namespace

int lookup_layer_texel(RenderState* state, const MaterialParams* block, int k, Color* texel) {
    if (k < 1 || k > block->textures.count) return 0;
    const TextureLayer& layer = *array_element(block->textures, k - 1);
    if (state->texture_spaces == nullptr || layer.space < 0) return 0;
    return mi_lookup_color_texture(texel, state, layer.texture,
                                   &state->texture_spaces[layer.space]) &&
                   texel->a >= lowest_usable_alpha
               ? 1
               : 0;
}

SHADER_EXPORT void driveRefraction_init(RenderState*, DriveRefractionParams* params,
                                        int* init_request) {
    if (params == nullptr) {
        start_up_shader({"KX_DriveRefraction", material_shaders_module, "1.00"}, init_request,
                        true);
    }
}

SHADER_EXPORT void driveRefraction_exit(RenderState*, DriveRefractionParams*) {}

SHADER_EXPORT int driveRefraction(Color* result, RenderState* state,
                                  DriveRefractionParams* params) {
    // The arrays are pointers, so the changed block reaches the same layers and light lists.
    MaterialParams block = params->material;
    Color texel = {0, 0, 0, 0};
    if (params->ior_layer != 0 && lookup_layer_texel(state, &block, params->ior_layer, &texel)) {
        block.ior *= params->ior_from_alpha ? texel.a : (texel.r + texel.g + texel.b) / 3;
    }
    MaterialCall call{result, state, &block, {}};
    if (const std::optional<int> ended = open_material_call(call)) return *ended;
    mi_mtl_illumination(result, state, &call.copy, &block, call.ior_in, call.ior_out);
    mi_mtl_reflection(result, state, &call.copy);
    mi_mtl_refraction(result, state, &call.copy, call.ior_in, call.ior_out);
    return 1;
}
