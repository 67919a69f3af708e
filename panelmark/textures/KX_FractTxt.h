// Parameter block of FractTxt: the placed (u, v) coloured by the iteration count of a Julia set,
// two Newton iterations or the Mandelbrot set.
#pragma once

#include "parameter_fields.h"
#include "records.h"

#define FRACT_TXT_FIELDS(X)                                                                        \
    X(float, hue_scale) /* the count times hue_scale / 256 is the hue, in turns */                 \
    X(float, threshold) /* of |z|^2 */                                                             \
    X(float, u_offset)                                                                             \
    X(float, v_offset)                                                                             \
    X(float, zoom)                                                                                 \
    X(int, julia)                                                                                  \
    X(int, newton3)                                                                                \
    X(int, newton4)                                                                                \
    X(int, mandelbrot)
struct FractTxtParams {
    TexturePlacement placement;
    FRACT_TXT_FIELDS(DECLARE_FIELD)
};
