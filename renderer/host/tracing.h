// What the traces and the light rays share: nesting, exclusion of the caller's triangle, and the
// fields every traced state inherits from its caller.
#pragma once

#include <limits>

#include "host.h"

namespace stand_in {

// Nesting the stand-in allows, counted over the parent chain.
constexpr int nesting_cap = 40;
constexpr float far_away = 1e6f;
constexpr float infinity = std::numeric_limits<float>::infinity();

int nesting(const RenderState* state);
Exclusion exclusion_of(const RenderState* state);

inline const HitData* data_of(const RenderState* state) {
    return state ? static_cast<const HitData*>(state->renderer_data) : nullptr;
}

// What every state traced from a caller shares with it.
void inherit(RenderState* child, HitData& data, RenderState* caller, int ray_type, Vector3 origin,
             Vector3 direction);

// Called with no scene loaded (a shader tried on its own): nothing to trace, nothing lit.
int no_scene(Color* result);

} // namespace stand_in
