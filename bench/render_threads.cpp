// Renders a demo scene (DEMO_SCENE) on 1 and on N threads and prints the speed-up.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "stand_in.h"

namespace {

std::map<int, double> fastest; // seconds per frame, by thread count

void render_demo(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    stand_in::print_messages(false);
    stand_in::RunSettings settings;
    settings.threads = threads;
    stand_in::Session session(settings);
    session.load(stand_in::load_scene_file(DEMO_SCENE));
    session.init();
    session.render(1); // what the first render does once (a fur's build) is not timed
    double best = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        session.render(1);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                            start)
                                  .count());
    }
    session.exit();
    fastest[threads] = best;
    state.counters["threads"] = threads;
}

const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
BENCHMARK(render_demo)->Arg(1)->Arg(cores)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (fastest.count(1) && fastest.count(cores))
        std::printf("speed-up on %d threads: %.2f (ideal %d)\n", cores,
                    fastest[1] / fastest[cores], cores);
    return 0;
}
