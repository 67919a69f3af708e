// The command's pictures: 8-bit levels rounded, not truncated, as an independent decoder reads
// them; a failed write reported with the file's name and nothing left behind.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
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

// The pixels oiiotool reads from a file, RGBA from the top row down; empty when it cannot read
// it whole (libpng, under it, checks every chunk's CRC and the compressed data's check value).
std::vector<unsigned char> decoded_by_oiiotool(const std::filesystem::path& file, int& width,
                                               int& height) {
    // Levels as they are in the file, not multiplied by alpha.
    const std::string command = "oiiotool --info --dumpdata --iconfig oiio:UnassociatedAlpha 1 '" +
                                file.string() + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string text;
    char chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        text.append(chunk, n);
    pclose(pipe);
    std::istringstream lines(text);
    std::string line;
    std::vector<unsigned char> pixels;
    width = height = 0;
    while (std::getline(lines, line)) {
        const size_t at = line.find("Pixel (");
        if (at == std::string::npos) {
            const size_t colon = line.find(" : ");
            int channels = 0;
            if (colon != std::string::npos &&
                std::sscanf(line.c_str() + colon + 3, "%d x %d, %d channel", &width, &height,
                            &channels) == 3 &&
                channels != 4)
                return {};
            continue;
        }
        unsigned v[4];
        if (std::sscanf(line.c_str() + line.find("):", at) + 2, "%u %u %u %u", &v[0], &v[1], &v[2],
                        &v[3]) != 4)
            return {};
        pixels.insert(pixels.end(),
                      {static_cast<unsigned char>(v[0]), static_cast<unsigned char>(v[1]),
                       static_cast<unsigned char>(v[2]), static_cast<unsigned char>(v[3])});
    }
    if (pixels.size() != 4 * static_cast<size_t>(width) * height) return {};
    return pixels;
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

TEST(PngOutput, AnyFrameOnAnyNumberOfThreadsDecodesToItsPixels) {
    // Runs of one colour and rows of varied levels, so that both matches and literals are
    // compressed; a few values outside [0, 1]. The rows go in strips of about 16 KB: one strip,
    // strips of one row each, and many strips of several rows.
    struct Frame {
        int width, height;
    };
    const Frame frames[] = {{1, 1}, {1, 300}, {700, 1}, {9000, 3}, {301, 123}};
    const float outside[] = {NAN, 2.0f, -1.0f, INFINITY};
    const unsigned char outside_level[] = {0, 255, 0, 255};
    Folder folder;
    for (const Frame& frame : frames) {
        const std::string name = std::to_string(frame.width) + " x " + std::to_string(frame.height);
        PixelBuffer<Color> colors;
        colors.resize(frame.width, frame.height, Color{});
        std::vector<unsigned char> expected; // from the top row down
        for (int top = 0; top < frame.height; ++top)
            for (int x = 0; x < frame.width; ++x) {
                const int y = frame.height - 1 - top;
                unsigned levels[4];
                for (int c = 0; c < 4; ++c)
                    levels[c] = x % 50 < 20 ? (y * 7 + c * 60) % 256
                                            : (x * 131 + y * 71 + c * 37 + x * y) % 256;
                float values[4];
                for (int c = 0; c < 4; ++c)
                    values[c] = static_cast<float>(levels[c]) / 255.0f;
                if ((x + y) % 97 == 5) {
                    const int which = (x + 3 * y) % 4;
                    values[which % 3] = outside[which];
                    levels[which % 3] = outside_level[which];
                }
                colors.put(x, y, Color{values[0], values[1], values[2], values[3]});
                for (unsigned level : levels)
                    expected.push_back(static_cast<unsigned char>(level));
            }
        std::string first;
        for (int threads : {1, 3, 16}) {
            const auto file = folder.path / (std::to_string(threads) + ".png");
            std::string error;
            ASSERT_TRUE(write_png(colors, file, error, threads)) << name << ": " << error;
            // The strips do not depend on the number of threads.
            if (threads == 1) first = contents(file);
            EXPECT_EQ(contents(file), first) << name << " on " << threads << " threads";
        }
        RenderThreads started(5);
        std::string error;
        ASSERT_TRUE(write_png(colors, folder.path / "started.png", error, started))
            << name << ": " << error;
        EXPECT_EQ(contents(folder.path / "started.png"), first) << name << " on started threads";
        int width = 0, height = 0;
        const std::vector<unsigned char> decoded =
            decoded_by_oiiotool(folder.path / "16.png", width, height);
        ASSERT_FALSE(decoded.empty()) << name << ": oiiotool cannot read it";
        EXPECT_EQ(width, frame.width);
        EXPECT_EQ(height, frame.height);
        EXPECT_TRUE(decoded == expected) << name;
    }
}

TEST(PngOutput, AWriteFailingPartWayNamesItsReason) {
    // Larger than the file's buffer: the writes fail while the picture is still being written.
    PixelBuffer<Color> colors;
    colors.resize(800, 600, Color{});
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            colors.put(x, y, Color{(x * y % 251) / 250.0f, (x * 7 % 253) / 252.0f, 0.5f, 1});
    Folder folder;
    const auto full = folder.path / "full.png";
    std::filesystem::create_symlink("/dev/full", full);
    std::string error;
    EXPECT_FALSE(write_png(colors, full, error, 4));
    EXPECT_EQ(error, full.string() + ": cannot write the picture (No space left on device)");
}

TEST(PngOutput, AnEmptyFrameIsNotEncodedAndLeavesNothingBehind) {
    Folder folder;
    const auto file = folder.path / "empty.png";
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
        PixelBuffer<Color> colors;
        colors.resize(width, height, Color{});
        std::string error;
        EXPECT_FALSE(write_png(colors, file, error, 4));
        EXPECT_EQ(error, file.string() + ": cannot encode the picture");
        EXPECT_TRUE(folder.entries().empty());
    }
}
