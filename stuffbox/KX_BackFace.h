// TwoSides: a material of its own for the back side of a surface, and one texture layer for
// each side.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// TwoSides' own fields, in block order. Reflectivity comes before transparency here, the reverse
// of the base block's order.
#define TWO_SIDES_FIELDS(X)                                                                        \
    X(Color, back_ambient)                                                                         \
    X(Color, back_diffuse)                                                                         \
    X(Color, back_specular)                                                                        \
    X(float, back_shiny)                                                                           \
    X(float, back_reflectivity)                                                                    \
    X(float, back_transparency)                                                                    \
    X(float, back_ior)                                                                             \
    X(int, unused_slot) /* never read; keeps the next fields in their places */                    \
    X(int, back_phong)    /* back-side mode 2 */                                                   \
    X(int, back_lambert)  /* back-side mode 1 */                                                   \
    X(int, back_constant) /* back-side mode 0 */                                                   \
    X(int, side_layers)   /* non-zero: front_layer on the front only, back_layer on the back */    \
    X(int, front_layer)   /* counted from 1 */                                                     \
    X(int, back_layer)

struct TwoSidesParams {
    MaterialParams material;
    TWO_SIDES_FIELDS(DECLARE_FIELD)
};

// The back side's mode: 0 constant, 1 Lambert, 2 Phong, else 3 (Blinn), the first flag set.
int back_side_mode(const TwoSidesParams* params);
// The fixed part of the front material with the back side's colours, shininess, reflectivity,
// transparency, index of refraction and mode.
MaterialParams back_side_material(const TwoSidesParams* params);
