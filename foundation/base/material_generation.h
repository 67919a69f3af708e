// Where the base material of the two interface generations differs.
#pragma once

#include "accessors.h"
#include "bump_basis.h"
#include "records.h"
#include "renderer.h"
#include "texture_layering.h"

int mtl_bump_basis(RenderState* state, int bump_type, int space, Vector3* u_direction,
                   Vector3* v_direction);

// Calls listed(tag) with each tag that names the current light or shadow ray's light, and
// returns true at the first tag listed. The older state names the light instance, whose record
// names the light; the newer state names the light itself.
template <class Listed> bool current_light_listed(RenderState* state, Listed listed) {
#if SHADER_INTERFACE_OLDER
    const Tag instance = state->light_instance_tag;
    const auto* record = static_cast<const LightInstanceRecord*>(mi_db_access(instance));
    const Tag light = record ? record->light_tag : 0;
    const bool found = listed(instance, light);
    if (record) mi_db_unpin(instance);
    return found;
#else
    return listed(state->current_light, state->current_light);
#endif
}

// The base texture step's rules.
inline LayeringRules base_layering_rules(const RenderState* state) {
#if SHADER_INTERFACE_OLDER
    (void)state;
    return {0.333333f, true, true, mtl_bump_basis};
#else
    return {0.333333f, false, !shading_reduced(state), texture_bump_basis};
#endif
}
