// Parameter block of SplineRenderMat: the base material, then the strand fields.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// SplineRenderMat's own fields, in block order.
#define SPLINE_RENDER_FIELDS(X)                                                                    \
    X(int, object_space) /* strand coordinates in the container's object space, else world */      \
    X(int, reserved_a)   /* copied, never used */                                                  \
    X(int, flat_ends)    /* flat caps at both ends of every strand, else half-spheres */           \
    X(int, reserved_b)   /* copied, never used */                                                  \
    X(float, thickness)  /* the tubes' diameter */                                                 \
    X(int, reserved_c)   /* copied, never used */                                                  \
    X(Tag, file)         /* the strand file's name, completed per frame */

struct SplineRenderParams {
    MaterialParams material;
    SPLINE_RENDER_FIELDS(DECLARE_FIELD)
};
