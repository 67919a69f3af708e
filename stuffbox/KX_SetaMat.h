// SetaMat: silk. The base material, less saturated towards grazing view, blended towards a sheen
// that runs from an edge colour to a facing colour.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// SetaMat's own fields, in block order.
#define SETA_MAT_FIELDS(X)                                                                         \
    X(float, sheen_amount)      /* 0: the material's colour; 1: the sheen alone */                 \
    X(Color, edge_colour)       /* sheen at grazing view */                                        \
    X(Color, facing_colour)     /* sheen where the surface faces the viewer */                     \
    X(float, edge_desaturation) /* 1: saturation times the facing ratio */

struct SetaMatParams {
    MaterialParams material;
    SETA_MAT_FIELDS(DECLARE_FIELD)
};

// The sheen and the lowered saturation on a shaded colour (r, g, b; alpha is left as it is).
void apply_silk_sheen(Color* result, float normal_dot_dir, const SetaMatParams* params);
