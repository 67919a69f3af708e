/*
 * Reads a texture layer's grey value at a point and one step away from it, so that callers can
 * take the differences as a slope. find_mask_layer has to come first, because the look-ups use its
 * layer pointer without a null test and its du and dv as steps. solid_steps moves the state's own
 * point and puts it back, while the 2D look-ups work on a copy of the layer's coordinate.
 */
#include "mask_layer_steps.h"

#include "accessors.h"
#include "renderer.h"
#include "vector_arithmetic.h"

namespace {

constexpr float unknown_size_step = 0.1f;

float look_up(RenderState* state, const MaskLayer& mask, Vector3* at, bool* found = nullptr) {
    Color c{0, 0, 0, 0};
    const int answer = mi_lookup_color_texture(&c, state, mask.layer->texture, at);
    // found tells a failed look-up from a black texel, as both return 0.
    if (found) *found = answer != 0;
    return answer ? intensity(c) : 0;
}

} // namespace

MaskLayer find_mask_layer(MaterialParams* block, int layer_number) {
    if (layer_number < 1 || layer_number > block->textures.count) return {nullptr, 0, 0};
    const TextureLayer* layer = array_element(block->textures, layer_number - 1);
    int width = 0, height = 0;
    mi_texture_info(layer->texture, &width, &height, nullptr);
    if (width < 1 || height < 1) return {layer, unknown_size_step, unknown_size_step};
    return {layer, 1.0f / width, 1.0f / height};
}

float intensity(const Color& c) {
    return (c.r + c.g + c.b) / 3.0f;
}

SolidSteps solid_steps(RenderState* state, const MaskLayer& mask) {
    Vector3& point = state->point;
    SolidSteps steps{};
    steps.at_point = look_up(state, mask, &point);
    float* axes[3] = {&point.x, &point.y, &point.z};
    const float deltas[3] = {mask.du, mask.dv, mask.dv};
    for (int axis = 0; axis < 3; ++axis) {
        // The old value is put back rather than the step subtracted, since float rounding could
        // leave the point slightly off.
        const float kept = *axes[axis];
        *axes[axis] += deltas[axis];
        steps.moved[axis] = look_up(state, mask, &point);
        *axes[axis] = kept;
    }
    return steps;
}

TextureStep texture_step(RenderState* state, const MaskLayer& mask, bool along_u) {
    Vector3 at = state->texture_spaces[mask.layer->space];
    float& value = along_u ? at.x : at.y;
    const float delta = along_u ? mask.du : mask.dv;
    const float edge = along_u ? mask.layer->u_step_edge : mask.layer->v_step_edge;
    TextureStep step{false, 0, 1};
    // With du = 0.01, a coordinate of 0.5 moves to 0.51. At 0.995 the step would pass 1, so
    // without an edge step it moves back to 0.985, and sign -1 lets the caller turn the difference
    // round.
    if (value + delta < 1) {
        value += delta;
    } else if (edge == 0) {
        value -= delta;
        step.sign = -1;
    } else {
        value += edge;
    }
    step.intensity = look_up(state, mask, &at, &step.found);
    return step;
}

float intensity_at_coordinate(RenderState* state, const MaskLayer& mask) {
    Vector3 at = state->texture_spaces[mask.layer->space];
    return look_up(state, mask, &at);
}

void finish_bump(RenderState* state) {
    state->normal = normalized_unless_zero(state->normal);
    state->normal_dot_dir = dot(state->normal, state->direction);
}
