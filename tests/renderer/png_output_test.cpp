// The command's pictures: 8-bit levels rounded, not truncated, as an independent decoder reads
// them; a failed write reported with the file's name and nothing left behind.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "png_output.h"

using namespace stand_in;

namespace {

struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("png_output_test." + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "." + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() { std::filesystem::remove_all(path); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path))
            names.push_back(e.path().filename().string());
        return names;
    }
};

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(PngOutput, LevelsInHalfStepsRoundToTheNearestAndOutOfRangeValuesClamp) {
    // Row 0 (the top row of the file) holds k * 0.5/255 for k = 0..510 in red; the bottom row
    // values outside [0, 1]. A truncating encoder writes k/2 for odd k, rounding (k+1)/2.
    const int width = 511;
    PixelBuffer<Color> colors;
    colors.resize(width, 2, Color{});
    const float outside[] = {-1.0f, 2.0f, NAN, INFINITY, -INFINITY, 1.0f + 1e-6f, -1e-30f};
    for (int k = 0; k < width; ++k) {
        const float level = static_cast<float>(k * 0.5 / 255.0);
        colors.put(k, 1, Color{level, 1 - level, 0, 1});
        colors.put(k, 0, Color{outside[k % 7], 0, 0, 0});
    }
    Folder folder;
    std::string error;
    ASSERT_TRUE(write_png(colors, folder.path / "levels.png", error)) << error;
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load((folder.path / "levels.png").c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, 2);
    EXPECT_EQ(channels, 4);
    const int clamped[] = {0, 255, 0, 255, 0, 255, 0};
    for (int k = 0; k < width; ++k) {
        const unsigned char* top = pixels + 4 * k;
        EXPECT_EQ(top[0], (k + 1) / 2) << "red k = " << k;
        EXPECT_EQ(top[1], 255 - k / 2) << "green k = " << k; // 1 - level rounds the other way
        EXPECT_EQ(top[2], 0);
        EXPECT_EQ(top[3], 255);
        const unsigned char* bottom = pixels + 4 * (width + k);
        EXPECT_EQ(bottom[0], clamped[k % 7]) << "value " << outside[k % 7];
        EXPECT_EQ(bottom[3], 0);
    }
    stbi_image_free(pixels);
}

TEST(PngOutput, AFailedWriteNamesTheFileAndLeavesNothingBehind) {
    PixelBuffer<Color> colors;
    colors.resize(64, 64, Color{});
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            colors.put(x, y, Color{x / 64.0f, y / 64.0f, 0.5f, 1});
    Folder folder;
    std::string error;
    // A folder that does not exist.
    const auto nowhere = folder.path / "missing" / "picture.png";
    EXPECT_FALSE(write_png(colors, nowhere, error));
    EXPECT_NE(error.find(nowhere.string() + ": cannot create the picture"), std::string::npos)
        << error;
    // A full disk: every write to /dev/full fails with ENOSPC.
    const auto full = folder.path / "full.png";
    std::filesystem::create_symlink("/dev/full", full);
    error.clear();
    EXPECT_FALSE(write_png(colors, full, error));
    EXPECT_NE(error.find(full.string() + ": cannot write the picture (No space left on device)"),
              std::string::npos)
        << error;
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"full.png"});
    // A target that is a folder: the previous folder stays, no temporary file stays.
    const auto taken = folder.path / "taken.png";
    std::filesystem::create_directory(taken);
    error.clear();
    EXPECT_FALSE(write_png(colors, taken, error));
    EXPECT_NE(error.find(taken.string() + ": "), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    EXPECT_EQ(folder.entries().size(), 2u);
}

TEST(PngOutput, AWrittenPictureReplacesThePreviousOneWhole) {
    Folder folder;
    const auto file = folder.path / "frame.png";
    std::ofstream(file) << "previous";
    PixelBuffer<Color> colors;
    colors.resize(3, 2, Color{});
    std::string error;
    ASSERT_TRUE(write_png(colors, file, error)) << error;
    EXPECT_EQ(contents(file).substr(1, 3), "PNG");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"frame.png"});
}
