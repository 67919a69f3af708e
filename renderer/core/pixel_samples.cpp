#include "pixel_samples.h"

#include <cmath>

namespace stand_in {

namespace {
// 1/g and 1/g^2 for the plastic number g, the root of g^3 = g + 1.
constexpr double step_x = 0.7548776662466927;
constexpr double step_y = 0.5698402909980532;

double centred_fraction(double value) {
    return value - std::floor(value) - 0.5;
}
} // namespace

SampleOffset pixel_sample(int index, unsigned symmetry) {
    SampleOffset d{centred_fraction(0.5 + index * step_x), centred_fraction(0.5 + index * step_y)};
    if (symmetry & 1u) d.x = -d.x;
    if (symmetry & 2u) d.y = -d.y;
    if (symmetry & 4u) d = {d.y, d.x};
    // A mirrored -0.5 stays inside the pixel.
    if (d.x >= 0.5) d.x -= 1;
    if (d.y >= 0.5) d.y -= 1;
    return d;
}

} // namespace stand_in
