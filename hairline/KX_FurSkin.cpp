// furSkin: the base material's pipeline through the renderer, or, for a fur build's sampling
// ray, the skin's colours and texture values handed to the building thread's record.
#include "KX_FurSkin.h"

#include "accessors.h"
#include "bump_basis.h"
#include "export.h"
#include "fur_material_steps.h"
#include "renderer.h"
#include "texture_layering.h"

FurSkinCode decode_fur_skin_code(int code) {
    const int r = code % 1000000;
    return {code / 1000000 - 1,        r / 100000 - 1, (r % 100000) / 10000 - 1,
            (r % 10000) / 1000 - 1,    (r % 1000) / 100 - 1, r % 100};
}

void skin_texture_layers(RenderState* state, MaterialParams* copy, const MaterialParams* params,
                         Vector3* normal, float* cosine, const FurSkinCode& layers,
                         FurThreadRecord* record) {
    const LayeringRules rules = {1.0f / 3, false, !shading_reduced(state), texture_bump_basis};
    const int slot_layers[fur_slot_count] = {layers.length_layer, layers.density_layer,
                                             layers.thickness_layer, layers.diffuse_layer,
                                             layers.tip_color_layer};
    // Called for each layer that takes part, with its texel before any weight.
    auto take_part = [&](int position, const TextureLayer& layer, const Color& texel) {
        if (record) {
            for (int slot = 0; slot < fur_slot_count; ++slot) {
                if (slot_layers[slot] == position + 1) record->texture_slots[slot] = texel;
            }
        }
        return layer.blend;
    };
    apply_texture_layers(state, copy, params, normal, cosine, rules, take_part);
}

SHADER_EXPORT void furSkin_init(RenderState*, MaterialParams*, int*) {}

SHADER_EXPORT void furSkin_exit(RenderState*, MaterialParams*) {}

SHADER_EXPORT int furSkin(Color* result, RenderState* state, MaterialParams* params) {
    const FurSkinCode code = decode_fur_skin_code(state->user_word);
    FurThreadRecord* record = nullptr;
    if (FurInstance* instance = find_fur_instance(code.id, 0)) {
        record = fur_thread_record(instance, state);
        if (record && record->mode != FUR_SAMPLING) record = nullptr;
    }
    float ior_in = 0, ior_out = 0;
    // A sampling call neither shades nor traces: it only hands the skin's values over.
    if (!record && fur_material_opening(result, state, params, &ior_in, &ior_out,
                                        mi_mtl_refraction_index)) {
        return 1;
    }
    MaterialParams copy = *params;
    skin_texture_layers(state, &copy, params, &state->normal, &state->normal_dot_dir, code, record);
    mi_mtl_static_blur(state, &copy);
    if (record) {
        record->skin_ambient = copy.ambient;
        record->skin_diffuse = copy.diffuse;
        record->skin_specular = copy.specular;
        record->skin_ambience = copy.ambience;
        return 1;
    }
    return fur_material_shading(result, state, &copy, params, ior_in, ior_out);
}
