// Parameter block of TurboTxt: the texture placement, then the turbulence fields.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// TurboTxt's own fields, in block order.
#define TURBO_TXT_FIELDS(X)                                                                        \
    X(Color, color_a) /* below the threshold; alpha not used */                                    \
    X(Color, color_b) /* above the threshold; alpha not used */                                    \
    X(int, octaves)                                                                                \
    X(float, gain) /* persistence of the octave sum */                                             \
    X(float, threshold) /* the rise starts at 1 - threshold */                                     \
    X(float, frequency)                                                                            \
    X(float, softness) /* width of the rise */

struct TurboTxtParams {
    TexturePlacement placement;
    TURBO_TXT_FIELDS(DECLARE_FIELD)
};
