// Octave sums of the gradient noise, plain and normalised to the range of one octave.
#include <cmath>

#include "fractal_noise.h"
#include "lattice_noise.h"

namespace {

// Octave k at 2^k p (the doubling accumulates in floats) with weight persistence^k.
template <int N, class Noise>
float octave_sum(float (&point)[N], int octaves, float persistence, Noise noise) {
    float sum = noise(point);
    float weight = 1.0f;
    for (int octave = 1; octave < octaves; ++octave) {
        for (float& coordinate : point)
            coordinate *= 2.0f;
        weight *= persistence;
        sum += weight * noise(point);
    }
    return sum;
}

// Divides by 1 + q + ... + q^(n-1). When q^n is 1 while q is not (q = -1, n even) that sum is 0;
// the mean s / n is returned then, as for q = 1.
float normalized(float sum, int octaves, float persistence) {
    if (octaves <= 1) return sum;
    if (persistence == 1.0f) return sum / octaves;
    const double power = std::pow(double(persistence), double(octaves));
    if (power == 1.0) return sum / octaves;
    return float(double(sum) * (1.0 - persistence) / (1.0 - power));
}

// The gradient noise inline, once per octave.
auto noise_1d = [](const float (&p)[1]) { return lattice::noise<1>(p); };
auto noise_2d = [](const float (&p)[2]) { return lattice::noise<2>(p); };
auto noise_3d = [](const float (&p)[3]) { return lattice::noise<3>(p); };
auto noise_4d = [](const float (&p)[4]) { return lattice::noise<4>(p); };

} // namespace

float fractal_noise_1d(float x, int octaves, float persistence) {
    float point[1] = {x};
    return octave_sum(point, octaves, persistence, noise_1d);
}

float fractal_noise_2d(float x, float y, int octaves, float persistence) {
    float point[2] = {x, y};
    return octave_sum(point, octaves, persistence, noise_2d);
}

float fractal_noise_3d(float x, float y, float z, int octaves, float persistence) {
    float point[3] = {x, y, z};
    return octave_sum(point, octaves, persistence, noise_3d);
}

float fractal_noise_4d(float x, float y, float z, float w, int octaves, float persistence) {
    float point[4] = {x, y, z, w};
    return octave_sum(point, octaves, persistence, noise_4d);
}

float fractal_noise_1d_normalized(float x, int octaves, float persistence) {
    return normalized(fractal_noise_1d(x, octaves, persistence), octaves, persistence);
}

float fractal_noise_2d_normalized(float x, float y, int octaves, float persistence) {
    return normalized(fractal_noise_2d(x, y, octaves, persistence), octaves, persistence);
}

float fractal_noise_3d_normalized(float x, float y, float z, int octaves, float persistence) {
    return normalized(fractal_noise_3d(x, y, z, octaves, persistence), octaves, persistence);
}

float fractal_noise_4d_normalized(float x, float y, float z, float w, int octaves,
                                  float persistence) {
    return normalized(fractal_noise_4d(x, y, z, w, octaves, persistence), octaves, persistence);
}
