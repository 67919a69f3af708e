// Parameter block of ProxyTxt: an image texture looked up at the placed coordinate, the
// placement's output range moved once per instance.
#pragma once

#include "records.h"

struct ProxyTxtParams {
    TexturePlacement placement;
    Tag image_texture;
    // Each placement bound equal to its old_ value is set to its new_ value at instance init.
    float new_u_min, new_v_min, new_u_max, new_v_max;
    float old_u_min, old_v_min, old_u_max, old_v_max;
};
ASSERT_FIELD_ORDER(ProxyTxtParams, placement, image_texture, new_u_min, new_v_min, new_u_max,
                   new_v_max, old_u_min, old_v_min, old_u_max, old_v_max);
