// Anisotropic: the groove model's factors weight each light's diffuse and specular light and the
// mirror reflection; the rest is the base material's pipeline, reached through the renderer.
#include "KX_Anisotropic.h"

#include <optional>

#include "export.h"
#include "groove_factors.h"
#include "material_frame.h"
#include "renderer.h"
#include "start_up_line.h"
#include "vector_arithmetic.h"

namespace {

// Both the light and the mirror path take their shape from here, so they work with the same
// clamped values.
GrooveShape shape_of(const AnisotropicParams* params) {
    return clamped_groove_shape(params->spacing, params->height, params->gain);
}

// Runs the callback for each arriving light and adds to the result. The view vector points from
// the surface back to the ray's origin, hence the minus sign.
void anisotropic_illumination(MaterialCall& call, const AnisotropicParams* params) {
    const GrooveShape shape = shape_of(params);
    const Vector3 view = -call.state->direction;
    // The direction depends on the point and not on the light, so later lights reuse it.
    std::optional<Vector3> across; // found at the first light that arrives
    illuminate(call, [&](MaterialCall& c, const ArrivingLight& light) {
        if (!across) across = groove_cross_direction(c.state, groove_axis_code(params));
        const GrooveFactors f = groove_factors(c.state->normal, view, light.direction, *across,
                                               shape, c.copy.shiny);
        const MaterialParams& m = c.copy;
        add_product_rgb(c.result, m.diffuse, light.color, f.diffuse);
        // In other modes a light adds diffuse colour only, even when it arrives with specular.
        if (light.with_specular && (m.mode == 2 || m.mode == 3)) {
            add_product_rgb(c.result, m.specular, light.color, f.specular);
        }
    });
}

// Treats the mirror direction as a light direction. With factors 0.3 and 0.2 and reflectivity 0.5,
// a quarter of the reflected colour is added; when the trace gives nothing, the result stays as it
// was.
void anisotropic_reflection(MaterialCall& call, const AnisotropicParams* params) {
    RenderState* state = call.state;
    Vector3 mirror;
    Color reflected;
    if (!trace_mirror_colour(call, &mirror, &reflected)) return;
    const Vector3 across = groove_cross_direction(state, groove_axis_code(params));
    const GrooveFactors f = groove_factors(state->normal, -state->direction, mirror, across,
                                           shape_of(params), call.copy.shiny);
    add_scaled_rgb(call.result, reflected, (f.diffuse + f.specular) * call.copy.reflectivity);
}

} // namespace

// Flags may be set together: with around_y and across_x both set, GROOVE_AROUND_Y wins.
int groove_axis_code(const AnisotropicParams* params) {
    if (params->around_z) return GROOVE_AROUND_Z;
    if (params->around_y) return GROOVE_AROUND_Y;
    if (params->around_x) return GROOVE_AROUND_X;
    if (params->across_x) return GROOVE_ACROSS_X;
    if (params->across_y) return GROOVE_ACROSS_Y;
    if (params->across_z) return GROOVE_ACROSS_Z;
    return GROOVE_AROUND_X;
}

// Works in object space so that the grooves follow the object when it moves or turns.
Vector3 groove_cross_direction(RenderState* state, int code) {
    Vector3 p;
    mi_point_to_object(state, &p, &state->point);
    Vector3 t;
    switch (code) {
    case GROOVE_ACROSS_X: t = {1, 0, 0}; break;
    case GROOVE_ACROSS_Y: t = {0, 1, 0}; break;
    case GROOVE_ACROSS_Z: t = {0, 0, 1}; break;
    // The tangent is at right angles to the line from the axis: point (3, 4, 0) gives (-4, 3, 0),
    // then (-0.8, 0.6, 0). On the axis itself it is zero.
    case GROOVE_AROUND_Z: t = {-p.y, p.x, 0}; break;
    case GROOVE_AROUND_Y: t = {p.z, 0, -p.x}; break;
    default: t = {0, -p.z, p.y}; break;
    }
    t = normalized_unless_zero(t);
    mi_vector_from_object(state, &t, &t);
    // An object transform that scales changes the vector's length, so it is normalised again.
    return normalized_unless_zero(t);
}

// The renderer passes null params for the shader as a whole and a block for an instance; only the
// first needs work here.
SHADER_EXPORT void Anisotropic_init(RenderState*, AnisotropicParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader({"KX_Anisotropic", material_shaders_module, "1.02"}, init_request, false);
    }
}

SHADER_EXPORT void Anisotropic_exit(RenderState*, AnisotropicParams*) {}

// The frame runs the pipeline on the embedded base material and calls back for the two steps that
// depend on the grooves.
SHADER_EXPORT int Anisotropic(Color* result, RenderState* state, AnisotropicParams* params) {
    return shade_material_frame(
        result, state, &params->material,
        [&](MaterialCall& call) { anisotropic_illumination(call, params); },
        [&](MaterialCall& call) { anisotropic_reflection(call, params); });
}
