#include "shape_helpers.h"

#include "smooth_rise.h"

namespace {

// Above the line g: 0 below it, 1 beyond g + width. With width 0 a point on the line itself
// would compute 0/0; it counts as above, as smooth_rise counts its edge.
float rise_above(double g, double y, double width) {
    if (y > g + width) return 1;
    if (y < g) return 0;
    if (width == 0) return 1;
    const double t = (y - g) / width;
    return float(t * t * (3 - 2 * t));
}

} // namespace

float clamp_unit(double value) {
    if (!(value > 0)) return 0;
    if (value > 1) return 1;
    return float(value);
}

float clamp_difference(double a, double b) {
    return clamp_unit(a - b);
}

float clamp_product(double a, double b) {
    return clamp_unit(a * b);
}

float clamp_sum(double a, double b) {
    return clamp_unit(a + b);
}

float soft_band(double low, double high, double width, double x) {
    return float(smooth_rise(low, width, x) - smooth_rise(high, width, x));
}

float rise_above_falling_line(double offset, double x, double y, double slope, double width) {
    return rise_above(-slope * x - offset, y, width);
}

float rise_above_rising_line(double offset, double x, double y, double slope, double width) {
    return rise_above(slope * x - offset, y, width);
}

float smooth_drop(double edge, double width, double x) {
    if (x < edge - width) return 1;
    if (x >= edge) return 0;
    const double d = (x - (edge - width)) / width;
    return float(1 - d * d * (3 - 2 * d));
}
