// The base displacement shader and the static-blur pass-through.
#pragma once

#include "export.h"
#include "parameter_fields.h"
#include "records.h"

// One layer of the displacement: a texture looked up in one texture space.
#define DISPLACE_LAYER_FIELDS(X)                                                                   \
    X(Tag, texture)                                                                                \
    X(int, space) /* index into the state's texture_spaces */                                      \
    X(int, value_source) /* 1 alpha, other values intensity */                                     \
    X(float, weight)
struct DisplaceLayer {
    DISPLACE_LAYER_FIELDS(DECLARE_FIELD)
};

#define DISPLACE_PARAMS_FIELDS(X)                                                                  \
    X(ParamArray<DisplaceLayer>, layers)
struct DisplaceParams {
    DISPLACE_PARAMS_FIELDS(DECLARE_FIELD)
};

// Copied as a 32-bit word: the base material applies static blur itself.
#define STATIC_BLUR_PARAMS_FIELDS(X)                                                               \
    X(float, blur_value)
struct StaticBlurParams {
    STATIC_BLUR_PARAMS_FIELDS(DECLARE_FIELD)
};

SHADER_EXPORT int soft_displace(float* result, RenderState* state, DisplaceParams* params);
SHADER_EXPORT int soft_staticblur(Color* result, RenderState* state, StaticBlurParams* params);
SHADER_EXPORT int soft_displace_version();
SHADER_EXPORT int soft_staticblur_version();
