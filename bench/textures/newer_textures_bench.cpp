// Samples per second of FractTxt, InterTxt, ProxyTxt, PsychoTxt and each of KX_SportBalls'
// patterns on one thread over a 1024 x 1024 grid, as the shape textures are measured beside them.
// The fake host finds no texture, so ProxyTxt and the balls measure their own work.
#include "KX_FractTxt.h"
#include "KX_InterTxt.h"
#include "KX_ProxyTxt.h"
#include "KX_PsychoTxt.h"
#include "KX_SportBalls.h"
#include "texture_samples.h"

#include "benchmark_rows.h"

namespace {

// Params{} value-initialises the record, so a parameter that a benchmark below does not set has a
// defined value instead of leftover stack contents. tiled(1) then gives one repeat in u and v with
// both maxima at 1.
template <class Params> Params placed() {
    Params p{};
    p.placement = tiled(1);
    return p;
}

// The four ints are switches for the fractal kind. Each caller sets exactly one of them to 1, and
// since they share a type the compiler will not notice two swapped arguments. Hue scale, threshold
// and zoom stay equal, so the four rows differ only in the kind.
FractTxtParams fractal(int julia, int newton3, int newton4, int mandelbrot) {
    auto p = placed<FractTxtParams>();
    p.hue_scale = 10, p.threshold = 4, p.zoom = 1;
    p.julia = julia, p.newton3 = newton3, p.newton4 = newton4, p.mandelbrot = mandelbrot;
    return p;
}

void fract_julia(benchmark::State& state) {
    sample_grid(state, "FractTxt", fractal(1, 0, 0, 0));
}
void fract_newton3(benchmark::State& state) {
    sample_grid(state, "FractTxt", fractal(0, 1, 0, 0));
}
void fract_newton4(benchmark::State& state) {
    sample_grid(state, "FractTxt", fractal(0, 0, 1, 0));
}
void fract_mandelbrot(benchmark::State& state) {
    sample_grid(state, "FractTxt", fractal(0, 0, 0, 1));
}

void inter_txt(benchmark::State& state) {
    auto p = placed<InterTxtParams>();
    p.color_a = Color{0, 0, 0, 1}, p.color_b = Color{1, 1, 1, 1};
    p.blob_radius = 0.2f, p.cell_size = 0.5f, p.contrast = 0.5f, p.balance = 0.5f;
    p.frequency = 30;
    sample_grid(state, "InterTxt", p);
}

void proxy_txt(benchmark::State& state) {
    auto p = placed<ProxyTxtParams>();
    p.image_texture = 1;
    sample_grid(state, "ProxyTxt", p);
}

void psycho_txt(benchmark::State& state) {
    auto p = placed<PsychoTxtParams>();
    p.color = Color{0.9f, 0.2f, 0.2f, 1}, p.smoothness = 0.5f, p.v_layer = 1;
    p.texture_space = 1, p.cycle_hue = p.cycle_saturation = p.cycle_value = 1;
    sample_grid(state, "PsychoTxt", p);
}

// The ball's record comes from an instance init at radius 1 (the fake host's object space is
// its internal space).
SportBallsParams ball(int wave, int grid, int dimples, int panels, float seam_width) {
    // The four pattern switches work like those of fractal(): each ball below turns on one. The
    // work here runs before sample_grid starts its timed loop, so the init is not part of the
    // measured time.
    auto p = placed<SportBallsParams>();
    p.placement.texture = 1, p.pattern_texture = 2;
    p.wave_seam = wave, p.grid_seam = grid, p.dimples = dimples, p.panels = panels;
    p.seam_width = seam_width, p.stitch_count = 24;
    using Init = void (*)(RenderState*, SportBallsParams*, int*);
    // panelmark() loads the libraries and hands over the host module on its first call, so this
    // lookup works even when no grid has been sampled yet. The cast is unchecked: Init has to
    // match the real signature.
    auto init = reinterpret_cast<Init>(dlsym(panelmark(), "KX_SportBalls_init"));
    if (init != nullptr) {
        // The point (0, 1, 0) lies at distance 1 from the origin, which is where the radius of 1
        // comes from.
        RenderState at_surface{};
        at_surface.point = Vector3{0, 1, 0};
        // Init gets the address of p after the fields above are set, so it sees the finished
        // record, and whatever it stores there leaves with the returned copy.
        init(&at_surface, &p, nullptr);
    }
    return p;
}

void tennis_ball(benchmark::State& state) {
    sample_grid(state, "KX_SportBalls", ball(1, 0, 0, 0, 0.09f));
}
void basket_ball(benchmark::State& state) {
    sample_grid(state, "KX_SportBalls", ball(0, 1, 0, 0, 0.03f));
}
void golf_ball(benchmark::State& state) {
    sample_grid(state, "KX_SportBalls", ball(0, 0, 1, 0, 0));
}
void foot_ball(benchmark::State& state) {
    sample_grid(state, "KX_SportBalls", ball(0, 0, 0, 1, 0.05f));
}

// One iteration is a whole grid of 1,048,576 samples, hence milliseconds: 10 ms per iteration is
// about 105 million samples per second.
BENCHMARK(fract_julia)->Unit(benchmark::kMillisecond);
BENCHMARK(fract_newton3)->Unit(benchmark::kMillisecond);
BENCHMARK(fract_newton4)->Unit(benchmark::kMillisecond);
BENCHMARK(fract_mandelbrot)->Unit(benchmark::kMillisecond);
BENCHMARK(inter_txt)->Unit(benchmark::kMillisecond);
BENCHMARK(proxy_txt)->Unit(benchmark::kMillisecond);
BENCHMARK(psycho_txt)->Unit(benchmark::kMillisecond);
BENCHMARK(tennis_ball)->Unit(benchmark::kMillisecond);
BENCHMARK(basket_ball)->Unit(benchmark::kMillisecond);
BENCHMARK(golf_ball)->Unit(benchmark::kMillisecond);
BENCHMARK(foot_ball)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench_table::run_benchmarks_as_rows(argc, argv, "texture ");
}
