// Gradient noise for the renderer's noise functions.
#pragma once

namespace stand_in {

// Perlin-style gradient noise in about [-1, 1], 0 on the integer lattice.
double gradient_noise(double x, double y, double z);
// Catmull-Rom spline through n values at t in [0, 1].
double catmull_rom(double t, int n, const float* values);

} // namespace stand_in
