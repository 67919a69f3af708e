// What the Puddles tests add to the recording renderer: object space, texture sizes, attached
// parameters and messages.
#pragma once

#include <functional>
#include <string>

#include "records.h"

struct PuddlesRenderer {
    std::string last_info;
    // The value an attached parameter evaluates to for its n-th evaluation.
    std::function<float(int)> attached_value;
    // Or, for an integer parameter, the whole number it evaluates to.
    std::function<int(int)> attached_integer;
    int evaluations = 0;
    int texture_width = 64, texture_height = 64;
};

extern PuddlesRenderer puddles_renderer;
