#include "color_ramps.h"

namespace {

// c below the soft zone [a + width, m - width], d above it, a smooth cubic across it.
double smooth_step_between(double a, double m, double c, double d, double width, double x) {
    const double low = a + width, high = m - width;
    if (x < low) return c;
    if (x > high) return d;
    if (high == low) return c; // no soft zone: x lies on the step itself
    const double l = (x - low) / (high - low);
    return c + (d - c) * l * l * (3 - 2 * l);
}

} // namespace

float triangle_ramp(double a, double b, double c, double d, double width, double x) {
    const double m = (a + b) / 2;
    const double mirrored = x > m ? 2 * m - x : x;
    return float(smooth_step_between(a, m, c, d, width, mirrored));
}

float stair_ramp(double a, double b, double c, double d, double width, double x) {
    const double m = (a + b) / 2;
    const bool upper = x > m;
    const double k = upper ? d : 0;
    const double shifted = upper ? x - (m - a) : x;
    return float(k + smooth_step_between(a, m, c, d, width, shifted));
}
