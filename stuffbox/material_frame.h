// The frame that Stuffbox's material shaders share around the base material's steps, which they
// reach through the renderer: what runs before a shader's own illumination, and the whole frame
// of the shaders that replace the illumination and reflection steps.
#pragma once

#include <optional>

#include "accessors.h"
#include "records.h"
#include "renderer.h"
#include "trace_steps.h"
#include "vector_arithmetic.h"

// One call of a material shader: the block the renderer passed, the shaded copy of its fixed
// part, and the indices of refraction the refraction step gets.
struct MaterialCall {
    Color* result;
    RenderState* state;
    MaterialParams* block;
    MaterialParams copy;
    float ior_in = 0, ior_out = 0;
};

// The base texture step on the copy, bumping the state's own normal.
inline void base_material_textures(MaterialCall& call) {
    mi_mtl_textures(call.state, &call.copy, call.block, &call.state->normal,
                    &call.state->normal_dot_dir);
}

// Shadow rays: segment shadow when the options ask for it, then the casting test; other rays: the
// refraction indices. Then the copy, its textures (textures(call)), its static blur and what the
// shader changes in the copy after it (after_blur(call)). Returns the shader's result when the
// call ends here, which it does on every shadow ray.
template <class Textures, class AfterBlur>
std::optional<int> open_material_call(MaterialCall& call, Textures textures, AfterBlur after_blur) {
    RenderState* state = call.state;
    const bool shadow_ray = state->ray_type == RAY_SHADOW;
    if (shadow_ray) {
        if (segment_shadows(state->options)) {
            mi_mtl_refraction_index(state, call.block, &call.ior_in, &call.ior_out);
            mi_trace_shadow_seg(call.result, state);
        }
        if (!mi_mtl_is_casting_shadow(state, call.block)) return 1;
    } else {
        mi_mtl_refraction_index(state, call.block, &call.ior_in, &call.ior_out);
    }
    call.copy = *call.block;
    textures(call);
    mi_mtl_static_blur(state, &call.copy);
    after_blur(call);
    if (shadow_ray) return mi_mtl_compute_shadow(call.result, &call.copy);
    return std::nullopt;
}

template <class Textures>
std::optional<int> open_material_call(MaterialCall& call, Textures textures) {
    return open_material_call(call, textures, [](MaterialCall&) {});
}

inline std::optional<int> open_material_call(MaterialCall& call) {
    return open_material_call(call, base_material_textures);
}

// One light that arrives at the shaded point.
struct ArrivingLight {
    Color color;
    Vector3 direction; // unit, towards the light
    float cosine;      // with the shading normal
    int position;      // in lights, then diffuse_lights after them
    bool with_specular; // from the list of lights that give diffuse and specular light
};

// The illumination steps' shape: nothing through a fully transparent copy, the flat diffuse
// colour for mode 0 or reduced shading, else the ambient colour and what each light of the
// block's two lists adds (add(call, light), for the lights that arrive), with alpha 1.
template <class AddLight> void illuminate(MaterialCall& call, AddLight add) {
    const MaterialParams& m = call.copy;
    Color* result = call.result;
    if (m.transparency >= 1) {
        *result = {0, 0, 0, 0};
        return;
    }
    if (m.mode == 0 || shading_reduced(call.state)) {
        *result = m.diffuse;
        result->a = 1;
        return;
    }
    *result = m.ambient;
    const ParamArray<Tag>* lists[2] = {&call.block->lights, &call.block->diffuse_lights};
    int position = 0;
    for (const ParamArray<Tag>* list : lists) {
        for (int k = 0; k < list->count; ++k, ++position) {
            ArrivingLight light{{0, 0, 0, 0}, {0, 0, 0}, 0, position, list == lists[0]};
            if (mi_trace_light(&light.color, &light.direction, &light.cosine, call.state,
                               *array_element(*list, k))) {
                add(call, light);
            }
        }
    }
    result->a = 1;
}

// The mirror step of the shaders whose reflection the grooves or the film colour weight: r, g, b
// scaled by 1 - reflectivity, then, unless shading is reduced or the depth is spent, the mirror
// direction and its colour: the scene's when the copy does not reflect the environment only and
// the trace hits, else the environment's. False when no colour was found.
inline bool trace_mirror_colour(MaterialCall& call, Vector3* mirror, Color* colour) {
    RenderState* state = call.state;
    scale_rgb(call.result, 1 - call.copy.reflectivity);
    if (shading_reduced(state) || !reflection_depth_left(state)) return false;
    mi_reflection_dir(mirror, state);
    *colour = {0, 0, 0, 0};
    if (!call.copy.reflect_env_only && mi_trace_reflection(colour, state, mirror)) return true;
    return mi_trace_environment(colour, state, mirror) != 0;
}

// The whole frame with a shader's own illumination and reflection steps (each called with the
// call): the reflection only when the copy reflects, then the base refraction step and r, g, b
// clamped to [0, 1]; alpha is left as it is.
template <class Illumination, class Reflection>
int shade_material_frame(Color* result, RenderState* state, MaterialParams* block,
                         Illumination illumination, Reflection reflection) {
    MaterialCall call{result, state, block, {}};
    if (const std::optional<int> ended = open_material_call(call)) return *ended;
    illumination(call);
    if (call.copy.reflectivity > 0) reflection(call);
    mi_mtl_refraction(result, state, &call.copy, call.ior_in, call.ior_out);
    clamp_rgb(result, 0, 1);
    return 1;
}
