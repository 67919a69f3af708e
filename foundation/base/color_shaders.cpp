// The base colour shaders.
#include <cstdint>

#include "color_shaders.h"
#include "placement.h"
#include "renderer.h"
#include "whole_numbers.h"

namespace {

constexpr double byte_scale = 1.0 / 255;

float byte_value(int64_t packed) {
    return float((packed & 255) * byte_scale);
}

// r, g and b packed in the low bytes of the three components' whole parts.
void packed_rgb(Color* result, const Vector3& coordinate) {
    result->r = byte_value(truncated_to_int64(coordinate.x));
    result->g = byte_value(truncated_to_int64(coordinate.y));
    result->b = byte_value(truncated_to_int64(coordinate.z));
}

} // namespace

int soft_color(Color* result, RenderState* state, TexturePlacement* params) {
    float uv[2];
    if (!mi_remap_parameter(uv, &state->texture_coord, state, params)) {
        *result = Color{0, 0, 0, 0};
        return 0;
    }
    Vector3 placed{uv[0], uv[1], 0};
    return mi_lookup_color_texture(result, state, params->texture, &placed);
}

int soft_vertex_color(Color* result, RenderState* state, void*) {
    const Vector3& c = state->texture_coord;
    *result = Color{c.x, c.y, c.z, 1};
    return 1;
}

int soft_vertex_color_alpha(Color* result, RenderState* state, void*) {
    packed_rgb(result, state->texture_coord);
    // The alpha is the second byte of x's whole part.
    result->a = byte_value((truncated_to_int64(state->texture_coord.x) & 65280) >> 8);
    return 1;
}

// The alpha comes from texture space alpha_space + 1. The renderer gives no count of spaces, so
// only a missing list or an index before its start can be refused; they give alpha 0.
int soft_vertex_color_alpha2(Color* result, RenderState* state,
                             SoftVertexColorAlpha2Params* params) {
    packed_rgb(result, state->texture_coord);
    const int64_t space = int64_t(params->alpha_space) + 1;
    if (state->texture_spaces == nullptr || space < 0) {
        result->a = 0;
        return 1;
    }
    result->a = byte_value(truncated_to_int64(state->texture_spaces[space].x));
    return 1;
}

int soft_color_version() {
    return 1;
}
int soft_vertex_color_version() {
    return 1;
}
int soft_vertex_color_alpha_version() {
    return 1;
}
