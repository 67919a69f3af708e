// Parameter blocks of the shape textures: soft circles, squares, triangles and their rosettes.
#pragma once

#include "records.h"

struct CircleRectParams {
    TexturePlacement placement;
    Color color;
    float circle_size; // compared with the squared distance from the centre
    float softness;
    float angle; // degrees
    int use_difference, use_product, use_sum;
    float square_size;
};
ASSERT_FIELD_ORDER(CircleRectParams, placement, color, circle_size, softness, angle, use_difference,
                   use_product, use_sum, square_size);

struct CircleTriaParams {
    TexturePlacement placement;
    Color color;
    float circle_size;
    float softness;
    float angle; // degrees
    int use_difference, use_product, use_sum;
    float triangle_size;
};
ASSERT_FIELD_ORDER(CircleTriaParams, placement, color, circle_size, softness, angle, use_difference,
                   use_product, use_sum, triangle_size);

struct MultiCircleParams {
    TexturePlacement placement;
    Color color;
    float u_radius, v_radius;
    float angle_step; // degrees
    float softness;
    int count;
};
ASSERT_FIELD_ORDER(MultiCircleParams, placement, color, u_radius, v_radius, angle_step, softness,
                   count);

struct MultiRectParams {
    TexturePlacement placement;
    Color color;
    float u_half_width;
    float u_inner, v_inner; // below every absolute value: they leave the pattern as it is
    float v_half_width;
    float angle_step; // degrees
    float softness;
    int count;
};
ASSERT_FIELD_ORDER(MultiRectParams, placement, color, u_half_width, u_inner, v_inner, v_half_width,
                   angle_step, softness, count);

struct MultiTriaParams {
    TexturePlacement placement;
    Color color;
    float apex_depth;
    float top_edge;
    float slant; // the sides' slope is 5 - slant
    float softness;
    float angle_step; // degrees
    int count;
};
ASSERT_FIELD_ORDER(MultiTriaParams, placement, color, apex_depth, top_edge, slant, softness,
                   angle_step, count);

// Each shape texture: name, module and version of its start-up line.
#define SHAPE_TEXTURES(X)                                                                          \
    X(CircleRect, "KX_CircleRect", "1.01")                                                         \
    X(CircleTria, "KX_CircleTria", "1.01")                                                         \
    X(MultiCircle, "KX_MultiCircle", "1.00")                                                       \
    X(MultiRect, "KX_MultiRect", "1.00")                                                           \
    X(MultiTria, "KX_MultiTria", "1.00")
