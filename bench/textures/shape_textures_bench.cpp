// Samples per second of each shape texture on one thread over a 1024 x 1024 grid of texture
// coordinates, called as the renderer calls them: found in libpanelmark.so by name, placement
// reached through the binding in a host module.
#include "shape_textures.h"
#include "texture_samples.h"

#include "benchmark_rows.h"

namespace {

template <class Params> Params with_placement() {
    Params p{};
    p.placement = tiled(3);
    p.color = Color{1, 0.8f, 0.3f, 1};
    return p;
}

void circle_rect(benchmark::State& state) {
    auto p = with_placement<CircleRectParams>();
    p.circle_size = 0.09f, p.softness = 0.05f, p.angle = 30, p.use_difference = 1;
    p.square_size = 0.2f;
    sample_grid(state, "CircleRect", p);
}

void circle_tria(benchmark::State& state) {
    auto p = with_placement<CircleTriaParams>();
    p.circle_size = 0.05f, p.softness = 0.05f, p.angle = 15, p.use_sum = 1;
    p.triangle_size = 0.25f;
    sample_grid(state, "CircleTria", p);
}

void multi_circle(benchmark::State& state) {
    auto p = with_placement<MultiCircleParams>();
    p.u_radius = 0.4f, p.v_radius = 0.1f, p.angle_step = 30, p.softness = 0.2f, p.count = 6;
    sample_grid(state, "MultiCircle", p);
}

void multi_rect(benchmark::State& state) {
    auto p = with_placement<MultiRectParams>();
    p.u_half_width = 0.35f, p.v_half_width = 0.05f, p.angle_step = 30, p.softness = 0.03f;
    p.count = 6;
    sample_grid(state, "MultiRect", p);
}

void multi_tria(benchmark::State& state) {
    auto p = with_placement<MultiTriaParams>();
    p.apex_depth = 0.3f, p.top_edge = 0.1f, p.slant = 1, p.softness = 0.05f, p.angle_step = 60;
    p.count = 6;
    sample_grid(state, "MultiTria", p);
}

BENCHMARK(circle_rect)->Unit(benchmark::kMillisecond);
BENCHMARK(circle_tria)->Unit(benchmark::kMillisecond);
BENCHMARK(multi_circle)->Unit(benchmark::kMillisecond);
BENCHMARK(multi_rect)->Unit(benchmark::kMillisecond);
BENCHMARK(multi_tria)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench_table::run_benchmarks_as_rows(argc, argv, "shape texture ");
}
