// RefMat: the base pipeline up to the static blur, then the reflection and the refraction traced
// on their own and weighted; no illumination and no clamp.
#include "KX_ReflectionMultiPass.h"

#include "export.h"
#include "material_frame.h"
#include "renderer.h"
#include "start_up_line.h"
#include "trace_steps.h"

namespace {

// Along the mirror direction: the environment alone (traced without the current volume) when the
// copy reflects only that, else the scene, with no environment after a miss.
int trace_weighted_mirror(Color* traced, RenderState* state, const MaterialParams* copy) {
    Vector3 mirror;
    mi_reflection_dir(&mirror, state);
    return trace_mirror(traced, state, &mirror, copy->reflect_env_only != 0);
}

} // namespace

int ref_mat_reflection(Color* colour, RenderState* state, MaterialParams* copy) {
    if (copy->reflectivity <= 0) return 0;
    if (shading_reduced(state) || !reflection_depth_left(state)) return 0;
    FieldOverride<float> same_medium(&state->ior_to, state->ior_from);
    Color traced = {0, 0, 0, 0};
    const int ok = trace_weighted_mirror(&traced, state, copy);
    if (ok) add_scaled_rgb(colour, traced, copy->reflectivity);
    return ok;
}

int ref_mat_refraction(Color* colour, RenderState* state, MaterialParams* copy, double ior_in,
                       double ior_out) {
    if (copy->transparency <= 0) return 0;
    if (shading_reduced(state)) return 0;
    state->refraction_depth -= 1;
    Color traced = {0, 0, 0, 0};
    Vector3 direction;
    int ok;
    const bool refracted = mi_refraction_dir(&direction, state, ior_in, ior_out) != 0;
    if (refracted || !state->options->trace_enabled) {
        // Tracing off and no refracted direction: on along the incoming ray.
        if (!refracted) direction = state->direction;
        FieldOverride<Tag> no_outer(&state->outer_shader_tag, 0);
        ok = ior_in == ior_out ? mi_trace_transparent(&traced, state)
                               : mi_trace_refraction(&traced, state, &direction);
    } else { // total internal reflection
        state->ior_to = state->ior_from;
        ok = trace_weighted_mirror(&traced, state, copy);
    }
    if (ok) add_scaled_rgba(colour, traced, copy->transparency);
    return ok;
}

SHADER_EXPORT void RefMat_init(RenderState*, RefMatParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader({"KX_ReflectionMultiPass", material_shaders_module, "1.01"}, init_request,
                        false);
    }
}

SHADER_EXPORT void RefMat_exit(RenderState*, RefMatParams*) {}

SHADER_EXPORT int RefMat(Color* result, RenderState* state, RefMatParams* params) {
    MaterialCall call{result, state, &params->material, {}};
    if (const std::optional<int> ended = open_material_call(call)) return *ended;
    Color reflected = {0, 0, 0, 0}, refracted = {0, 0, 0, 0};
    int reflection_ok = 0, refraction_ok = 0;
    if (params->reflection_weight != 0) {
        reflection_ok = ref_mat_reflection(&reflected, state, &call.copy);
    }
    if (params->refraction_weight != 0) {
        refraction_ok =
            ref_mat_refraction(&refracted, state, &call.copy, call.ior_in, call.ior_out);
    }
    const float wt = static_cast<float>(params->refraction_weight);
    const float wr = static_cast<float>(params->reflection_weight);
    result->r = refracted.r * wt + reflected.r * wr;
    result->g = refracted.g * wt + reflected.g * wr;
    result->b = refracted.b * wt + reflected.b * wr;
    result->a = reflection_ok || refraction_ok ? 1.0f : 0.0f;
    return 1;
}
