// Every demo scene through the render command, as a whole process, on one thread and on all:
// - the CPU time (user and system) of the command on all threads against one, at the scene's
//   own size: what threading costs beyond the work itself (median of three rounds, after one
//   untimed run);
// - the command's time at 1920 x 1200 on all threads against one (one round; the frame is large
//   enough that the command's fixed start-up and picture weigh little);
// - for the strand tuft, the command's largest memory and its time at 8 x 6 pixels (start-up and
//   teardown alone) on all threads against one.
// Each scene is copied, with the size changed, into a scratch folder beside a link to the demo's
// data, and rendered there, so that output shaders write into the scratch folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_table.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    double wall = 0, cpu = 0, megabytes = 0;
    bool failed = false;
};

Run render(const fs::path& scene, int threads) {
    const std::string scene_text = scene.string(), threads_text = std::to_string(threads);
    const std::string folder = scene.parent_path().string();
    const char* arguments[] = {RENDER_COMMAND, scene_text.c_str(),   "-o",   "out",
                               "--threads",    threads_text.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    pid_t child = 0;
    const auto start = std::chrono::steady_clock::now();
    const int failed = posix_spawn(&child, RENDER_COMMAND, &actions, nullptr,
                                   const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    run.failed = failed || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
                 WEXITSTATUS(status) != 0;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.megabytes = double(usage.ru_maxrss) / 1024;
    return run;
}

// The scene copied into its own scratch folder, at the given size (none: its own).
fs::path scratch_copy(const fs::path& scene, const fs::path& scratch, int width = 0,
                      int height = 0) {
    std::ifstream in(scene);
    nlohmann::json json = nlohmann::json::parse(in);
    if (width > 0) json["camera"]["resolution"] = {width, height};
    const fs::path folder = scratch / (scene.stem().string() + "_" + std::to_string(width));
    fs::create_directories(folder / "out");
    std::error_code ignored;
    fs::create_directory_symlink(fs::path(SCENES_FOLDER) / "data", folder / "data", ignored);
    const fs::path copy = folder / scene.filename();
    std::ofstream(copy) << json.dump(2);
    return copy;
}

bool writes_files(const fs::path& scene) {
    std::ifstream in(scene);
    const nlohmann::json json = nlohmann::json::parse(in);
    return json.contains("output") && json["output"].is_array() && !json["output"].empty();
}

double median_of(std::vector<double> values) {
    return bench_table::median(std::move(values));
}

} // namespace

int main() {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const std::string threads_text = std::to_string(all) + " threads";
    const fs::path scratch =
        fs::temp_directory_path() / ("scene_threads_" + std::to_string(getpid()));
    std::vector<fs::path> scenes;
    for (const fs::directory_entry& entry : fs::directory_iterator(SCENES_FOLDER))
        if (entry.path().extension() == ".json") scenes.push_back(entry.path());
    std::sort(scenes.begin(), scenes.end());
    bench_table::print_heading();
    bool failed = false;
    for (const fs::path& scene : scenes) {
        const std::string name = scene.stem().string();
        const fs::path own = scratch_copy(scene, scratch);
        std::vector<double> cpu_one, cpu_all;
        // An untimed run first, so that no round pays for reading the scene's files from disk.
        failed |= render(own, all).failed;
        for (int round = 0; round < 3; ++round) {
            const Run one = render(own, 1), many = render(own, all);
            failed |= one.failed || many.failed;
            cpu_one.push_back(one.cpu);
            cpu_all.push_back(many.cpu);
        }
        const double one = median_of(cpu_one), many = median_of(cpu_all);
        bench_table::print_row(name + ", CPU, " + threads_text, bench_table::time_text(many),
                               "1 thread: " + bench_table::time_text(one), one / many, -1,
                               ">= 0.80");

        const fs::path large = scratch_copy(scene, scratch, 1920, 1200);
        const Run large_one = render(large, 1), large_all = render(large, all);
        failed |= large_one.failed || large_all.failed;
        bench_table::print_row(
            name + ", 1920x1200, " + threads_text, bench_table::time_text(large_all.wall),
            "1 thread: " + bench_table::time_text(large_one.wall), large_one.wall / large_all.wall,
            -1, writes_files(scene) ? "- (writes files)" : ">= 12x");

        if (name == "strand_tuft") {
            const fs::path tiny = scratch_copy(scene, scratch, 8, 6);
            std::vector<double> start_one, start_all, memory_one, memory_all;
            for (int round = 0; round < 7; ++round) {
                const Run one_run = render(tiny, 1), all_run = render(tiny, all);
                failed |= one_run.failed || all_run.failed;
                start_one.push_back(one_run.wall);
                start_all.push_back(all_run.wall);
                memory_one.push_back(one_run.megabytes);
                memory_all.push_back(all_run.megabytes);
            }
            char one_mb[32], all_mb[32];
            std::snprintf(one_mb, sizeof one_mb, "1 thread: %.1f MB", median_of(memory_one));
            std::snprintf(all_mb, sizeof all_mb, "%.1f MB", median_of(memory_all));
            bench_table::print_row(name + ", memory, " + threads_text, all_mb, one_mb,
                                   median_of(memory_one) / median_of(memory_all), -1, ">= 0.50");
            bench_table::print_row(name + ", 8x6 (start-up), " + threads_text,
                                   bench_table::time_text(median_of(start_all)),
                                   "1 thread: " + bench_table::time_text(median_of(start_one)),
                                   median_of(start_one) / median_of(start_all), -1, ">= 0.90");
        }
    }
    fs::remove_all(scratch);
    if (failed) std::fprintf(stderr, "scene_threads_bench: a render failed\n");
    return failed ? 1 : 0;
}
