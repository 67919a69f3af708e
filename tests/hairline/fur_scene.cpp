/*
 * Builds the input of the fur end-to-end tests in two steps: first a text file of hairs on disk,
 * then a JSON scene that refers to it. The two share fixed conventions that must change together:
 * the base name "hairs" with frame 1 for hairs.1.kxh, and the radius 0.5 at which both the hair
 * roots and the ball's surface lie.
 */
#include "fur_scene.h"

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace fur_scene {

FurFolder write_fur_folder(const std::string& name, int rings, int ring_hairs) {
    // One folder per process: test programs of several builds may run at once.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / "hairs.1.kxh");
    // The header's count must equal the number of hair records the loops write, for example 24 x
    // 48 = 1152.
    out << "fur file\nhairs " << rings * ring_hairs << "\n";
    const double pi = 3.14159265358979;
    for (int ring = 0; ring < rings; ++ring) {
        // The half step keeps rings off the poles, where sin(polar) is 0 and a ring's hairs would
        // all coincide: 24 rings run from 3.75 to 176.25 degrees.
        const double polar = pi * (ring + 0.5) / rings;
        for (int k = 0; k < ring_hairs; ++k) {
            // Each ring turned by half a step against the last, so that hairs do not line up.
            const double around = 2 * pi * (k + 0.5 * (ring % 2)) / ring_hairs;
            const double d[3] = {std::sin(polar) * std::cos(around), std::cos(polar),
                                 std::sin(polar) * std::sin(around)};
            // A record gives its segments, not its points: 3 here goes with the four points below.
            out << "3\n";
            for (int p = 0; p <= 3; ++p) {
                // Outward, bending a little toward -y along the hair.
                const double r = 0.5 + 0.08 * p;
                // The direction d has unit length, so the points lie 0.5, 0.58, 0.66 and 0.74 out,
                // lowered by 0, 0.01, 0.04 and 0.09.
                out << r * d[0] << " " << r * d[1] - 0.01 * p * p << " " << r * d[2] << "\n";
            }
        }
    }
    // FurFolder cannot be copied or moved, so it is constructed directly in the caller's object;
    // returning a named local would not compile.
    return FurFolder(folder);
}

std::string ball_scene(const std::filesystem::path& folder, const std::string& extra_fur,
                       bool with_fur) {
    const std::string fur_file = (folder / "hairs").string();
    std::string fur = R"("fur": {"shader": "furVol", "params": {
        "lights": ["key", "back"], "fur_file": ")" +
                      fur_file + R"(",
        "root_radius": 0.012, "tip_radius": 0.004, "root_transparency": 0.1,
        "tip_transparency": 0.7, "shadow_density": 0.5, "backlight": 0.6,
        "base_color": [0.05, 0.03, 0.02, 1], "diffuse_color": [0.8, 0.5, 0.25, 1],
        "specular_color": [0.3, 0.3, 0.3, 1], "specular_exponent": 20, "use_specular": true,
        "coverage_threshold": 1, "profile_exponent": 1, "grid_resolution": 12,
        "diffuse_falloff": 1)";
    if (!extra_fur.empty()) fur += ", " + extra_fur;
    // Closes params and the shader entry; the comma belongs to the entry, so leaving the fur out
    // keeps the JSON valid.
    fur += "}},";
    return R"({
      "generation": "newer", "libraries": ["hairline"],
      "camera": {"position": [0, 0.2, 3], "look_at": [0, 0, 0], "up": [0, 1, 0],
                 "aperture": 0.5, "resolution": [24, 24], "frame": 1},
      "options": {"samples": 1, "threads": 1, "seed": 1, "max_trace_depth": 8},
      "shaders": {
        "key_light": {"shader": "soft_point", "params": {"color": [1, 1, 1, 1], "shadows": true}},
        "back_light": {"shader": "soft_point", "params": {"color": [0.6, 0.7, 1, 1], "shadows": true}},
        "skin": {"shader": "furSkin", "params": {"mode": 2, "ambient": [0.05, 0.05, 0.05, 1],
                 "diffuse": [0.6, 0.3, 0.2, 1], "specular": [0.2, 0.2, 0.2, 1], "shiny": 10,
                 "lights": ["key", "back"]}},
        "shell": {"shader": "furMat", "params": {"mode": 1, "transparency": 1}},
        )" +
           (with_fur ? fur : std::string()) + R"(
        "ground": {"shader": "soft_material", "params": {"mode": 1,
                   "diffuse": [0.5, 0.5, 0.5, 1], "lights": ["key"]}}
      },
      "lights": [{"name": "key", "shader": "key_light", "position": [2, 3, 3]},
                 {"name": "back", "shader": "back_light", "position": [-1, 1, -4]}],
      "objects": [
        {"name": "ball", "shape": "sphere", "radius": 0.5, "segments": 24, "material": "skin"},
        {"name": "container", "shape": "sphere", "radius": 0.8, "segments": 24,
         "material": "shell")" +
           (with_fur ? R"(, "volume": "fur")" : "") + R"(},
        {"name": "ground", "shape": "plane", "center": [0, -0.8, 0], "size": [6, 6],
         "material": "ground"}
      ]
    })";
}

} // namespace fur_scene
