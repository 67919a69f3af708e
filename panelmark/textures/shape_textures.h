// Parameter blocks of the shape textures: soft circles, squares, triangles and their rosettes.
// Each begins with the texture placement; the lists hold the fields after it.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// A circle combined with another shape: what CircleRect and CircleTria share.
#define CIRCLE_AND_SHAPE_FIELDS(X)                                                                 \
    X(Color, color)                                                                                \
    X(float, circle_size) /* compared with the squared distance from the centre */                 \
    X(float, softness)                                                                             \
    X(float, angle) /* degrees */                                                                  \
    X(int, use_difference)                                                                         \
    X(int, use_product)                                                                            \
    X(int, use_sum)

// square_size is half the side, measured from the centre, and 0 switches the square off. It is a
// plain distance, unlike circle_size: a circle_size of 0.04 reaches 0.2 from the centre, as far as
// a square_size of 0.2 does along its axes.
#define CIRCLE_RECT_FIELDS(X) CIRCLE_AND_SHAPE_FIELDS(X) X(float, square_size)
struct CircleRectParams {
    TexturePlacement placement;
    // The three use_ fields are weighted 1, 2 and 4 and added, so exactly one should be 1:
    // difference and sum together give 5, which selects nothing. Only the square turns with angle.
    CIRCLE_RECT_FIELDS(DECLARE_FIELD)
};

#define CIRCLE_TRIA_FIELDS(X) CIRCLE_AND_SHAPE_FIELDS(X) X(float, triangle_size)
struct CircleTriaParams {
    TexturePlacement placement;
    CIRCLE_TRIA_FIELDS(DECLARE_FIELD)
};

// Softness applies to the squared distance in units of the radii: with 0.36 an ellipse is full out
// to 0.8 of its radius and gone at 1. A radius of 0 or a count below 1 leaves the texture empty.
#define MULTI_CIRCLE_FIELDS(X)                                                                     \
    X(Color, color)                                                                                \
    X(float, u_radius)                                                                             \
    X(float, v_radius)                                                                             \
    X(float, angle_step) /* degrees */                                                             \
    X(float, softness)                                                                             \
    X(int, count)
struct MultiCircleParams {
    TexturePlacement placement;
    // The rosette template reads angle_step and count by name, so the three Multi blocks must keep
    // both. The first copy is already turned by one step: a step of 60 with count 3 gives 60, 120
    // and 180 degrees.
    MULTI_CIRCLE_FIELDS(DECLARE_FIELD)
};

// All four widths are clamped to 0.0001 to 0.4999 at shading time, so a width of 0 leaves a sliver
// instead of removing the bar. A bar looks the same after half a turn; a step of 90 with count 4
// therefore adds each bar twice and hardens its soft edges.
#define MULTI_RECT_FIELDS(X)                                                                       \
    X(Color, color)                                                                                \
    X(float, u_half_width)                                                                         \
    X(float, u_inner) /* below every absolute value: they leave the pattern as it is */            \
    X(float, v_inner)                                                                              \
    X(float, v_half_width)                                                                         \
    X(float, angle_step) /* degrees */                                                             \
    X(float, softness)                                                                             \
    X(int, count)
struct MultiRectParams {
    TexturePlacement placement;
    MULTI_RECT_FIELDS(DECLARE_FIELD)
};

// Apex depth and top edge are raised to at least 0.0001 but have no upper bound. With 0.2 and 0.1,
// a slant of 0 makes the triangle reach 0.3 / 5 = 0.06 to either side at the top, a slant of 4
// makes it 0.3. Slants of 4 and 6 look alike, since only the size of the slope matters.
#define MULTI_TRIA_FIELDS(X)                                                                       \
    X(Color, color)                                                                                \
    X(float, apex_depth)                                                                           \
    X(float, top_edge)                                                                             \
    X(float, slant) /* the sides' slope is 5 - slant */                                            \
    X(float, softness)                                                                             \
    X(float, angle_step) /* degrees */                                                             \
    X(int, count)
struct MultiTriaParams {
    TexturePlacement placement;
    MULTI_TRIA_FIELDS(DECLARE_FIELD)
};

// Each shape texture: name, module and version of its start-up line.
#define SHAPE_TEXTURES(X)                                                                          \
    X(CircleRect, "KX_CircleRect", "1.01")                                                         \
    X(CircleTria, "KX_CircleTria", "1.01")                                                         \
    X(MultiCircle, "KX_MultiCircle", "1.00")                                                       \
    X(MultiRect, "KX_MultiRect", "1.00")                                                           \
    X(MultiTria, "KX_MultiTria", "1.00")
