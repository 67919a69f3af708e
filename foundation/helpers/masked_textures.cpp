// Texture layering that also captures chosen layers as masks.
#include "accessors.h"
#include "bump_basis.h"
#include "masked_textures.h"
#include "texture_layering.h"

// Stores the layer's alpha or mean colour in each slot that names this position, and returns the
// blend scaled by those slots' factors. mtl_textures_masked presets the slots, then runs this from
// its layering callback.
double capture_texture_mask(int layer_position, double blend, float* capture_values,
                            int* capture_layers, int* capture_factors, Color* texel, int slot_count,
                            int capture_alpha) {
    for (int i = 0; i < slot_count; ++i) {
        // The sign test keeps a slot of -1 from matching a position of -1.
        if (capture_layers[i] < 0 || capture_layers[i] != layer_position) continue;
        capture_values[i] =
            capture_alpha ? texel->a
                          : static_cast<float>((double(texel->r) + texel->g + texel->b) / 3.0);
        // Factors of matching slots multiply: blend 0.8 with factors 1 and 0 returns 0, yet both
        // slots keep the captured value.
        blend *= capture_factors[i];
    }
    return blend;
}

void mtl_textures_masked(RenderState* state, MaterialParams* copy, MaterialParams* block,
                         Vector3* normal, float* normal_dot_dir, float* capture_values,
                         int* capture_layers, int* capture_factors, int slot_count,
                         int capture_alpha) {
    // Must come before the layering, so that a slot no layer matches still holds the preset.
    for (int i = 0; i < slot_count; ++i)
        capture_values[i] = uncaptured_mask_value;
    const LayeringRules rules = {1.0f / 3.0f, false, !shading_reduced(state), texture_bump_basis};
    apply_texture_layers(state, copy, block, normal, normal_dot_dir, rules,
                         [&](int position, const TextureLayer& layer, Color texel) {
                             // The texel is the callback's own copy, so its address is valid only
                             // during this call.
                             return static_cast<float>(capture_texture_mask(
                                 position, layer.blend, capture_values, capture_layers,
                                 capture_factors, &texel, slot_count, capture_alpha));
                         });
}
