// The base displacement shader and the static-blur pass-through.
#pragma once

#include "export.h"
#include "field_order.h"
#include "records.h"

// One layer of the displacement: a texture looked up in one texture space.
struct DisplaceLayer {
    Tag texture;
    int space;        // index into the state's texture_spaces
    int value_source; // 1 alpha, other values intensity
    float weight;
};
ASSERT_FIELD_ORDER(DisplaceLayer, texture, space, value_source, weight);

struct DisplaceParams {
    ParamArray<DisplaceLayer> layers;
};

struct StaticBlurParams {
    float blur_value; // copied as a 32-bit word; the base material applies static blur itself
};

SHADER_EXPORT int soft_displace(float* result, RenderState* state, DisplaceParams* params);
SHADER_EXPORT int soft_staticblur(Color* result, RenderState* state, StaticBlurParams* params);
SHADER_EXPORT int soft_displace_version();
SHADER_EXPORT int soft_staticblur_version();
