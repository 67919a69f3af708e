// The 3D gradient noise against libnoise's Perlin noise (one octave, standard quality: the same
// cubic fade) on the same points, one thread. Compare the items_per_second of the two.
#include <benchmark/benchmark.h>
#include <libnoise/noise.h>

#include <vector>

#include "gradient_noise.h"

namespace {

struct Point {
    float x, y, z;
};

// A 1024 x 1024 grid through a slanted plane, about 40 lattice cells across.
const std::vector<Point>& points() {
    static const std::vector<Point> grid = [] {
        std::vector<Point> p;
        p.reserve(1024 * 1024);
        for (int j = 0; j < 1024; ++j)
            for (int i = 0; i < 1024; ++i)
                p.push_back({i * 0.0391f - 3.7f, j * 0.0377f + 1.3f, (i + j) * 0.0113f});
        return p;
    }();
    return grid;
}

void gradient_noise_3d_points(benchmark::State& state) {
    const std::vector<Point>& p = points();
    for (auto _ : state) {
        float sum = 0;
        for (const Point& point : p)
            sum += gradient_noise_3d(point.x, point.y, point.z);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.size()));
}
BENCHMARK(gradient_noise_3d_points)->Unit(benchmark::kMillisecond);

void libnoise_perlin_points(benchmark::State& state) {
    const std::vector<Point>& p = points();
    noise::module::Perlin perlin;
    perlin.SetOctaveCount(1);
    perlin.SetNoiseQuality(noise::QUALITY_STD);
    for (auto _ : state) {
        double sum = 0;
        for (const Point& point : p)
            sum += perlin.GetValue(point.x, point.y, point.z);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.size()));
}
BENCHMARK(libnoise_perlin_points)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
