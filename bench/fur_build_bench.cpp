// The one-time fur build for 1e4, 1e5 and 1e6 hairs at grid resolutions 10, 50 and 100: time,
// and the renderer memory the instance holds once built (peak over the build as well). The host
// functions the build calls are answered here, counting every block.

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "benchmark_rows.h"
#include "fur_build.h"
#include "fur_memory.h"

namespace {

// Each block carries its size in front, so that live and peak bytes can be kept.
struct alignas(16) BlockHead {
    // The bytes asked for, without the head, read back when the block is resized or released. The
    // 16-byte alignment makes the head 16 bytes long, so the memory behind it stays aligned as
    // calloc returned it.
    std::size_t size;
};
std::size_t live_bytes = 0, peak_bytes = 0;

// A negative change wraps when added to the unsigned count and still gives the right lower value.
// The peak only rises here; the benchmark sets it back before each build.
void count(std::ptrdiff_t change) {
    live_bytes += change;
    if (live_bytes > peak_bytes) peak_bytes = live_bytes;
}

} // namespace

extern "C" void* mi_mem_allocate(int size) {
    auto* head = static_cast<BlockHead*>(std::calloc(1, sizeof(BlockHead) + size));
    if (!head) return nullptr;
    head->size = static_cast<std::size_t>(size);
    count(size);
    return head + 1;
}
extern "C" void* mi_mem_reallocate(void* block, int size) {
    if (!block) return mi_mem_allocate(size);
    BlockHead* old = static_cast<BlockHead*>(block) - 1;
    // Read before realloc, which may free the old block. Growing from 100 to 160 bytes then counts
    // as 60 more.
    const std::size_t old_size = old->size;
    auto* head = static_cast<BlockHead*>(std::realloc(old, sizeof(BlockHead) + size));
    // On failure the old block stays valid and counted.
    if (!head) return nullptr;
    head->size = static_cast<std::size_t>(size);
    count(static_cast<std::ptrdiff_t>(size) - static_cast<std::ptrdiff_t>(old_size));
    return head + 1;
}
extern "C" void mi_mem_release(void* block) {
    if (!block) return;
    BlockHead* head = static_cast<BlockHead*>(block) - 1;
    count(-static_cast<std::ptrdiff_t>(head->size));
    std::free(head);
}
extern "C" int get_no_threads() {
    return 1;
}
extern "C" int atomic_init(RendererLock* lock) {
    *lock = nullptr;
    return 1;
}
extern "C" void mi_point_from_world(RenderState*, Vector3* out, Vector3* in) {
    *out = *in;
}
extern "C" int mi_trace_reflection(Color*, RenderState*, Vector3*) {
    return 0;
}
extern "C" void mi_info(const char*, ...) {}
extern "C" void mi_warning(const char*, ...) {}

namespace {

// Hairs of 4 segments, 0.25 long, standing on the unit sphere: the demo's furry sphere.
FurInstance* furry_sphere(int hairs, int resolution) {
    FurInstance* instance = new_fur_instance(1);
    instance->params.grid_resolution = resolution;
    instance->params.root_radius = 0.004f;
    instance->params.tip_radius = 0.001f;
    instance->params.profile_exponent = 1;
    instance->hairs = fur_allocate<FurHair>(hairs);
    instance->hair_count = hairs;
    // The golden angle, about 2.4 radians: turning by it from hair to hair spreads the roots
    // without lining them up in columns.
    const double golden = 3.141592653589793 * (3 - std::sqrt(5.0));
    for (int i = 0; i < hairs; ++i) {
        FurHair& hair = instance->hairs[i];
        hair.segment_count = 4;
        hair.points = fur_allocate<Vector3>(5);
        hair.length_params = fur_allocate<float>(4);
        // Equal steps in height cut the sphere into bands of equal area, so the roots are evenly
        // dense. The half step keeps them off the poles: with 10000 hairs, y runs from 0.9999 to
        // -0.9999.
        const double y = 1 - 2 * (i + 0.5) / hairs, ring = std::sqrt(1 - y * y);
        const double angle = golden * i;
        for (int k = 0; k <= 4; ++k) {
            // The radius goes from 1 at the root to 1.25 at the tip, while the height sags by
            // 0.005 k², which is 0.08 at the tip.
            const double r = 1 + 0.0625 * k;
            hair.points[k] = {float(ring * std::cos(angle) * r), float(y * r - 0.005 * k * k),
                              float(ring * std::sin(angle) * r)};
        }
    }
    instance->cells_per_axis = resolution;
    instance->cell_count = resolution * resolution * resolution;
    instance->cells = fur_allocate<FurCell>(instance->cell_count);
    return instance;
}

void fur_build(benchmark::State& state) {
    const int hairs = static_cast<int>(state.range(0));
    const int resolution = static_cast<int>(state.range(1));
    ThreadInfo thread{0};
    RenderState render{};
    render.thread_info = &thread;
    long entries = 0;
    double built_megabytes = 0, peak_megabytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FurInstance* instance = furry_sphere(hairs, resolution);
        // Starts the peak at what the hairs and empty cells already hold, so that an earlier,
        // larger case cannot show through.
        peak_bytes = live_bytes;
        state.ResumeTiming();
        build_fur_instance(&render, instance, &instance->thread_records[0]);
        state.PauseTiming();
        entries = 0;
        for (int c = 0; c < instance->cell_count; ++c)
            entries += instance->cells[c].entry_count;
        // Read before the instances are released. These figures include the input hairs, and a
        // megabyte is 1e6 bytes here.
        built_megabytes = live_bytes / 1e6;
        peak_megabytes = peak_bytes / 1e6;
        release_fur_instances();
        state.ResumeTiming();
    }
    // The counters appear in the usual console report; the table row carries only the time.
    state.counters["hairs"] = hairs;
    state.counters["grid"] = resolution;
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["MB_built"] = built_megabytes;
    state.counters["MB_peak"] = peak_megabytes;
}

// Nine cases, each built once, so the reported time is that of a single build.
BENCHMARK(fur_build)
    ->ArgsProduct({{10000, 100000, 1000000}, {10, 50, 100}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench_table::run_benchmarks_as_rows(argc, argv, "fur build ");
}
