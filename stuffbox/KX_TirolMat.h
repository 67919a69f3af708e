// TirolMat: the base material with its shininess blended between two values by a mask taken from
// one of its own texture layers.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// TirolMat's own fields, in block order.
#define TIROL_MAT_FIELDS(X)                                                                        \
    X(float, shiny_mask_one)   /* shininess where the mask is 1 */                                 \
    X(float, shiny_mask_zero)  /* shininess where the mask is 0 */                                 \
    X(int, mask_layer)         /* texture layer counted from 1 */                                  \
    X(int, mask_layer_weight)  /* factor on that layer's blend weight; 0: it only masks */         \
    X(int, unused_slot)        /* never read; keeps the next field in its place */                 \
    X(int, mask_from_alpha)    /* non-zero: the texel's alpha, else its intensity */

struct TirolMatParams {
    MaterialParams material;
    TIROL_MAT_FIELDS(DECLARE_FIELD)
};

// The shininess at mask value m (1.001 where the layer gave no texel).
float masked_shininess(const TirolMatParams* params, float m);
