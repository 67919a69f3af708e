/*
 * Computes lattice gradient noise by hashing the eight corners of a point's cell and blending
 * their gradients, and evaluates a spline through evenly spaced values. Both are pure functions
 * without shared state, so threads may call them freely.
 */
#include "renderer_noise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace stand_in {

namespace {

uint32_t hash(int x, int y, int z) {
    // Unsigned products wrap, so negative and large coordinates hash without signed overflow.
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

double gradient_dot(uint32_t h, double x, double y, double z) {
    // The 12 edge directions of a cube.
    static const int g[12][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0},
                                 {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
                                 {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};
    const int* d = g[h % 12];
    return d[0] * x + d[1] * y + d[2] * z;
}

// Runs from 0 to 1 with zero slope and curvature at both ends, which hides the seams between
// cells; fade(0.5) is 0.5.
double fade(double t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}

} // namespace

double gradient_noise(double x, double y, double z) {
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy), iz = static_cast<int>(fz);
    const double dx = x - fx, dy = y - fy, dz = z - fz;
    const double u = fade(dx), v = fade(dy), w = fade(dz);
    double corners[2][2][2];
    // Each gradient is dotted with the offset from its own corner. On a lattice point that offset
    // is zero and the other corners weigh nothing, hence the 0 there.
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c)
                corners[a][b][c] =
                    gradient_dot(hash(ix + a, iy + b, iz + c), dx - a, dy - b, dz - c);
    auto lerp = [](double t, double p, double q) { return p + t * (q - p); };
    return lerp(w,
                lerp(v, lerp(u, corners[0][0][0], corners[1][0][0]),
                     lerp(u, corners[0][1][0], corners[1][1][0])),
                lerp(v, lerp(u, corners[0][0][1], corners[1][0][1]),
                     lerp(u, corners[0][1][1], corners[1][1][1])));
}

double catmull_rom(double t, int n, const float* values) {
    if (n <= 0 || !values) return 0;
    if (n == 1) return values[0];
    t = std::clamp(t, 0.0, 1.0) * (n - 1);
    // Capped so that t = 1 ends the last segment instead of starting one past it: with n = 5, t
    // becomes 4, i = 3 and f = 1, which yields the last value.
    const int i = std::min(static_cast<int>(t), n - 2);
    const double f = t - i;
    // The end values stand in for the neighbours missing beyond either end.
    auto at = [&](int k) { return static_cast<double>(values[std::clamp(k, 0, n - 1)]); };
    const double p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    return 0.5 * (2 * p1 + (-p0 + p2) * f + (2 * p0 - 5 * p1 + 4 * p2 - p3) * f * f +
                  (-p0 + 3 * p1 - 3 * p2 + p3) * f * f * f);
}

} // namespace stand_in
