// Reflection and refraction traced from a point the caller chose, for materials whose standard
// pipeline steps do not fit.
#pragma once

#include "records.h"

// Snell's law with the ratio second / first; 0 when there is no refracted direction.
int refract_direction(Vector3* direction, RenderState* state, float first, float second);

void trace_mtl_refraction(Color* result, RenderState* state, MaterialParams* material, double first,
                          double second);
void trace_mtl_reflection(Color* result, RenderState* state, MaterialParams* material);
