// Tufts of 1e3, 1e4 and 1e5 hairs through the stand-in: the set-up (file, grid) and one small
// frame of the strand container, against the same frame with the container empty.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench_table.h"
#include "stand_in.h"
#include "tuft_strands.h"

namespace {

namespace fs = std::filesystem;

constexpr int threads = 3;
// Few segments a strand, so that 1e5 strands fit the grid's budget.
constexpr long segments_a_strand = 3;

// With a count of 0 it still writes a well-formed file, a title line and "strands 0", so that the
// empty container reads a file just as the full ones do.
void write_strands(const fs::path& path, long count) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (count > 0)
        tuft::write_tuft(out, count, segments_a_strand);
    else
        std::fprintf(out, "no strands\nstrands 0\n");
    std::fclose(out);
}

// The demo's tuft in its box, small and with one sample a pixel.
stand_in::Scene tuft_scene(const fs::path& base_name) {
    // The name goes into the hair shader's "file" without its ending: main writes tuft1000.1.kxh
    // and passes tuft1000. All else in the scene is the same for every tuft and for the empty
    // container, so times differ by the strands alone.
    return stand_in::parse_scene(R"({
      "generation": "older", "libraries": ["skinworks"],
      "camera": {"position": [2.6, 2.4, 4.2], "look_at": [0, 0.75, 0], "up": [0, 1, 0],
                 "aspect": 1.333, "resolution": [64, 48], "frame": 1},
      "options": {"max_trace_depth": 4, "samples": 1},
      "shaders": {
        "key": {"shader": "soft_point", "params": {"shadows": true, "shadow_factor": 0.25}},
        "floor": {"shader": "soft_material",
                  "params": {"mode": 1, "diffuse": [0.75, 0.72, 0.66, 1], "lights": ["key"]}},
        "hair": {"shader": "SplineRenderMat",
                 "params": {"material": {"mode": 2, "diffuse": [0.62, 0.3, 0.1, 1],
                                         "specular": [0.5, 0.45, 0.4, 1], "shiny": 30,
                                         "lights": ["key"]},
                            "thickness": 0.032, "file": ")" +
                                     base_name.string() + R"("}},
        "inside": {"shader": "SplineRenderVol"}
      },
      "lights": [{"name": "key", "shader": "key", "position": [-2.5, 5, 3]}],
      "objects": [
        {"name": "floor", "shape": "quad",
         "corners": [[-6, 0, -6], [6, 0, -6], [6, 0, 6], [-6, 0, 6]], "material": "floor"},
        {"name": "box", "shape": "box", "min": [-1.6, 0.02, -1.6], "max": [1.6, 2.2, 1.6],
         "material": "hair", "volume": "inside"}
      ]
    })",
                                 "tuft", ".");
}

// Set-up and one frame, as a render of the scene does them.
void set_up_and_render(const stand_in::Scene& scene) {
    stand_in::RunSettings settings;
    settings.threads = threads;
    // A new session for every call, so that no round can reuse what an earlier one loaded or
    // built. The order matters: load, init, render, then exit.
    stand_in::Session session(settings);
    session.load(scene);
    session.init();
    session.render(1);
    session.exit();
}

} // namespace

int main() {
    stand_in::print_messages(false);
    std::string pattern = (fs::temp_directory_path() / "strand_render-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so the folder's path is taken from it only
    // afterwards. On failure nothing has been written yet and there is nothing to remove.
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path folder = pattern;
    write_strands(folder / "empty.1.kxh", 0);
    const stand_in::Scene empty = tuft_scene(folder / "empty");
    bench_table::print_heading();
    for (long count : {1000L, 10000L, 100000L}) {
        const std::string name = "tuft" + std::to_string(count);
        write_strands(folder / (name + ".1.kxh"), count);
        const stand_in::Scene scene = tuft_scene(folder / name);
        // The empty scene is measured again beside each tuft, in turn with it, so both times come
        // from the same state of the machine. The largest tuft gets one round, the others the
        // median of five.
        const std::vector<double> times = bench_table::interleaved_medians(
            {[&] { set_up_and_render(scene); }, [&] { set_up_and_render(empty); }},
            count >= 100000 ? 1 : 5);
        stand_in::clear_messages();
        char what[64];
        // The rate is over the whole time, set-up and frame together: 1000 strands in 0.05 s print
        // as 2e+04 strands/s.
        std::snprintf(what, sizeof what, "%ld strands: %.3g strands/s", count, count / times[0]);
        // The ratio is the empty container's time over the tuft's, so it shows what share of the
        // time would remain without strands: 0.25 means the strands make it four times as long.
        bench_table::print_row(what, bench_table::time_text(times[0]),
                               "empty container: " + bench_table::time_text(times[1]),
                               times[1] / times[0], -1, "-");
    }
    fs::remove_all(folder);
    return 0;
}
