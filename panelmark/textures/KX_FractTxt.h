// Parameter block of FractTxt: the placed (u, v) coloured by the iteration count of a Julia set,
// two Newton iterations or the Mandelbrot set.
#pragma once

#include "records.h"

struct FractTxtParams {
    TexturePlacement placement;
    float hue_scale; // the count times hue_scale / 256 is the hue, in turns
    float threshold; // of |z|^2
    float u_offset, v_offset;
    float zoom;
    int julia, newton3, newton4, mandelbrot;
};
ASSERT_FIELD_ORDER(FractTxtParams, placement, hue_scale, threshold, u_offset, v_offset, zoom, julia,
                   newton3, newton4, mandelbrot);
