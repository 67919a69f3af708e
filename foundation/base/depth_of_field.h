// The base depth-of-field lens, under its two names.
#pragma once

#include "export.h"
#include "parameter_fields.h"
#include "records.h"

#define DOF_PARAMS_FIELDS(X)                                                                       \
    X(float, focus_z) /* camera-space z of the plane in focus */                                   \
    X(float, aperture_radius) /* of the lens disc, in camera-space units */
struct DofParams {
    DOF_PARAMS_FIELDS(DECLARE_FIELD)
};

SHADER_EXPORT int soft_dof(Color* result, RenderState* state, DofParams* params);
SHADER_EXPORT int lens_depth_of_field(Color* result, RenderState* state, DofParams* params);
SHADER_EXPORT int soft_dof_version();
SHADER_EXPORT int lens_depth_of_field_version();

// Traces the renderer's samples of the lens disc through the focus point and averages them
// (always over 4, the number asked for).
void dof_aperture_samples(Color* result, RenderState* state, const DofParams* params);
