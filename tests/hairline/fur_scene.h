// A furry ball for the end-to-end fur tests: a small fur file written into a fresh folder, and a
// scene of the ball's skin inside its fur container, a key light and a backlight.
#pragma once

#include <filesystem>
#include <string>

namespace fur_scene {

// A fresh folder (named by name and the process), removed with this object.
struct FurFolder {
    std::filesystem::path path;
    explicit FurFolder(std::filesystem::path p) : path(std::move(p)) {}
    FurFolder(const FurFolder&) = delete;
    FurFolder& operator=(const FurFolder&) = delete;
    ~FurFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The folder holding hairs.1.kxh: radial hairs of three segments over a ball of radius 0.5 at the
// origin, their count set by rings x ring_hairs.
FurFolder write_fur_folder(const std::string& name, int rings, int ring_hairs);

// The scene text: options, the ball and its container, the fur file's base name; extra_fur
// adds furVol parameters ("name": value, ...), with_fur false leaves the volume out.
std::string ball_scene(const std::filesystem::path& folder, const std::string& extra_fur = "",
                       bool with_fur = true);

} // namespace fur_scene
