// Lattice gradient noise in one to four dimensions, its octave sums and the rising smooth step.
// Pure functions over the constant noise tables: safe on every render thread at once.
#pragma once

// Nominally in [0, 1]; exactly 0.5 at every lattice point.
float gradient_noise_1d(float x);
float gradient_noise_2d(float x, float y);
float gradient_noise_3d(float x, float y, float z);
float gradient_noise_4d(float x, float y, float z, float w);

// Octave sums: octave k is taken at 2^k p with weight persistence^k.
float fractal_noise_1d(float x, int octaves, float persistence);
float fractal_noise_2d(float x, float y, int octaves, float persistence);
float fractal_noise_3d(float x, float y, float z, int octaves, float persistence);
float fractal_noise_4d(float x, float y, float z, float w, int octaves, float persistence);

// The octave sums divided by the sum of the octave weights.
float fractal_noise_1d_normalized(float x, int octaves, float persistence);
float fractal_noise_2d_normalized(float x, float y, int octaves, float persistence);
float fractal_noise_3d_normalized(float x, float y, float z, int octaves, float persistence);
float fractal_noise_4d_normalized(float x, float y, float z, float w, int octaves,
                                  float persistence);

// 0 below edge - width, 1 above edge, a smooth cubic between.
double smooth_rise(double edge, double width, double x);
