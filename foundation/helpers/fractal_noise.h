// Octave sums of the gradient noise. Pure functions: safe on every render thread at once.
#pragma once

// Octave k is taken at 2^k p with weight persistence^k.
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
