// Shading a grid of texture coordinates with a shader of libpanelmark.so, called as the renderer
// calls it: found by name, placement reached through the binding in the tests' fake host module.
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "records.h"

inline void* panelmark() {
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

inline TexturePlacement tiled(int repeats) {
    TexturePlacement p{};
    p.u_repeat = p.v_repeat = repeats;
    p.u_max = p.v_max = 1;
    return p;
}

// Samples a 1024 x 1024 grid once per iteration.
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
