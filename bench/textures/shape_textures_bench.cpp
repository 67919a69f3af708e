// Samples per second of each shape texture on one thread over a 1024 x 1024 grid of texture
// coordinates, called as the renderer calls them: found in libpanelmark.so by name, placement
// reached through the binding in a host module.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "shape_textures.h"

namespace {

void* panelmark() {
    static void* library = [] {
        void* host = dlopen(FAKE_HOST_PATH, RTLD_NOW | RTLD_LOCAL);
        void* shaders = dlopen(PANELMARK_PATH, RTLD_NOW | RTLD_LOCAL);
        auto set_handle =
            shaders ? reinterpret_cast<int (*)(void*)>(dlsym(shaders, "DLL_SetModuleHandle"))
                    : nullptr;
        if (host == nullptr || set_handle == nullptr) {
            std::fprintf(stderr, "cannot load the libraries: %s\n", dlerror());
            std::exit(1);
        }
        set_handle(host);
        return shaders;
    }();
    return library;
}

TexturePlacement tiled(int repeats) {
    TexturePlacement p{};
    p.u_repeat = p.v_repeat = repeats;
    p.u_max = p.v_max = 1;
    return p;
}

template <class Params> void sample_grid(benchmark::State& state, const char* name, Params params) {
    using Shader = int (*)(Color*, RenderState*, Params*);
    auto shader = reinterpret_cast<Shader>(dlsym(panelmark(), name));
    if (shader == nullptr) {
        state.SkipWithError("shader not found");
        return;
    }
    RenderState render_state{};
    Color result;
    constexpr int size = 1024;
    for (auto _ : state) {
        float coverage = 0;
        for (int j = 0; j < size; ++j) {
            for (int i = 0; i < size; ++i) {
                render_state.texture_coord = Vector3{(i + 0.5f) / size, (j + 0.5f) / size, 0};
                shader(&result, &render_state, &params);
                coverage += result.a;
            }
        }
        benchmark::DoNotOptimize(coverage);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * size * size);
}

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

BENCHMARK_MAIN();
