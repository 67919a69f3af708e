#include "smooth_fall.h"

float smooth_fall(double x, double centre, double half_width) {
    const double h = half_width;
    if (centre - h > x) return 1;
    if (x > centre + h) return 0;
    // With no width left the fall is a hard step: 0 from the centre on.
    if (h == 0) return 0;
    const double t = (centre + h - x) / (2 * h);
    return float(t * t * (3 - 2 * t));
}
