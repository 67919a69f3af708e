// The base spherical environment: texture layers over the sphere of directions.
#pragma once

#include "export.h"
#include "parameter_fields.h"
#include "records.h"

#define ENV_LAYER_FIELDS(X)                                                                        \
    X(Tag, texture)                                                                                \
    X(int, weight_source) /* 1 alpha, 2 intensity, other values the weight alone */                \
    X(float, weight)
struct EnvLayer {
    ENV_LAYER_FIELDS(DECLARE_FIELD)
};

#define ENV_SPHERE_PARAMS_FIELDS(X)                                                                \
    X(float, rotation) /* radians about the world's y axis */                                      \
    X(ParamArray<EnvLayer>, layers)
struct EnvSphereParams {
    ENV_SPHERE_PARAMS_FIELDS(DECLARE_FIELD)
};

SHADER_EXPORT int soft_env_sphere(Color* result, RenderState* state, EnvSphereParams* params);
SHADER_EXPORT int soft_env_sphere_version();

// The texture coordinate (u, v, 0) of a world direction; false for a direction that has none
// (NaN). Straight up and straight down get the azimuth of +z.
bool env_sphere_coordinate(const Vector3& d, float rotation, Vector3* coordinate);
