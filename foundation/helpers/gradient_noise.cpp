// Lattice gradient noise: corner gradients from the tables, a cubic fade per axis, interpolation
// along x first, then y, z and w. Every intermediate value is a float.
#include <cmath>
#include <cstdint>

#include "gradient_noise.h"
#include "noise_tables.h"
#include "whole_numbers.h"

namespace {

struct Axis {
    int cell[2];    // this cell and the next, each in 0 to 4095
    float fraction; // in [0, 1) for finite coordinates
};

// floor without a library call: below 2^23 through an int, beyond it every float is whole
// already (and infinities and NaN stay as they are).
float floor_of(float c) {
    if (!(std::fabs(c) < 8388608.0f)) return c;
    const float truncated = float(int32_t(c));
    return truncated > c ? truncated - 1 : truncated;
}

Axis lattice_axis(float coordinate) {
    const float floored = floor_of(coordinate);
    const int cell = lattice_cell(floored);
    return {{cell, (cell + 1) & (noise_period - 1)}, coordinate - floored};
}

float fade(float t) {
    return t * t * (3.0f - 2.0f * t);
}

float lerp(float s, float a, float b) {
    return a + s * (b - a);
}

float component(const NoiseGradient& gradient, int axis) {
    switch (axis) {
    case 0:
        return gradient.x;
    case 1:
        return gradient.y;
    case 2:
        return gradient.z;
    default:
        return gradient.w;
    }
}

// Gradient of the corner whose cells are given: G[i] in one dimension, else
// G[P[...P[P[i] + j]...] + last].
template <int N> const NoiseGradient& corner_gradient(const int (&cells)[N]) {
    if constexpr (N == 1) {
        return noise_gradient_table[cells[0]];
    } else {
        int hashed = noise_permutation_table[cells[0]];
        for (int axis = 1; axis < N - 1; ++axis)
            hashed = noise_permutation_table[hashed + cells[axis]];
        return noise_gradient_table[hashed + cells[N - 1]];
    }
}

template <int N> float lattice_noise(const float (&point)[N]) {
    Axis axes[N];
    for (int axis = 0; axis < N; ++axis)
        axes[axis] = lattice_axis(point[axis]);

    // Corner c has offset bit d on axis d: bit 0 selects the x neighbour.
    float values[1 << N];
    for (int corner = 0; corner < (1 << N); ++corner) {
        int cells[N];
        for (int axis = 0; axis < N; ++axis)
            cells[axis] = axes[axis].cell[(corner >> axis) & 1];
        const NoiseGradient& gradient = corner_gradient<N>(cells);
        float dot = 0.0f;
        for (int axis = 0; axis < N; ++axis) {
            const float offset = axes[axis].fraction - float((corner >> axis) & 1);
            dot += component(gradient, axis) * offset;
        }
        values[corner] = dot;
    }
    // Pairs that differ along x collapse first, then along y, z, w.
    for (int axis = 0, count = 1 << N; axis < N; ++axis, count /= 2) {
        const float s = fade(axes[axis].fraction);
        for (int pair = 0; pair < count / 2; ++pair)
            values[pair] = lerp(s, values[2 * pair], values[2 * pair + 1]);
    }
    return (values[0] + 1.0f) * 0.5f;
}

} // namespace

float gradient_noise_1d(float x) {
    return lattice_noise<1>({x});
}

float gradient_noise_2d(float x, float y) {
    return lattice_noise<2>({x, y});
}

float gradient_noise_3d(float x, float y, float z) {
    return lattice_noise<3>({x, y, z});
}

float gradient_noise_4d(float x, float y, float z, float w) {
    return lattice_noise<4>({x, y, z, w});
}
