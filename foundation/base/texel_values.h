// How the base shaders weigh a texel, and where a texture layer looks its texture up.
#pragma once

#include "records.h"

// The base library's intensity: the constant 0.333333, not an exact third.
constexpr float base_intensity_factor = 0.333333f;

inline float base_intensity(const Color& c) {
    return (c.r + c.g + c.b) * base_intensity_factor;
}

// The coordinate of texture space `space`, or null when the state has no such space. The state
// carries no count of its spaces: an index past the end is refused when the scene is loaded.
inline Vector3* texture_space(RenderState* state, int space) {
    if (state->texture_spaces == nullptr || space < 0) return nullptr;
    return &state->texture_spaces[space];
}
