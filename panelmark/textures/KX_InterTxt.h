// Parameter block of InterTxt: soft blobs of two colours on a lattice displaced by gradient noise.
#pragma once

#include "records.h"

struct InterTxtParams {
    TexturePlacement placement;
    Color color_a, color_b;
    float blob_radius;
    float cell_size; // the lattice spacing is its cube
    float contrast;  // the value curve's exponent is 1 / contrast
    float balance;   // 1 - balance is where the value curve sits at its middle
    float frequency; // tenths
    int periodic;    // coordinates through sin(pi u), sin(pi v)
    float u_offset, v_offset;
    float warp_u_offset, warp_v_offset;
    float noise_z; // times 0.123, the third noise coordinate
};
ASSERT_FIELD_ORDER(InterTxtParams, placement, color_a, color_b, blob_radius, cell_size, contrast,
                   balance, frequency, periodic, u_offset, v_offset, warp_u_offset, warp_v_offset,
                   noise_z);
