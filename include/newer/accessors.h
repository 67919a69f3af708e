// What differs between the generations in use, newer form.
#pragma once

#include "records.h"

inline int thread_index(const RenderState* state) {
    return thread_index_of(state->thread_info->thread_number);
}

inline bool segment_shadows(const OptionsRecord* options) {
    return options->shadow_mode != 0;
}

inline bool shading_reduced(const RenderState* state) {
    return state->reduced_shading != 0;
}

// Element k of an array parameter, 0 <= k < count.
template <class T> inline T* array_element(const ParamArray<T>& array, int k) {
    return array.storage + (array.start + k);
}

// The newer generation attaches no parameters: a parameter is read from the block as it stands.
template <class T> inline T read_parameter(RenderState*, const T* address) {
    return *address;
}

// A string parameter is held as a pointer to its characters.
typedef const char* StringParameter;
inline const char* string_parameter(const RenderState*, StringParameter value) {
    return value;
}
