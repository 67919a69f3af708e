// driveRefraction: the base material with its index of refraction scaled by one texture layer.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// driveRefraction's own fields, in block order.
#define DRIVE_REFRACTION_FIELDS(X)                                                                 \
    X(int, ior_layer)      /* texture layer counted from 1; 0 switches the scaling off */          \
    X(int, ior_from_alpha) /* non-zero: the texel's alpha scales the index, else its intensity */

struct DriveRefractionParams {
    MaterialParams material;
    DRIVE_REFRACTION_FIELDS(DECLARE_FIELD)
};

// The texel of texture layer k (from 1) of the block at the hit; 0 when there is no such layer,
// the look-up fails or the texel is the failed-texture colour.
int lookup_layer_texel(RenderState* state, const MaterialParams* block, int k, Color* texel);
