// Traces: eye, reflection, refraction, transparency and environment rays, their directions, and
// shader calls.
#include "optics.h"
#include "recording.h"
#include "renderer.h"
#include "tracing.h"

namespace stand_in {
namespace {

// Traces a child of the caller and shades it.
int trace_child(Color* result, RenderState* caller, int ray_type, Vector3 origin, Vector3 direction,
                Tag volume, int reflection_step, int refraction_step) {
    RenderState child;
    HitData data;
    // The changes below must follow this call: the depths are added to what it leaves in the
    // child.
    inherit(&child, data, caller, ray_type, origin, direction);
    child.volume_tag = volume;
    child.reflection_depth += reflection_step;
    child.refraction_depth += refraction_step;
    return shade_ray(result, &child, data);
}

} // namespace
} // namespace stand_in

using namespace stand_in;

// Mirrors the state's direction about its normal, which must have unit length: (0.6, -0.8, 0) on
// (0, 1, 0) has a dot product of -0.8 and gives (0.6, 0.8, 0).
void mi_reflection_dir(Vector3* direction, RenderState* state) {
    record_call("mi_reflection_dir", state);
    *direction = reflected(state->direction, state->normal);
}

// Returns 0 on total internal reflection and leaves *direction unwritten. From 1.5 into 1 at a
// cosine of 0.6, k is 1 - 2.25 * 0.64 = -0.44, so there is no refracted ray.
int mi_refraction_dir(Vector3* direction, RenderState* state, Real ior_in, Real ior_out) {
    record_call("mi_refraction_dir", state, ior_in, ior_out);
    return refracted(state->direction, state->normal, ior_in, ior_out, *direction) ? 1 : 0;
}

int mi_trace_eye(Color* result, RenderState* state, Vector3* origin, Vector3* direction) {
    record_call("mi_trace_eye", state, origin, direction);
    if (!current_host()) return no_scene(result);
    Host& host = *current_host();
    const HitData* caller = data_of(state);
    RenderState child;
    HitData data;
    // States carry unit directions; a lens may hand over any length.
    inherit(&child, data, state, RAY_EYE, *origin, normalized(*direction));
    int answer;
    // With two lens shaders, a caller at step 0 passes the ray to lens[1]; at step 1 the chain is
    // used up and the ray is shaded. A negative step, or nesting past the cap, also goes straight
    // to shading.
    if (caller && caller->lens_step >= 0 &&
        caller->lens_step + 1 < static_cast<int>(host.lens.size()) &&
        nesting(state) <= nesting_cap) {
        // The next lens shader of the chain gets the ray.
        data.lens_step = caller->lens_step + 1;
        answer = call_shader(*host.lens[data.lens_step], result, &child);
    } else {
        answer = shade_ray(result, &child, data);
    }
    // A lens further down the chain hands back its centre ray's hit.
    const HitData::EyeHit seen = data.centre.value_or(
        HitData::EyeHit{child.instance_tag, child.distance, child.normal, child.point});
    // Only the first eye ray a caller traces sets its centre; later samples leave it alone, while
    // the state's hit fields below are overwritten by every call.
    if (caller && !caller->centre) const_cast<HitData*>(caller)->centre = seen;
    state->instance_tag = seen.instance;
    state->distance = seen.distance;
    state->normal = seen.normal;
    state->point = seen.point;
    return answer;
}

int mi_trace_reflection(Color* result, RenderState* state, Vector3* direction) {
    record_call("mi_trace_reflection", state, direction);
    if (!current_host()) return no_scene(result);
    return trace_child(result, state, RAY_REFLECT, state->point, *direction, state->volume_tag, 1,
                       0);
}

// The child travels in the volume behind the surface, where a reflection stays in the state's own
// volume_tag.
int mi_trace_refraction(Color* result, RenderState* state, Vector3* direction) {
    record_call("mi_trace_refraction", state, direction);
    if (!current_host()) return no_scene(result);
    return trace_child(result, state, RAY_REFRACT, state->point, *direction,
                       state->refraction_volume_tag, 0, 1);
}

// Goes straight on in the state's direction, yet counts as a refraction step.
int mi_trace_transparent(Color* result, RenderState* state) {
    record_call("mi_trace_transparent", state);
    if (!current_host()) return no_scene(result);
    return trace_child(result, state, RAY_TRANSPARENT, state->point, state->direction,
                       state->refraction_volume_tag, 0, 1);
}

int mi_trace_environment(Color* result, RenderState* state, Vector3* direction) {
    record_call("mi_trace_environment", state, direction);
    if (!current_host()) return no_scene(result);
    Host& host = *current_host();
    RenderState child;
    HitData data;
    inherit(&child, data, state, RAY_REFLECT, state->point, *direction);
    child.volume_tag = 0;
    // A tag that names no shader instance gives null here, and the scene's environment takes over.
    ShaderInstance* environment = host.instance(state->outer_shader_tag);
    if (!environment) environment = host.environment;
    // The cap ends the recursion of an environment shader that traces the environment again; the
    // result is then black with zero alpha.
    if (!environment || nesting(&child) > nesting_cap) {
        *result = Color{0, 0, 0, 0};
        return 0;
    }
    return call_shader(*environment, result, &child);
}

// Runs the shader on the caller's own state, not on a child, so what it changes there stays
// changed. The kind is only recorded. A tag that is no shader instance returns 0 with the result
// unwritten.
int mi_call_shader(Color* result, int kind, RenderState* state, Tag shader) {
    record_call("mi_call_shader", state, kind, shader);
    if (!current_host()) return no_scene(result);
    ShaderInstance* instance = current_host()->instance(shader);
    if (!instance) return 0;
    return call_shader(*instance, result, state);
}
