// NewLambert: rough diffuse light in place of the base material's illumination.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// NewLambert's own fields, in block order.
#define NEW_LAMBERT_FIELDS(X)                                                                      \
    X(float, roughness)     /* the surface's roughness sigma */                                    \
    X(float, diffuse_scale) /* factor on each light's term */

struct NewLambertParams {
    MaterialParams material;
    NEW_LAMBERT_FIELDS(DECLARE_FIELD)
};

// The rough-diffuse model's two terms for a roughness.
struct RoughDiffuseTerms {
    float a, b;
};
RoughDiffuseTerms rough_diffuse_terms(float roughness);
