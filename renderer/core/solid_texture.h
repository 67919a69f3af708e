// Procedural solid textures: a value at every 3D point, for isosurfaces and solid-texture bumps.
#pragma once

#include "basic_types.h"

namespace stand_in {

struct SolidTexture {
    enum Kind { noise, ramp };
    Kind kind = noise;
    float scale = 1; // noise: lattice cells per unit; ramp: rises per unit
    int axis = 0;    // ramp: 0 x, 1 y, 2 z

    // Grey, alpha 1. Noise: smooth gradient noise in [0, 1], 0.5 on the lattice of cells. Ramp:
    // the coordinate along the axis times the scale, clamped to [0, 1].
    Color lookup(Vector3 point) const;
};

} // namespace stand_in
