// The base volume fogs: between two spheres around the camera, and in a horizontal layer.
#pragma once

#include <array>

#include "export.h"
#include "field_order.h"
#include "records.h"

struct FogParams {
    float start_radius; // no fog inside
    float end_radius;   // full fog beyond
    float transparency;
    Color color; // its alpha is not read
    int fog_lights;
};
ASSERT_FIELD_ORDER(FogParams, start_radius, end_radius, transparency, color, fog_lights);

struct LayeredFogParams {
    float near_limit, far_limit; // the part of the ray that can be fogged
    float base, thickness;       // heights of the layer
    float density;
    Color color; // its alpha is not read
    int fog_lights;
};
ASSERT_FIELD_ORDER(LayeredFogParams, near_limit, far_limit, base, thickness, density, color,
                   fog_lights);

SHADER_EXPORT int soft_fog(Color* result, RenderState* state, FogParams* params);
SHADER_EXPORT int soft_layered_fog(Color* result, RenderState* state, LayeredFogParams* params);
SHADER_EXPORT int soft_fog_version();
SHADER_EXPORT int soft_layered_fog_version();

// The layered fog's density profile: entry k is the normal distribution at k / 10, rounded to
// four decimals.
constexpr int fog_profile_size = 40;
extern const std::array<double, fog_profile_size> fog_profile_table;
