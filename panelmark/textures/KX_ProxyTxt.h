// Parameter block of ProxyTxt: an image texture looked up at the placed coordinate, the
// placement's output range moved once per instance: each bound equal to its old_ value is set to
// its new_ value at instance init.
#pragma once

#include "parameter_fields.h"
#include "records.h"

#define PROXY_TXT_FIELDS(X)                                                                        \
    X(Tag, image_texture)                                                                          \
    X(float, new_u_min)                                                                            \
    X(float, new_v_min)                                                                            \
    X(float, new_u_max)                                                                            \
    X(float, new_v_max)                                                                            \
    X(float, old_u_min)                                                                            \
    X(float, old_v_min)                                                                            \
    X(float, old_u_max)                                                                            \
    X(float, old_v_max)
struct ProxyTxtParams {
    TexturePlacement placement;
    PROXY_TXT_FIELDS(DECLARE_FIELD)
};
