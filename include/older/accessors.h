// What differs between the generations in use, older form.
#pragma once

#include <cstring>

#include "records.h"
#include "renderer.h"

inline int thread_index(const RenderState*) {
    return thread_index_of(mi_par_localvpu());
}

inline bool segment_shadows(const OptionsRecord* options) {
    return options->shadow_mode == 's';
}

inline bool shading_reduced(const RenderState* state) {
    return state->options->reduced_shading_a != 0 && state->options->reduced_shading_b != 0;
}

// Element k of an array parameter; read through the block the renderer passed, never a copy.
template <class T> inline T* array_element(const ParamArray<T>& array, int k) {
    const T* in_place = array.storage;
    return const_cast<T*>(in_place) + (array.start + k);
}

// A string parameter is held as a tag; its text is the item's data (left pinned).
typedef Tag StringParameter;
inline const char* string_parameter(const RenderState*, StringParameter value) {
    return value ? static_cast<const char*>(mi_db_access(value)) : nullptr;
}

// The parameter rule: a parameter attached to another shader is evaluated for this state.
template <class T> inline T read_parameter(RenderState* state, const T* address) {
    const int offset = state->current_shader ? state->current_shader->attachment_offset : 0;
    if (offset != 0) {
        int attached;
        std::memcpy(&attached, reinterpret_cast<const char*>(address) + offset, sizeof attached);
        if (attached != 0) {
            return *static_cast<const T*>(mi_phen_eval(state, const_cast<T*>(address)));
        }
    }
    return *address;
}
