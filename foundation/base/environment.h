// The base spherical environment: texture layers over the sphere of directions.
#pragma once

#include "export.h"
#include "field_order.h"
#include "records.h"

struct EnvLayer {
    Tag texture;
    int weight_source; // 1 alpha, 2 intensity, other values the weight alone
    float weight;
};
ASSERT_FIELD_ORDER(EnvLayer, texture, weight_source, weight);

struct EnvSphereParams {
    float rotation; // radians about the world's y axis
    ParamArray<EnvLayer> layers;
};
ASSERT_FIELD_ORDER(EnvSphereParams, rotation, layers);

SHADER_EXPORT int soft_env_sphere(Color* result, RenderState* state, EnvSphereParams* params);
SHADER_EXPORT int soft_env_sphere_version();

// The texture coordinate (u, v, 0) of a world direction; false for a direction that has none
// (NaN). Straight up and straight down get the azimuth of +z.
bool env_sphere_coordinate(const Vector3& d, float rotation, Vector3* coordinate);
