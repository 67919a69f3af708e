// Parameter blocks laid out alike in both interface generations.
#pragma once

#include "basic_types.h"
#include "field_order.h"

// One texture layer of the base material.
struct TextureLayer {
    Tag texture;
    int space;         // index into the state's texture_spaces
    int weight_source; // 1 alpha, 2 intensity, 3 (older) multiplies diffuse, else blend alone
    int value_source;  // 1 alpha, else intensity
    int bump_type;     // 0..2 planes, 3..5 triangle vectors, 666 solid texture
    float blend;
    float ambient_weight;
    float diffuse_weight;
    float specular_weight;
    float transparency_weight;
    float reflectivity_weight;
    float bump_strength;
    float u_step;
    float v_step;
    float u_step_edge;
    float v_step_edge;
    int keyed;
};
ASSERT_FIELD_ORDER(TextureLayer, texture, space, weight_source, value_source, bump_type, blend,
                   ambient_weight, diffuse_weight, specular_weight, transparency_weight,
                   reflectivity_weight, bump_strength, u_step, v_step, u_step_edge, v_step_edge,
                   keyed);

enum { BUMP_SOLID_TEXTURE = 666 };

// Heads the parameters of every 2D texture shader.
struct TexturePlacement {
    Tag texture;
    int u_repeat, v_repeat;
    int u_alternate, v_alternate;
    int swap_uv;
    float u_min, u_max, v_min, v_max;
    Matrix transform;
    int u_wrap, v_wrap;
    int mode; // 3 clamp, 5 accept all, else negative coordinates move up by 1
};
ASSERT_FIELD_ORDER(TexturePlacement, texture, u_repeat, v_repeat, u_alternate, v_alternate, swap_uv,
                   u_min, u_max, v_min, v_max, transform, u_wrap, v_wrap, mode);

// Parameters of the base light shaders; the container shaders read lights as this block too.
struct LightParams {
    Color color;
    Vector3 spot_direction;
    int shadows;
    float shadow_factor;
    int attenuation;
    float start, end;
    float spot_inner_cos, spot_outer_cos;
};
ASSERT_FIELD_ORDER(LightParams, color, spot_direction, shadows, shadow_factor, attenuation, start,
                   end, spot_inner_cos, spot_outer_cos);
