// The falling smooth step of the sports balls and Stuffbox's wireframe: 1 up to centre - half_width,
// 0 beyond centre + half_width, a smooth cubic between. Not the shape textures' smooth_drop, which
// falls over [edge - width, edge].
#pragma once

float smooth_fall(double x, double centre, double half_width);
