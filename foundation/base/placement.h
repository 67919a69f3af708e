// Texture placement: where a 2D texture is evaluated for a texture coordinate.
#pragma once

#include "export.h"
#include "records.h"

// Writes the placed (u, v) into uv[0], uv[1]; 1 when the point lies in the texture, else 0
// (the output is then left untouched, except in clamp mode, which writes it first).
SHADER_EXPORT int mi_remap_parameter(float* uv, Vector3* coordinate, RenderState* state,
                                     TexturePlacement* placement);

enum PlacementMode : int {
    PLACEMENT_CLAMP = 3,      // no shift of negative coordinates; outside [0, 1] fails
    PLACEMENT_ACCEPT_ALL = 5, // no shift, no rejection
};
