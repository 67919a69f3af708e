// The base volume fogs: between two spheres around the camera, and in a horizontal layer.
#pragma once

#include <array>

#include "export.h"
#include "parameter_fields.h"
#include "records.h"

#define FOG_PARAMS_FIELDS(X)                                                                       \
    X(float, start_radius) /* no fog inside */                                                     \
    X(float, end_radius) /* full fog beyond */                                                     \
    X(float, transparency)                                                                         \
    X(Color, color) /* its alpha is not read */                                                    \
    X(int, fog_lights)
struct FogParams {
    FOG_PARAMS_FIELDS(DECLARE_FIELD)
};

#define LAYERED_FOG_PARAMS_FIELDS(X)                                                               \
    X(float, near_limit) /* the part of the ray that can be fogged */                              \
    X(float, far_limit)                                                                            \
    X(float, base) /* heights of the layer */                                                      \
    X(float, thickness)                                                                            \
    X(float, density)                                                                              \
    X(Color, color) /* its alpha is not read */                                                    \
    X(int, fog_lights)
struct LayeredFogParams {
    LAYERED_FOG_PARAMS_FIELDS(DECLARE_FIELD)
};

SHADER_EXPORT int soft_fog(Color* result, RenderState* state, FogParams* params);
SHADER_EXPORT int soft_layered_fog(Color* result, RenderState* state, LayeredFogParams* params);
SHADER_EXPORT int soft_fog_version();
SHADER_EXPORT int soft_layered_fog_version();

// The layered fog's density profile: entry k is the normal distribution at k / 10, rounded to
// four decimals.
constexpr int fog_profile_size = 40;
extern const std::array<double, fog_profile_size> fog_profile_table;
