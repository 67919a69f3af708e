// ProxyTxt: an image texture through the placement, whose output range the instance init adjusts
// in the block itself (before any render thread reads it).
#include "KX_ProxyTxt.h"

#include "export.h"
#include "start_up_line.h"
#include "texture_placement.h"

namespace {

// Looks up an image at the placed coordinate, after instance init has rewritten the placement's
// bounds. The order matters: place_texture receives the same placement that init changes, so each
// later call sees the new range.
constexpr ShaderIdentity proxy_txt{"KX_ProxyTxt", texture2d_shaders_module, "1.00"};

void replace_if_equal(float& bound, float old_value, float new_value) {
    // The match is exact, without tolerance: with old 0 and new 0.25, a bound of 0 becomes 0.25
    // but 0.001 stays.
    if (bound == old_value) bound = new_value;
}

} // namespace

SHADER_EXPORT void ProxyTxt_init(RenderState*, ProxyTxtParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader(proxy_txt, init_request, true);
        // A null block marks the start-up call, so leaving here keeps the code below from
        // dereferencing it.
        return;
    }
    TexturePlacement& placement = params->placement;
    replace_if_equal(placement.u_min, params->old_u_min, params->new_u_min);
    replace_if_equal(placement.v_min, params->old_v_min, params->new_v_min);
    replace_if_equal(placement.u_max, params->old_u_max, params->new_u_max);
    replace_if_equal(placement.v_max, params->old_v_max, params->new_v_max);
}

SHADER_EXPORT void ProxyTxt_exit(RenderState*, ProxyTxtParams*) {}

SHADER_EXPORT int ProxyTxt(Color* result, RenderState* state, ProxyTxtParams* params) {
    const std::optional<PlacedCoordinate> placed = place_texture(result, state, &params->placement);
    if (!placed) return 0;
    Vector3 coordinate = look_up_coordinate(state, *placed);
    return mi_lookup_color_texture(result, state, params->image_texture, &coordinate);
}
