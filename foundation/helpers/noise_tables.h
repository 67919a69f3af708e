// The two constant tables behind the gradient noise. Every library that carries noise compiles
// the one generated table source, so all copies hold the same values.
#pragma once

#include <cstdint>

constexpr int noise_period = 4096; // the noise repeats every 4096 units on each axis
constexpr int noise_table_size = 2 * noise_period; // second half repeats the first

struct NoiseGradient {
    float x, y, z, w;
};

// Entries 0 to 4095 are a permutation of 0 to 4095; entries 4096 to 8191 repeat them.
extern const int32_t noise_permutation_table[noise_table_size];
// Gradients with components in [-1, 1]; entries 4096 to 8191 repeat entries 0 to 4095.
extern const NoiseGradient noise_gradient_table[noise_table_size];
