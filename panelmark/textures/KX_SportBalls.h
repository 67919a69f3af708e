// Parameter block of KX_SportBalls: tennis, basket, golf and football patterns on a sphere's
// longitude and latitude, over the placement's texture (the base texture). The first pattern
// set, in the order of the flags, is drawn.
#pragma once

#include "parameter_fields.h"
#include "records.h"

#define SPORT_BALLS_FIELDS(X)                                                                      \
    X(Tag, pattern_texture) /* seams and pentagons; 0: the base texture */                         \
    X(int, wave_seam)                                                                              \
    X(int, grid_seam)                                                                              \
    X(int, dimples)                                                                                \
    X(int, panels)                                                                                 \
    X(float, seam_width) /* radians (wave), ball radii (grid), object units (panels) */            \
    X(int, stitch_count) /* dimples per circumference, rounded at instance init */
struct SportBallsParams {
    TexturePlacement placement;
    SPORT_BALLS_FIELDS(DECLARE_FIELD)
};
