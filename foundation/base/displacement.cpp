// The base displacement shader and the static-blur pass-through.
#include <cstring>

#include "accessors.h"
#include "displacement.h"
#include "renderer.h"
#include "texel_values.h"

// The weighted sum of the layers' alphas or intensities. A layer whose look-up fails adds
// nothing, and a layer of weight 0 is not looked up at all.
int soft_displace(float* result, RenderState* state, DisplaceParams* params) {
    *result = 0;
    for (int k = 0; k < params->layers.count; ++k) {
        const DisplaceLayer& layer = *array_element(params->layers, k);
        if (layer.weight == 0) continue;
        Vector3* coordinate = texture_space(state, layer.space);
        Color texel = {0, 0, 0, 0};
        if (!coordinate || !mi_lookup_color_texture(&texel, state, layer.texture, coordinate))
            continue;
        const float value = layer.value_source == 1 ? texel.a : base_intensity(texel);
        *result += layer.weight * value;
    }
    return 1;
}

int soft_staticblur(Color* result, RenderState*, StaticBlurParams* params) {
    std::memcpy(result, &params->blur_value, sizeof params->blur_value);
    return 1;
}

int soft_displace_version() {
    return 1;
}
int soft_staticblur_version() {
    return 1;
}
