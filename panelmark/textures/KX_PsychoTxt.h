// Parameter block of PsychoTxt: a colour whose hue, saturation and value cycle along a coordinate
// of texture, world, object or raster space (the first space set, in that order).
#pragma once

#include "parameter_fields.h"
#include "records.h"

#define PSYCHO_TXT_FIELDS(X)                                                                       \
    X(Color, color)      /* its alpha is not used */                                               \
    X(float, smoothness) /* of the ramps' steps, 1 the smoothest */                                \
    X(int, v_layer)      /* the second coordinate adds a stair of its own */                       \
    X(int, object_space)                                                                           \
    X(int, world_space)                                                                            \
    X(int, raster_space)                                                                           \
    X(int, texture_space)                                                                          \
    X(int, cycle_hue)                                                                              \
    X(int, cycle_saturation)                                                                       \
    X(int, cycle_value)
struct PsychoTxtParams {
    TexturePlacement placement;
    PSYCHO_TXT_FIELDS(DECLARE_FIELD)
};
