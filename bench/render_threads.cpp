// The stand-in renderer on 1, 2, 4, 8 and all threads, on one of the project's own scenes
// (Puddles, the shape textures, the furry ball; one program per scene): the whole render command as
// a process, the render call alone in this process (scene loaded, inits run and the frame rendered
// once beforehand), and the PNG picture of the frame written. Interleaved rounds, medians; one row
// of the bench table per measure and thread count, its ratio the speed-up over one thread.
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_table.h"
#include "png_output.h"
#include "stand_in.h"

extern char** environ;

namespace {

constexpr int rounds = 7;

std::vector<int> thread_counts() {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> counts;
    for (int n : {1, 2, 4, 8})
        if (n < cores) counts.push_back(n);
    counts.push_back(cores);
    return counts;
}

// The render command on a scene, its picture into a scratch folder; false when it failed.
bool render_command(const char* scene, int threads, const std::filesystem::path& folder) {
    const std::string threads_text = std::to_string(threads), folder_text = folder.string();
    const char* arguments[] = {RENDER_COMMAND,       scene,  "-o", folder_text.c_str(), "--threads",
                               threads_text.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0); // the progress bar
    pid_t child = 0;
    const int failed = posix_spawn(&child, RENDER_COMMAND, &actions, nullptr,
                                   const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return !failed && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A frame rendered in this process twice, only the second render call timed: what a session's
// first frame alone does (the frame buffers' first touch, the intersection library's build
// threads going idle, a shader's one-time build) belongs to the process rows.
double render_call(const char* scene, int threads) {
    stand_in::RunSettings settings;
    settings.threads = threads;
    stand_in::Session session(settings);
    session.load(stand_in::load_scene_file(scene));
    session.init(1);
    session.render(1);
    const double seconds = bench_table::seconds_of([&session] { session.render(1); });
    session.exit();
    return seconds;
}

void print_rows(const char* scene, const char* measure, const std::vector<int>& counts,
                const std::vector<double>& medians, const char* goal) {
    for (size_t i = 1; i < counts.size(); ++i) {
        const bool all = i + 1 == counts.size();
        bench_table::print_row(
            std::string(scene) + ", " + measure + ", " + std::to_string(counts[i]) + " threads",
            bench_table::time_text(medians[i]), "1 thread: " + bench_table::time_text(medians[0]),
            medians[0] / medians[i], -1, all ? goal : "-");
    }
}

} // namespace

int main() {
    stand_in::print_messages(false);
    const std::vector<int> counts = thread_counts();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("render_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    bench_table::print_heading();
    bool failed = false;
    std::vector<std::function<void()>> commands;
    for (int n : counts)
        commands.push_back([&, n] { failed |= !render_command(SCENE_FILE, n, folder); });
    print_rows(SCENE_NAME, "process", counts, bench_table::interleaved_medians(commands, rounds),
               PROCESS_GOAL);
    // The render call's own time, not the session's set-up around it.
    std::vector<std::vector<double>> times(counts.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < counts.size(); ++i)
            times[i].push_back(render_call(SCENE_FILE, counts[i]));
    std::vector<double> medians;
    for (const std::vector<double>& t : times)
        medians.push_back(bench_table::median(t));
    print_rows(SCENE_NAME, "call", counts, medians, CALL_GOAL);
    // The picture the command writes after the frame, on the render's threads (started before).
    {
        stand_in::Session session;
        session.load(stand_in::load_scene_file(SCENE_FILE));
        session.init(1);
        session.render(1);
        std::vector<std::unique_ptr<stand_in::RenderThreads>> threads;
        std::vector<std::function<void()>> writes;
        for (int n : counts) {
            threads.push_back(std::make_unique<stand_in::RenderThreads>(n));
            writes.push_back([&, started = threads.back().get()] {
                std::string error;
                failed |= !stand_in::write_png(session.buffers().color, folder / "picture.png",
                                               error, *started);
            });
        }
        print_rows(SCENE_NAME, "picture", counts, bench_table::interleaved_medians(writes, 31),
                   "-");
        session.exit();
    }
    std::filesystem::remove_all(folder);
    if (failed)
        std::fprintf(stderr, "render_threads_bench: the render command or the picture failed\n");
    return failed ? 1 : 0;
}
