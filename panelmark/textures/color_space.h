// Hue, saturation and value against red, green and blue. Panelmark's colour-cycling texture and
// Stuffbox's sheen material share these two.
#pragma once

#include "basic_types.h"

// Hue in turns (1 = 360 degrees); a grey has hue -1/360.
struct Hsv {
    float h, s, v;
};

Hsv rgb_to_hsv(const Color& rgb);

// Writes r, g and b; alpha is left as it is. Any hue is wrapped into [0, 1).
void hsv_to_rgb(const Hsv& hsv, Color& rgb);
