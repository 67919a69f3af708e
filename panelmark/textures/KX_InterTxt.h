// Parameter block of InterTxt: soft blobs of two colours on a lattice displaced by gradient noise.
#pragma once

#include "parameter_fields.h"
#include "records.h"

#define INTER_TXT_FIELDS(X)                                                                        \
    X(Color, color_a)                                                                              \
    X(Color, color_b)                                                                              \
    X(float, blob_radius)                                                                          \
    X(float, cell_size) /* the lattice spacing is its cube */                                      \
    X(float, contrast)  /* the value curve's exponent is 1 / contrast */                           \
    X(float, balance)   /* 1 - balance is where the value curve sits at its middle */              \
    X(float, frequency) /* tenths */                                                               \
    X(int, periodic)    /* coordinates through sin(pi u), sin(pi v) */                             \
    X(float, u_offset)                                                                             \
    X(float, v_offset)                                                                             \
    X(float, warp_u_offset)                                                                        \
    X(float, warp_v_offset)                                                                        \
    X(float, noise_z) /* times 0.123, the third noise coordinate */
struct InterTxtParams {
    TexturePlacement placement;
    INTER_TXT_FIELDS(DECLARE_FIELD)
};
