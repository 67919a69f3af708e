// furMat: the base material with an inside test that counts the ray path itself. Its block is the
// base material's (MaterialParams).
#pragma once

#include "records.h"

// The indices of refraction across the surface, and the volume behind it: the state and every
// eye, transparent, reflection, refraction and shadow ray of this material above it are counted;
// an odd count enters the material. Writes the state's ior_from, ior_to and, as the count says,
// its refraction_volume_tag.
void fur_mat_refraction_index(RenderState* state, const MaterialParams* params, float* ior_in,
                              float* ior_out);
