// Anisotropic: a material whose surface is covered with fine parallel grooves.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// Anisotropic's own fields, in block order. The first axis flag set, in this order, picks the
// cross direction; none set means circles about the object X axis.
#define ANISOTROPIC_FIELDS(X)                                                                      \
    X(float, spacing) /* between groove axes, in groove radii; at least 0.005 */                   \
    X(float, height)  /* of the floor from the axes; at most 0.9999 */                             \
    X(float, gain)                                                                                 \
    X(int, around_z)                                                                               \
    X(int, around_y)                                                                               \
    X(int, around_x)                                                                               \
    X(int, across_x)                                                                               \
    X(int, across_y)                                                                               \
    X(int, across_z)

struct AnisotropicParams {
    MaterialParams material;
    ANISOTROPIC_FIELDS(DECLARE_FIELD)
};

// The cross direction's axis codes: fixed object axes, or tangents of circles about one.
enum GrooveAxis {
    GROOVE_ACROSS_X = 0,
    GROOVE_ACROSS_Y = 1,
    GROOVE_ACROSS_Z = 2,
    GROOVE_AROUND_Z = 3,
    GROOVE_AROUND_Y = 4,
    GROOVE_AROUND_X = 5,
};

int groove_axis_code(const AnisotropicParams* params);
// Unit vector across the grooves at the hit point, in internal space.
Vector3 groove_cross_direction(RenderState* state, int code);
