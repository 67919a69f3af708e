// RefMat: only the material's reflected and refracted light, each times a whole-number weight,
// with an alpha that tells whether anything was traced: a pass for compositing.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// RefMat's own fields, in block order; 0 skips that part, 2 counts it twice.
#define REF_MAT_FIELDS(X)                                                                          \
    X(int, refraction_weight)                                                                      \
    X(int, reflection_weight)

struct RefMatParams {
    MaterialParams material;
    REF_MAT_FIELDS(DECLARE_FIELD)
};

// Each adds the material's share of what it traced to colour; non-zero when something was traced.
int ref_mat_reflection(Color* colour, RenderState* state, MaterialParams* copy);
int ref_mat_refraction(Color* colour, RenderState* state, MaterialParams* copy, double ior_in,
                       double ior_out);
