// Parameter block of KX_SportBalls: tennis, basket, golf and football patterns on a sphere's
// longitude and latitude, over the placement's texture.
#pragma once

#include "records.h"

struct SportBallsParams {
    TexturePlacement placement; // its texture is the base texture
    Tag pattern_texture;        // seams and pentagons; 0: the base texture
    // The first pattern set, in this order, is drawn.
    int wave_seam, grid_seam, dimples, panels;
    float seam_width; // radians for the wave seam, ball radii for the grid, object units for panels
    int stitch_count; // dimples per circumference, rounded at instance init
};
ASSERT_FIELD_ORDER(SportBallsParams, placement, pattern_texture, wave_seam, grid_seam, dimples,
                   panels, seam_width, stitch_count);
