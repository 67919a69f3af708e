// Lattice gradient noise in one to four dimensions.
// Pure functions over the constant noise tables: safe on every render thread at once.
#pragma once

// Nominally in [0, 1]; exactly 0.5 at every lattice point.
float gradient_noise_1d(float x);
float gradient_noise_2d(float x, float y);
float gradient_noise_3d(float x, float y, float z);
float gradient_noise_4d(float x, float y, float z, float w);
