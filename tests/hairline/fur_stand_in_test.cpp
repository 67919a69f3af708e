// furVol in the stand-in renderer: the fur file named from the scene's folder, one build per
// frame inside the first render call on any of several threads, and every frame's instance
// freed by its exit, so that a run of frames keeps the renderer's memory flat.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "stand_in.h"

namespace {

// Searching backwards from position 0 can match only there, which makes rfind a test for a prefix.
int count_texts(const std::string& kind, const std::string& start) {
    int n = 0;
    for (const stand_in::Message& m : stand_in::messages())
        if (m.kind == kind && m.text.rfind(start, 0) == 0) ++n;
    return n;
}

// A ball in a fur container whose furVol reads fur_file (relative to the scene's folder).
std::string tuft_scene(const std::string& fur_file) {
    return R"({
      "generation": "newer", "libraries": ["hairline"],
      "camera": {"position": [0, 1, 4], "look_at": [0, 1, 0], "up": [0, 1, 0],
                 "focal_length": 1, "aperture": 1, "aspect": 1, "resolution": [8, 8], "frame": 1},
      "options": {"threads": 4, "seed": 1},
      "shaders": {
        "clear": {"shader": "soft_material", "params": {"mode": 1, "transparency": 1}},
        "fur": {"shader": "furVol", "params": {"fur_file": ")" +
           fur_file + R"(", "grid_resolution": 5,
                                               "root_radius": 0.02, "tip_radius": 0.01}}
      },
      "objects": [{"shape": "sphere", "center": [0, 1, 0], "radius": 1, "material": "clear",
                   "volume": "fur"}]
    })";
}

TEST(FurStandIn, EachFrameReadsBuildsAndFreesItsFur) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fur_stand_in_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "data");
    for (int frame = 1; frame <= 3; ++frame)
        std::ofstream(folder / "data" / ("tuft." + std::to_string(frame) + ".kxh"))
            << "tuft\nhairs 3\n2 0 0.9 0 0 1.1 0 0 1.3 0\n1 0.2 0.9 0 0.25 1.2 0\n"
               "1 -0.2 0.9 0 -0.25 1.2 0.1\n";
    stand_in::print_messages(false);
    stand_in::clear_messages();
    const long live_before = stand_in::live_allocations_count();
    {
        stand_in::RunSettings settings;
        settings.output_folder = folder;
        stand_in::Session session(settings);
        EXPECT_EQ(
            session.run(stand_in::parse_scene(tuft_scene("data/tuft"), "tuft", folder), {{1, 3}}),
            0);
    }
    EXPECT_EQ(stand_in::live_allocations_count(), live_before);
    for (int frame = 1; frame <= 3; ++frame)
        EXPECT_EQ(count_texts("info", "Filename : " + (folder / "data").string() + "/tuft." +
                                          std::to_string(frame) + ".kxh"),
                  1);
    EXPECT_EQ(count_texts("info", "Number of Segments : 4"), 3);
    EXPECT_EQ(count_texts("info", "Initialization Completed"), 3);
    EXPECT_EQ(count_texts("warning", ""), 0);
    EXPECT_EQ(count_texts("error", ""), 0);
    std::filesystem::remove_all(folder);
}

// A fur file this machine does not have reaches furVol, which says so; the frame still renders.
TEST(FurStandIn, AMissingFurFileIsSaidByTheShader) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fur_missing_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    stand_in::print_messages(false);
    stand_in::clear_messages();
    {
        stand_in::RunSettings settings;
        settings.output_folder = folder;
        stand_in::Session session(settings);
        EXPECT_EQ(session.run(stand_in::parse_scene(tuft_scene("data/tuft"), "tuft", folder)), 0);
    }
    EXPECT_EQ(
        count_texts("info", "Cannot open fur file: " + (folder / "data").string() + "/tuft.1.kxh"),
        1);
    EXPECT_TRUE(std::filesystem::exists(folder / "tuft.1.png"));
    std::filesystem::remove_all(folder);
}

} // namespace
