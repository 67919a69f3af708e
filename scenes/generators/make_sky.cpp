// Writes the demo scenes' sky: a picture for the base environment shader, which maps straight up
// to v = 0 (the bottom row of the picture) and straight down to v = 1; u runs once around.
//   make_sky FILE.png [WIDTH HEIGHT]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "png_output.h"

namespace {

constexpr double pi = 3.141592653589793;

struct Rgb {
    double r, g, b;
};

Rgb mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double smoothstep(double lo, double hi, double x) {
    const double t = std::clamp((x - lo) / (hi - lo), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Value noise on the integer lattice, smoothly interpolated: the same numbers on every machine.
double lattice(int x, int y, int z) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xffffff) / double(0xffffff);
}

double value_noise(double x, double y, double z) {
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy), iz = static_cast<int>(fz);
    auto fade = [](double t) { return t * t * (3 - 2 * t); };
    const double ax = fade(x - fx), ay = fade(y - fy), az = fade(z - fz);
    double plane[2];
    for (int k = 0; k < 2; ++k) {
        const double a = lattice(ix, iy, iz + k) * (1 - ax) + lattice(ix + 1, iy, iz + k) * ax;
        const double b =
            lattice(ix, iy + 1, iz + k) * (1 - ax) + lattice(ix + 1, iy + 1, iz + k) * ax;
        plane[k] = a * (1 - ay) + b * ay;
    }
    return plane[0] * (1 - az) + plane[1] * az;
}

double clouds(double x, double y, double z) {
    double sum = 0, amplitude = 0.5, frequency = 3;
    for (int octave = 0; octave < 5; ++octave) {
        sum += amplitude * value_noise(x * frequency, y * frequency * 2.5, z * frequency);
        amplitude *= 0.5;
        frequency *= 2;
    }
    return sum;
}

Rgb sky(double u, double v) {
    // A direction on the unit sphere for the picture position.
    const double y = 1 - 2 * v, ring = std::sqrt(std::max(0.0, 1 - y * y));
    const double x = ring * std::cos(2 * pi * u), z = ring * std::sin(2 * pi * u);
    const Rgb zenith = {0.2, 0.4, 0.8}, horizon = {0.85, 0.9, 0.96}, haze = {0.7, 0.72, 0.74},
              ground = {0.3, 0.27, 0.22};
    if (y < 0) return mix(haze, ground, std::min(1.0, -y * 5));
    Rgb colour = mix(horizon, zenith, std::pow(y, 0.6));
    // Clouds thin out towards the horizon.
    const double cover = smoothstep(0.52, 0.72, clouds(x, y, z)) * smoothstep(0.02, 0.25, y);
    colour = mix(colour, Rgb{0.97, 0.97, 0.97}, cover * 0.85);
    // The sun, with a warm glow around it.
    const double sx = 0.55, sy = 0.5, sz = -0.67; // roughly unit
    const double angle = std::acos(std::clamp((x * sx + y * sy + z * sz) /
                                                  std::sqrt(sx * sx + sy * sy + sz * sz),
                                              -1.0, 1.0));
    const double glow = std::exp(-angle * angle / 0.02) * 0.5;
    colour = {colour.r + glow, colour.g + glow * 0.85, colour.b + glow * 0.55};
    if (angle < 0.04) colour = {1, 0.98, 0.9};
    return colour;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: make_sky FILE.png [WIDTH HEIGHT]\n");
        return 2;
    }
    const int width = argc == 4 ? std::atoi(argv[2]) : 1024;
    const int height = argc == 4 ? std::atoi(argv[3]) : 512;
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        std::fprintf(stderr, "make_sky: the size must be 1 to 16384 pixels each way\n");
        return 2;
    }
    stand_in::PixelBuffer<Color> picture;
    picture.resize(width, height, Color{0, 0, 0, 1});
    // Row 0 of the buffer is the bottom row of the picture: v = 0, straight up.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const Rgb c = sky((column + 0.5) / width, (row + 0.5) / height);
            picture.put(column, row,
                        Color{static_cast<float>(c.r), static_cast<float>(c.g),
                              static_cast<float>(c.b), 1});
        }
    std::string error;
    if (!stand_in::write_png(picture, argv[1], error)) {
        std::fprintf(stderr, "make_sky: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
