// KX_Wire: the base material's pipeline through the renderer, its copy's colours blended towards
// a wire colour and its opacity between a surface and a wire amount by the line value at the hit.
#include "KX_Wire.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "export.h"
#include "material_frame.h"
#include "renderer.h"
#include "smooth_fall.h"
#include "start_up_line.h"
#include "vector_arithmetic.h"

namespace {

constexpr float narrowest_spacing = 0.0001f;
// Widths from this on share what is left of the cell between the fall and the rise.
constexpr float wide_line = 0.9f;
constexpr float narrow_band = 0.05f;
// Axis lines fade out on faces whose normal lies along their axis: 1 up to 0.94, 0 from 0.98.
constexpr double axis_fade_centre = 0.96, axis_fade_half_width = 0.02;

double smooth_step(double f) {
    return f * f * (3 - 2 * f);
}

// out r, g, b = a * first + b * second; alpha is left as it is.
void mix_colours(Color* out, const Color& first, float a, const Color& second, float b) {
    out->r = a * first.r + b * second.r;
    out->g = a * first.g + b * second.g;
    out->b = a * first.b + b * second.b;
}

void draw_wire(MaterialCall& call, float w, const WireParams* params) {
    MaterialParams& m = call.copy;
    const Color wire = params->wire_from_diffuse ? m.diffuse : params->wire_color;
    const Color wire_ambient = params->wire_all_colours ? wire : m.ambient;
    const Color wire_specular = params->wire_all_colours ? wire : m.specular;
    float a = w * params->wire_amount, t = params->surface_amount;
    if (a + t > 1) {
        const float sum = a + t;
        a /= sum;
        t /= sum;
    }
    mix_colours(&m.ambient, m.ambient, t, wire_ambient, a);
    mix_colours(&m.diffuse, m.diffuse, t, wire, a);
    mix_colours(&m.specular, m.specular, t, wire_specular, a);
    m.transparency = 1 - (1 - m.transparency) * (a + t);
}

} // namespace

void prepare_wire_profile(WireParams* params) {
    params->line_width = std::max(params->line_width, 0.0f);
    params->line_spacing = std::max(params->line_spacing, narrowest_spacing);
    const float width = params->line_width;
    const float band = width >= wide_line ? (1 - width) / 2 : narrow_band;
    params->fall_start = width - band;
    params->fall_end = width + band;
    params->rise_start = 1 - band;
    params->fall_width = 2 * band;
}

float line_profile(double u, const WireParams* params) {
    if (u < params->fall_start) return 1;
    if (u <= params->fall_end) {
        return static_cast<float>(smooth_step((params->fall_end - u) / params->fall_width));
    }
    if (u < params->rise_start) return 0;
    // From 0 at rise_start to 1 at the cell's end, where the next cell's line begins.
    return static_cast<float>(smooth_step((u - params->rise_start) / (1 - params->rise_start)));
}

float axis_line_value(float c, float m, const WireParams* params) {
    const float fade = smooth_fall(std::fabs(m), axis_fade_centre, axis_fade_half_width);
    const double cells = static_cast<double>(c) / params->line_spacing;
    return line_profile(cells - std::floor(cells), params) * fade;
}

float latitude_line_value(Vector3 p, const WireParams* params) {
    using std::numbers::pi;
    const double elevation = std::atan2(p.y, std::sqrt(double(p.x) * p.x + double(p.z) * p.z));
    return line_profile(std::fmod(params->latitude_count * (elevation + pi / 2) / pi, 1.0),
                        params);
}

float longitude_line_value(Vector3 p, const WireParams* params) {
    using std::numbers::pi;
    const double around = std::atan2(p.z, p.x);
    return line_profile(std::fmod(params->longitude_count * (around + pi) / (2 * pi), 1.0),
                        params);
}

float wire_line_value(Vector3 p, Vector3 n, const WireParams* params) {
    float w = 0;
    if (params->axis_lines) {
        if (params->x_lines) w = std::max(w, axis_line_value(p.x, n.x, params));
        if (params->y_lines) w = std::max(w, axis_line_value(p.y, n.y, params));
        if (params->z_lines) w = std::max(w, axis_line_value(p.z, n.z, params));
    } else {
        if (params->latitude_lines) w = std::max(w, latitude_line_value(p, params));
        if (params->longitude_lines) w = std::max(w, longitude_line_value(p, params));
    }
    return std::min(w, 1.0f);
}

SHADER_EXPORT void KX_Wire_init(RenderState*, WireParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader({"KX_Wire", material_shaders_module, "1.01"}, init_request, true);
        return;
    }
    prepare_wire_profile(params);
}

SHADER_EXPORT void KX_Wire_exit(RenderState*, WireParams*) {}

SHADER_EXPORT int KX_Wire(Color* result, RenderState* state, WireParams* params) {
    MaterialCall call{result, state, &params->material, {}};
    float w = 0;
    // The point and normal before the texture step bumps the normal.
    const auto line_then_textures = [params, &w](MaterialCall& c) {
        Vector3 p, n;
        mi_point_to_object(c.state, &p, &c.state->point);
        mi_vector_to_object(c.state, &n, &c.state->normal);
        w = wire_line_value(p, normalized_unless_zero(n), params);
        base_material_textures(c);
    };
    const auto wire = [params, &w](MaterialCall& c) { draw_wire(c, w, params); };
    if (const std::optional<int> ended = open_material_call(call, line_then_textures, wire)) {
        return *ended;
    }
    mi_mtl_illumination(result, state, &call.copy, call.block, call.ior_in, call.ior_out);
    mi_mtl_reflection(result, state, &call.copy);
    mi_mtl_refraction(result, state, &call.copy, call.ior_in, call.ior_out);
    return 1;
}
