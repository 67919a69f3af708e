// PsychoTxt: the base colour in hue, saturation and value, each cycled along the coordinate.
#include "KX_PsychoTxt.h"

#include <algorithm>
#include <cmath>

#include "color_ramps.h"
#include "color_space.h"
#include "export.h"
#include "start_up_line.h"
#include "texture_placement.h"

namespace {

constexpr ShaderIdentity psycho_txt{"KX_PsychoTxt", texture2d_shaders_module, "1.00"};

double fraction(double x) {
    const double f = std::fmod(x, 1.0);
    return f < 0 ? f + 1 : f;
}

// x and y of the state's point in a space, scaled to unit length when it has one.
PlacedCoordinate unit_point(RenderState* state, void (*to_space)(RenderState*, Vector3*, Vector3*)) {
    Vector3 p{};
    to_space(state, &p, &state->point);
    const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (length != 0) p = Vector3{p.x / length, p.y / length, p.z / length};
    return {p.x, p.y};
}

// Outside texture space the shader applies the placement's repeats and exchange itself.
PlacedCoordinate tiled(const TexturePlacement& placement, PlacedCoordinate c) {
    double p = c.u, q = c.v;
    if (placement.u_repeat > 0) p = fraction(p * placement.u_repeat);
    if (placement.v_repeat > 0) q = fraction(q * placement.v_repeat);
    if (placement.swap_uv) std::swap(p, q);
    return {float(p), float(q)};
}

// The coordinate of the first space set; texture space when none is.
std::optional<PlacedCoordinate> coordinate(Color* result, RenderState* state, PsychoTxtParams* p) {
    if (p->texture_space || !(p->world_space || p->object_space || p->raster_space))
        return place_texture(result, state, &p->placement);
    if (p->world_space) return tiled(p->placement, unit_point(state, mi_point_to_world));
    if (p->object_space) return tiled(p->placement, unit_point(state, mi_point_to_object));
    const CameraRecord& camera = *state->camera;
    return tiled(p->placement, {state->raster_x / float(camera.x_resolution),
                                state->raster_y / float(camera.y_resolution)});
}

} // namespace

SHADER_EXPORT void PsychoTxt_init(RenderState*, PsychoTxtParams* params, int* init_request) {
    if (params == nullptr) start_up_shader(psycho_txt, init_request, false);
}

SHADER_EXPORT void PsychoTxt_exit(RenderState*, PsychoTxtParams*) {}

// Alpha 1: the texture layers read alpha as a weight.
SHADER_EXPORT int PsychoTxt(Color* result, RenderState* state, PsychoTxtParams* params) {
    const std::optional<PlacedCoordinate> placed = coordinate(result, state, params);
    if (!placed) return 0;
    const double p = placed->u;
    const double width = (1 - double(params->smoothness)) * 0.25;
    const double layer = fraction(placed->v);
    Hsv hsv = rgb_to_hsv(params->color);
    if (params->cycle_hue) {
        hsv.h = float(fraction(hsv.h + p));
        // Not wrapped: hsv_to_rgb wraps it.
        if (params->v_layer) hsv.h += stair_ramp(0, 1, 0, 0.5, width, layer);
    }
    auto cycle = [&](float& channel) {
        channel = triangle_ramp(0, 1, 0, 1, width, fraction(channel + p));
        if (params->v_layer) channel = triangle_ramp(0, 1, 0, 0.5, width, layer) + channel * 0.5f;
    };
    if (params->cycle_saturation) cycle(hsv.s);
    if (params->cycle_value) cycle(hsv.v);
    Color colour{0, 0, 0, 1};
    hsv_to_rgb(hsv, colour);
    *result = Color{std::clamp(colour.r, 0.0f, 1.0f), std::clamp(colour.g, 0.0f, 1.0f),
                    std::clamp(colour.b, 0.0f, 1.0f), 1};
    return 1;
}
