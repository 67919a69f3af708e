// VolWire's lattice cube rendered at several lattice densities: eye rays per second on one
// thread, the same picture size and lighting each time, only the cell size changing.
#include <chrono>
#include <fstream>
#include <string>
#include <nlohmann/json.hpp>

#include "benchmark_rows.h"
#include "stand_in.h"

namespace {

constexpr int width = 64, height = 40;

// The demo scene, small, with cells of the given size on all three axes.
stand_in::Scene lattice_scene(double cell) {
    std::ifstream file(LATTICE_SCENE);
    nlohmann::json scene = nlohmann::json::parse(file);
    scene["camera"]["resolution"] = {width, height};
    scene["options"]["samples"] = 1;
    nlohmann::json& params = scene["shaders"]["gold lattice"]["params"];
    for (const char* axis : {"x", "y", "z"}) {
        params[std::string("cell_") + axis] = cell;
        params[std::string("thickness_") + axis] = cell * 0.18;
    }
    return stand_in::scene_from_json(scene, "lattice", SCENES_FOLDER);
}

void render_lattice(benchmark::State& state) {
    const int cells_across = static_cast<int>(state.range(0)); // over the cube's 1.8 units
    stand_in::print_messages(false);
    stand_in::RunSettings settings;
    settings.library_folders = {LIBRARY_DIR};
    settings.threads = 1;
    stand_in::Session session(settings);
    session.load(lattice_scene(1.8 / cells_across));
    session.init();
    for (auto _ : state)
        session.render(1);
    session.exit();
    state.counters["cells_across"] = cells_across;
    state.counters["eye_rays_per_second"] = benchmark::Counter(
        static_cast<double>(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(render_lattice)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench_table::run_benchmarks_as_rows(argc, argv, "VolWire lattice ");
}
