// Solid textures, in the generation this file is compiled for (it is built once per generation):
// declared in the scene like image textures and looked up at 3D points.
#include <cmath>
#include <gtest/gtest.h>

#include "fixture.h"
#include "renderer.h"

using namespace stand_in;
using test_support::scene;

TEST(SolidTextures, AreLookedUpAtThreeDimensionalPoints) {
    Session session;
    session.load(scene(std::string(R"({"generation": ")") + test_support::generation + R"(",
      "textures": {"rise": {"solid": "ramp", "axis": "y", "scale": 2},
                   "cloud": {"solid": "noise", "scale": 0.5}}})"));
    RenderState state{};
    auto color_at = [&](const char* texture, Vector3 p) {
        Color c{-1, -1, -1, -1};
        EXPECT_EQ(mi_lookup_color_texture(&c, &state, session.tag(texture), &p), 1);
        return c;
    };
    // The ramp: y times 2, clamped; x and z play no part.
    EXPECT_NEAR(color_at("rise", {0.1f, 0.3f, 0.9f}).r, 0.6f, 1e-6);
    EXPECT_NEAR(color_at("rise", {7, 0.3f, -4}).g, 0.6f, 1e-6);
    EXPECT_EQ(color_at("rise", {0, -1, 0}).b, 0);
    EXPECT_EQ(color_at("rise", {0, 5, 0}).r, 1);
    EXPECT_EQ(color_at("rise", {0, 0.1f, 0}).a, 1);
    float scalar = -1;
    Vector3 p{0, 0.25f, 0};
    EXPECT_EQ(mi_lookup_scalar_texture(&scalar, &state, session.tag("rise"), &p), 1);
    EXPECT_NEAR(scalar, 0.5f, 1e-6);
    // The noise: 0.5 on its lattice ((2, 4, 6) is cell corner (1, 2, 3) at scale 0.5), smooth and
    // within [0, 1] between.
    EXPECT_NEAR(color_at("cloud", {2, 4, 6}).r, 0.5f, 1e-6);
    float lowest = 1, highest = 0;
    for (int i = 0; i < 200; ++i) {
        const Vector3 q{0.37f * i, 0.11f * i, 0.23f * i};
        const float v = color_at("cloud", q).r;
        const float next = color_at("cloud", {q.x + 1e-3f, q.y, q.z}).r;
        EXPECT_LT(std::fabs(next - v), 0.01f);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_GE(lowest, 0);
    EXPECT_LE(highest, 1);
    EXPECT_GT(highest - lowest, 0.3f); // it varies
}
