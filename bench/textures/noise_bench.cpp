// The 3D gradient noise against libnoise's Perlin noise (one octave, standard quality: the same
// cubic fade) on the same points, one thread, the same loop on both sides: each sums its values
// over a 1024 x 1024 grid. The median of interleaved rounds, as a row of the bench table.
#include <libnoise/noise.h>

#include <cstdio>
#include <vector>

#include "bench_table.h"
#include "gradient_noise.h"

namespace {

struct Point {
    float x, y, z;
};

// A grid through a slanted plane, about 40 lattice cells across, of both signs.
std::vector<Point> make_points() {
    std::vector<Point> p;
    p.reserve(1024 * 1024);
    for (int j = 0; j < 1024; ++j)
        for (int i = 0; i < 1024; ++i)
            p.push_back({i * 0.0391f - 3.7f, j * 0.0377f + 1.3f, (i + j) * 0.0113f});
    return p;
}

// Keeps a sum from being optimised away.
volatile double kept;

} // namespace

int main() {
    const std::vector<Point> points = make_points();
    noise::module::Perlin perlin;
    perlin.SetOctaveCount(1);
    perlin.SetNoiseQuality(noise::QUALITY_STD);
    auto ours = [&] {
        float sum = 0;
        for (const Point& p : points)
            sum += gradient_noise_3d(p.x, p.y, p.z);
        kept = sum;
    };
    auto theirs = [&] {
        double sum = 0;
        for (const Point& p : points)
            sum += perlin.GetValue(p.x, p.y, p.z);
        kept = sum;
    };
    ours(), theirs(); // tables into the caches
    const std::vector<double> t = bench_table::interleaved_medians({ours, theirs}, 21);
    const double each = double(points.size());
    bench_table::print_heading();
    bench_table::print_row("gradient noise 3D, per point", bench_table::time_text(t[0] / each),
                           "libnoise Perlin " + bench_table::time_text(t[1] / each), t[1] / t[0],
                           -1, ">= 1.5x");
    return 0;
}
