// KX_SportBalls' shared ball while instance inits replace it and render threads draw dimples (also
// under the thread sanitizer): every sample is drawn with the whole record of one instance init,
// never with part of each.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "KX_SportBalls.h"
#include "loaded_panelmark.h"

namespace {

::testing::Environment* const host = ::testing::AddGlobalTestEnvironment(new TextureTestHost);

SportBallsParams dimples(int stitches) {
    SportBallsParams p{};
    p.placement = tiled_once();
    p.placement.texture = 1;
    p.dimples = 1;
    p.stitch_count = stitches;
    return p;
}

// Points on the equator and at 20 degrees, where dimples of 8 and 16 stitches lie differently.
constexpr std::array<std::array<float, 2>, 4> points{
    {{0.047f, 0.5f}, {0.13f, 0.5f}, {0.31f, 0.5f}, {0.2f, 0.611f}}};

std::array<float, points.size()> alphas(Shader<SportBallsParams> shader, SportBallsParams& p) {
    std::array<float, points.size()> a{};
    for (size_t i = 0; i < points.size(); ++i) {
        RenderState state{};
        state.texture_coord = Vector3{points[i][0], points[i][1], 0};
        Color c{};
        shader(&c, &state, &p);
        a[i] = c.a;
    }
    return a;
}

TEST(SportBallsShared, ReadersSeeTheWholeOldOrTheWholeNewRecord) {
    auto init = find<Init<SportBallsParams>>("KX_SportBalls_init");
    auto shader = find<Shader<SportBallsParams>>("KX_SportBalls");
    ASSERT_TRUE(init && shader);
    // Eight stitches on a ball of radius 0.3 and sixteen on one of 0.6: a record with some fields
    // of each draws other dimples.
    SportBallsParams eight = dimples(8), sixteen = dimples(16);
    RenderState small{}, large{};
    small.point = Vector3{object_centre.x, object_centre.y + 0.3f, object_centre.z};
    large.point = Vector3{object_centre.x, object_centre.y + 0.6f, object_centre.z};
    init(&small, &eight, nullptr);
    const auto with_eight = alphas(shader, eight);
    init(&large, &sixteen, nullptr);
    const auto with_sixteen = alphas(shader, sixteen);
    EXPECT_NE(with_eight, with_sixteen);

    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            SportBallsParams p = dimples(8);
            while (!done.load()) {
                const auto a = alphas(shader, p);
                for (size_t i = 0; i < a.size(); ++i)
                    if (a[i] != with_eight[i] && a[i] != with_sixteen[i]) ++mixed;
            }
        });
    }
    for (int k = 0; k < 3000; ++k) {
        init(&small, &eight, nullptr);
        init(&large, &sixteen, nullptr);
    }
    done = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(mixed.load(), 0);
}

} // namespace
