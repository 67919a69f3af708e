// The rising smooth step.
#include "smooth_rise.h"

double smooth_rise(double edge, double width, double x) {
    if (x < edge - width) return 0.0;
    if (x > edge) return 1.0;
    // The lower test above uses the width as given; only the ramp needs a width above zero.
    const double w = width < 0.0001 ? 0.0001 : width;
    const double t = (x - (edge - w)) / w;
    return t * t * (3.0 - 2.0 * t);
}
