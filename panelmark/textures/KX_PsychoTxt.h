// Parameter block of PsychoTxt: a colour whose hue, saturation and value cycle along a coordinate
// of texture, world, object or raster space.
#pragma once

#include "records.h"

struct PsychoTxtParams {
    TexturePlacement placement;
    Color color;      // its alpha is not used
    float smoothness; // of the ramps' steps, 1 the smoothest
    int v_layer;      // the second coordinate adds a stair of its own
    // The first space set, in the order texture, world, object, raster, gives the coordinate.
    int object_space, world_space, raster_space, texture_space;
    int cycle_hue, cycle_saturation, cycle_value;
};
ASSERT_FIELD_ORDER(PsychoTxtParams, placement, color, smoothness, v_layer, object_space,
                   world_space, raster_space, texture_space, cycle_hue, cycle_saturation,
                   cycle_value);
