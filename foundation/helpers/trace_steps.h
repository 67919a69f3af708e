// Tracing pieces that the base steps and the shading helpers share.
#pragma once

#include "records.h"
#include "renderer.h"

// Sets a state field for the length of a scope and puts the old value back.
template <class T> class FieldOverride {
  public:
    FieldOverride(T* field, T value) : field_(field), saved_(*field) { *field = value; }
    ~FieldOverride() { *field_ = saved_; }
    FieldOverride(const FieldOverride&) = delete;
    FieldOverride& operator=(const FieldOverride&) = delete;

  private:
    T* field_;
    T saved_;
};

// A mirror ray: the environment alone (traced without the current volume) or the scene.
inline int trace_mirror(Color* traced, RenderState* state, Vector3* direction, bool env_only) {
    if (env_only) {
        FieldOverride<Tag> no_volume(&state->volume_tag, 0);
        return mi_trace_environment(traced, state, direction);
    }
    return mi_trace_reflection(traced, state, direction);
}

inline bool reflection_depth_left(const RenderState* state) {
    const OptionsRecord* options = state->options;
    return state->reflection_depth < options->max_reflection_depth &&
           state->reflection_depth + state->refraction_depth < options->max_trace_depth;
}
