/*
 * Converts colours between RGB and HSV without shared state; the marker hue rgb_to_hsv gives a
 * grey is harmless on the way back, since hsv_to_rgb tests saturation before it reads the hue.
 */
#include "color_space.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double turns_per_degree = 0.002777777777777778;
constexpr float degrees_to_sectors = 0.016666668f; // 1/60 as a float
} // namespace

Hsv rgb_to_hsv(const Color& rgb) {
    const float max = std::max({rgb.r, rgb.g, rgb.b});
    const float min = std::min({rgb.r, rgb.g, rgb.b});
    const float delta = max - min;
    // Black gets saturation 0 here, which also keeps it from the divisions by delta below.
    const float s = max != 0 ? delta / max : 0;
    double hue = -1; // grey
    if (s != 0) {
        const double rc = (max - rgb.r) / delta, gc = (max - rgb.g) / delta,
                     bc = (max - rgb.b) / delta;
        // For (0, 0.5, 1) blue leads: 4 + 0.5 - 1 = 3.5 sectors, or 210 degrees.
        if (rgb.r == max)
            hue = bc - gc;
        else if (rgb.g == max)
            hue = 2 + rc - bc;
        else
            hue = 4 + gc - rc;
        hue *= 60;
        // Red with more blue than green comes out negative: (1, 0, 0.5) gives -30, stored as 330.
        if (hue < 0) hue += 360;
    }
    return {float(hue * turns_per_degree), s, max};
}

void hsv_to_rgb(const Hsv& hsv, Color& rgb) {
    const float v = hsv.v, s = hsv.s;
    if (s == 0) {
        rgb.r = rgb.g = rgb.b = v;
        return;
    }
    // A hue that is not a number (or infinite) counts as 0.
    const double h = std::isfinite(hsv.h) ? hsv.h : 0.0;
    // A hue of -0.25 becomes 0.75; -1 becomes 1, which the next fmod takes to 0.
    const double wrapped = h >= 0 ? h : 1 - std::fmod(-h, 1.0);
    const double sectors = std::fmod(wrapped * 360, 360.0) * double(degrees_to_sectors);
    const double whole = std::floor(sectors);
    const float f = float(sectors - whole);
    // Across a sector p stays lowest while q falls from v to p and t rises from p to v.
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // Rounding can reach sector 6: the sector is taken modulo 6.
    switch (int(std::fmod(whole, 6.0))) {
    case 0:
        rgb.r = v, rgb.g = t, rgb.b = p;
        break;
    case 1:
        rgb.r = q, rgb.g = v, rgb.b = p;
        break;
    case 2:
        rgb.r = p, rgb.g = v, rgb.b = t;
        break;
    case 3:
        rgb.r = p, rgb.g = q, rgb.b = v;
        break;
    case 4:
        rgb.r = t, rgb.g = p, rgb.b = v;
        break;
    default:
        rgb.r = v, rgb.g = p, rgb.b = q;
        break;
    }
}
