// The lattice gradient noise itself, inline for the callers that evaluate it many times per
// sample (the octave sums): corner gradients from the tables, a cubic fade per axis,
// interpolation along x first, then y, z and w. Every intermediate value is a float. The loops
// run over constant bounds and unroll fully; the corner hashes are shared between corners.
#pragma once

#include <cmath>
#include <cstdint>

#include "noise_tables.h"
#include "whole_numbers.h"

namespace lattice {

struct Axis {
    int cell[2];    // this cell and the next, each in 0 to 4095
    float fraction; // in [0, 1) for finite coordinates
};

// The floor and its cell through one 64-bit conversion. Below 2^63 the truncation is exact for
// whole values and the floor is it or one less, taken without a branch; beyond it, and for NaN,
// the coordinate counts as whole already and lies in cell 0, on a path of its own.
[[gnu::always_inline]] inline Axis lattice_axis(float coordinate) {
    if (!(std::fabs(coordinate) < int64_limit)) [[unlikely]]
        return {{0, 1}, coordinate - coordinate};
    const int64_t truncated = static_cast<int64_t>(coordinate);
    const float whole = static_cast<float>(truncated);
    const int above = whole > coordinate; // 1 where the truncation rounded up
    const int cell = static_cast<int>((truncated - above) & (noise_period - 1));
    return {{cell, (cell + 1) & (noise_period - 1)}, coordinate - (whole - float(above))};
}

[[gnu::always_inline]] inline float fade(float t) {
    return t * t * (3.0f - 2.0f * t);
}

[[gnu::always_inline]] inline float lerp(float s, float a, float b) {
    return a + s * (b - a);
}

[[gnu::always_inline]] inline float component(const NoiseGradient& gradient, int axis) {
    return axis == 0 ? gradient.x : axis == 1 ? gradient.y : axis == 2 ? gradient.z : gradient.w;
}

// Corner c has offset bit d on axis d: bit 0 selects the x neighbour. Its gradient is G[i] in one
// dimension, else G[P[...P[P[i] + j]...] + last].
template <int N> [[gnu::always_inline]] inline float noise(const float (&point)[N]) {
    constexpr int corners = 1 << N;
    Axis axes[N];
#pragma GCC unroll 4
    for (int axis = 0; axis < N; ++axis)
        axes[axis] = lattice_axis(point[axis]);

    // hashes[c] for the corners of the first `level` axes, one axis more each round.
    int hashes[corners];
    hashes[0] = 0;
#pragma GCC unroll 4
    for (int level = 0; level < N - 1; ++level) {
        const int count = 1 << level;
#pragma GCC unroll 8
        for (int c = 2 * count - 1; c >= 0; --c) {
            const int low = c & (count - 1), bit = c >> level;
            hashes[c] = noise_permutation_table[hashes[low] + axes[level].cell[bit]];
        }
    }
    float values[corners];
#pragma GCC unroll 16
    for (int corner = 0; corner < corners; ++corner) {
        const int bit = corner >> (N - 1);
        const int low = corner & ((1 << (N - 1)) - 1);
        const NoiseGradient& gradient = noise_gradient_table[hashes[low] + axes[N - 1].cell[bit]];
        // The first term alone: adding it to 0 could only change the sign of a zero, which the
        // final shift to [0, 1] removes.
        float dot = component(gradient, 0) * (axes[0].fraction - float(corner & 1));
#pragma GCC unroll 4
        for (int axis = 1; axis < N; ++axis)
            dot += component(gradient, axis) * (axes[axis].fraction - float((corner >> axis) & 1));
        values[corner] = dot;
    }
    // Pairs that differ along x collapse first, then along y, z, w.
#pragma GCC unroll 4
    for (int axis = 0; axis < N; ++axis) {
        const float s = fade(axes[axis].fraction);
        const int count = corners >> axis;
#pragma GCC unroll 8
        for (int pair = 0; pair < count / 2; ++pair)
            values[pair] = lerp(s, values[2 * pair], values[2 * pair + 1]);
    }
    return (values[0] + 1.0f) * 0.5f;
}

} // namespace lattice
