// The base point, spot and directional light shaders.
#pragma once

#include "export.h"
#include "records.h"

// Each light shader writes the light's colour, weakened by whatever applies to its kind, and
// returns 0 when no light arrives.
SHADER_EXPORT int soft_point(Color* result, RenderState* state, LightParams* light);
SHADER_EXPORT int soft_spot(Color* result, RenderState* state, LightParams* light);
SHADER_EXPORT int soft_infinite(Color* result, RenderState* state, LightParams* light);
SHADER_EXPORT int soft_point_version();
SHADER_EXPORT int soft_spot_version();
SHADER_EXPORT int soft_infinite_version();
