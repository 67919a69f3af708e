// The fur end to end: a furry ball rendered by the stand-in through libhairline, the same bit for
// bit on one thread and on eight (nothing one thread did leaks into another sample), and drawn
// where the ball without fur is not.
#include <gtest/gtest.h>

#include <vector>

#include "fur_scene.h"
#include "stand_in.h"

using namespace stand_in;

namespace {

std::vector<Color> render_ball(const std::string& text, int threads) {
    RunSettings settings;
    settings.threads = threads;
    Session session(settings);
    session.load(parse_scene(text, "fur ball", "."));
    session.init();
    session.render(1);
    std::vector<Color> pixels;
    auto& colors = session.buffers().color;
    for (int y = 0; y < colors.height(); ++y) {
        for (int x = 0; x < colors.width(); ++x) {
            Color c{};
            colors.get(x, y, c);
            pixels.push_back(c);
        }
    }
    session.exit();
    return pixels;
}

bool same_bits(const Color& a, const Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST(FurScene, RendersTheSameOnOneThreadAndOnEight) {
    print_messages(false);
    const fur_scene::FurFolder folder = fur_scene::write_fur_folder("fur_threads", 24, 48);
    const std::string text = fur_scene::ball_scene(folder.path);
    const std::vector<Color> one = render_ball(text, 1);
    const std::vector<Color> eight = render_ball(text, 8);
    ASSERT_EQ(one.size(), eight.size());
    int differing = 0;
    for (size_t k = 0; k < one.size(); ++k)
        differing += same_bits(one[k], eight[k]) ? 0 : 1;
    EXPECT_EQ(differing, 0);
}

TEST(FurScene, DrawsHairsAroundTheBall) {
    print_messages(false);
    const fur_scene::FurFolder folder = fur_scene::write_fur_folder("fur_drawn", 24, 48);
    const std::vector<Color> furry = render_ball(fur_scene::ball_scene(folder.path), 2);
    const std::vector<Color> bare = render_ball(fur_scene::ball_scene(folder.path, "", false), 2);
    ASSERT_EQ(furry.size(), bare.size());
    int differing = 0;
    for (size_t k = 0; k < furry.size(); ++k)
        differing += same_bits(furry[k], bare[k]) ? 0 : 1;
    // The fur covers the ball and a rim around it: far more than a few pixels, never all.
    EXPECT_GT(differing, static_cast<int>(furry.size()) / 8);
    EXPECT_LT(differing, static_cast<int>(furry.size()));
}

} // namespace
