// A Skinworks forwarder after its first resolution against a direct call of the same host
// function, side by side in one run; prints how many times as long the forwarded call takes.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "benchmark_rows.h"
#include "forwarding.h"
#include "renderer.h"

namespace {

using Noise = decltype(&mi_noise_3d);

void* open_or_exit(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::exit(1);
    }
    return handle;
}

Noise direct_call = nullptr;
Noise forwarded_call = nullptr;

void call(benchmark::State& state, Noise noise) {
    Vector3 point{0.5f, 0.25f, 0.125f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(point);
        benchmark::DoNotOptimize(noise(&point));
    }
}

void BM_DirectCall(benchmark::State& state) {
    call(state, direct_call);
}
void BM_ForwardedCall(benchmark::State& state) {
    call(state, forwarded_call);
}
BENCHMARK(BM_DirectCall);
BENCHMARK(BM_ForwardedCall);

} // namespace

int main(int argc, char** argv) {
    void* host = open_or_exit(OLDER_HOST_PATH);
    void* skinworks = open_or_exit(SKINWORKS_PATH);
    direct_call = reinterpret_cast<Noise>(dlsym(host, "mi_noise_3d"));
    forwarded_call = reinterpret_cast<Noise>(dlsym(skinworks, "mi_noise_3d"));
    auto set_module_handle =
        reinterpret_cast<decltype(&miSetModuleHandle)>(dlsym(skinworks, "miSetModuleHandle"));
    if (direct_call == nullptr || forwarded_call == nullptr || set_module_handle == nullptr) {
        std::fprintf(stderr, "a benchmarked function is missing\n");
        return 1;
    }
    set_module_handle(host);
    Vector3 point{1, 1, 1};
    forwarded_call(&point); // the first resolution, outside the measurement

    return bench_table::run_benchmarks_as_rows(
        argc, argv, "forwarder ",
        {{"forwarded call against the direct call", "BM_ForwardedCall", "BM_DirectCall", "-"}});
}
