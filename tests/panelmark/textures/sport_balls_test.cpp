// KX_SportBalls as the renderer calls it: the radius measured at instance init, the record the
// last instance init leaves, and each pattern's colour and alpha. The host's look-up gives
// (tag, u, v, z) of where it was asked; the base texture is tag 1, the pattern texture tag 2.
#include <gtest/gtest.h>

#include <cmath>

#include "KX_SportBalls.h"
#include "loaded_panelmark.h"

namespace {

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.28318530718;

SportBallsParams ball(int wave, int grid, int dimples, int panels, float seam_width,
                      int stitches = 8) {
    SportBallsParams p{};
    p.placement = tiled_once();
    p.placement.texture = 1;
    p.pattern_texture = 2;
    p.wave_seam = wave, p.grid_seam = grid, p.dimples = dimples, p.panels = panels;
    p.seam_width = seam_width;
    p.stitch_count = stitches;
    return p;
}

// Instance init with the state's point at `radius` above the host's object centre.
void init_instance(SportBallsParams& p, float radius) {
    auto init = find<Init<SportBallsParams>>("KX_SportBalls_init");
    ASSERT_NE(init, nullptr);
    RenderState state{};
    state.point = Vector3{object_centre.x, object_centre.y + radius, object_centre.z};
    init(&state, &p, nullptr);
}

struct Shaded {
    int result;
    Color color;
};

// Shaded at longitude theta and latitude phi.
Shaded shade(SportBallsParams& p, double theta, double phi) {
    RenderState state{};
    state.texture_coord = Vector3{float(theta / two_pi), float(phi / pi + 0.5), 0};
    Shaded s{-1, Color{9, 9, 9, 9}};
    if (auto shader = find<Shader<SportBallsParams>>("KX_SportBalls"))
        s.result = shader(&s.color, &state, &p);
    return s;
}

// The colour of texture `tag` at the point, with the given alpha.
void expect_texture(const Shaded& s, float tag, float alpha, double theta, double phi,
                    const char* what) {
    EXPECT_EQ(s.result, 1) << what;
    EXPECT_NEAR(s.color.r, tag, 1e-5) << what;
    EXPECT_NEAR(s.color.g, theta / two_pi, 1e-6) << what;
    EXPECT_NEAR(s.color.b, phi / pi + 0.5, 1e-6) << what;
    EXPECT_NEAR(s.color.a, alpha, 1e-5) << what;
}

TEST(SportBalls, StartsUpAskingForInstanceInits) {
    const StartUp s = start_up<SportBallsParams>("KX_SportBalls");
    EXPECT_EQ(s.messages, std::vector<std::string>{"mi_info: Name: KX_SportBalls, Module: "
                                                   "TEXTURE2D_SHADERS, Version: 1.00\n"});
    EXPECT_EQ(s.request, 1);
}

TEST(SportBalls, DimplesShapeTheAlpha) {
    // Radius 0.3 and 8 stitches: 7 dimples on the equator, from 1.5 alpha0 on.
    SportBallsParams p = ball(0, 0, 1, 0, 0);
    init_instance(p, 0.3f);
    const double alpha0 = two_pi / 24;
    const double off_centre = 2 * pi / 8 + 1.5 * alpha0;
    expect_texture(shade(p, off_centre, 0), 1, 0.81547f, off_centre, 0, "off centre");
    const double centre = 2 * pi / 7 + 1.5 * alpha0;
    expect_texture(shade(p, centre, 0), 1, 1, centre, 0, "centre");
    // Between dimples the base texture as it is, and its look-up's result.
    const double between = pi / 7 + 1.5 * alpha0;
    expect_texture(shade(p, between, 0), 1, 0, between, 0, "between");
    p.placement.texture = 0;
    EXPECT_EQ(shade(p, between, 0).result, 0);
    EXPECT_EQ(shade(p, centre, 0).result, 1);
}

TEST(SportBalls, TheLastInstanceInitSetsTheBallForAll) {
    // The first equator dimple of 16 stitches, its centre: alpha 1 there with 16, part of a
    // larger dimple with 8.
    const double point = 1.5 * two_pi / 48;
    SportBallsParams eight = ball(0, 0, 1, 0, 0, 8), sixteen = ball(0, 0, 1, 0, 0, 16);
    init_instance(eight, 0.3f);
    const float with_eight = shade(eight, point, 0).color.a;
    init_instance(sixteen, 0.3f);
    EXPECT_NEAR(shade(sixteen, point, 0).color.a, 1, 1e-5);
    EXPECT_NEAR(shade(eight, point, 0).color.a, 1, 1e-5) << "drawn with the last init's 16";
    init_instance(eight, 0.3f);
    EXPECT_NEAR(shade(sixteen, point, 0).color.a, with_eight, 1e-6);
    EXPECT_LT(with_eight, 0.9f);
}

TEST(SportBalls, WaveSeamBlendsThePatternOverTheBase) {
    // 0.05 from the seam's crest with width 0.2: smooth_fall(0.05, 0.1, 0.1) = 0.84375.
    SportBallsParams p = ball(1, 0, 0, 1, 0.2f);
    const double theta = pi / 4, phi = pi / 4 - 0.05;
    const float t = 0.84375f;
    const Shaded s = shade(p, theta, phi);
    EXPECT_EQ(s.result, 1);
    EXPECT_NEAR(s.color.r, (1 - t) * 1 + t * 2, 1e-3) << "panels set too: the wave is drawn";
    EXPECT_NEAR(s.color.a, t, 1e-3);
    // Width 0: no seam anywhere, the base with alpha 0.
    p.seam_width = 0;
    expect_texture(shade(p, theta, phi), 1, 0, theta, phi, "width 0");
    expect_texture(shade(p, theta, pi / 4), 1, 0, theta, pi / 4, "width 0, on the curve");
}

TEST(SportBalls, GridSeamFollowsTheMeridians) {
    // Radius 0.3, width 0.1: half-width W = 0.03. At longitude 0.05 on the equator the meridian
    // is 0.015 = W / 2 away: alpha smooth_fall(0.015, 0.015, 0.0075) = 0.5.
    SportBallsParams p = ball(0, 1, 0, 0, 0.1f);
    init_instance(p, 0.3f);
    const Shaded seam = shade(p, 0.05, 0);
    EXPECT_NEAR(seam.color.r, 2, 1e-6);
    EXPECT_NEAR(seam.color.a, 0.5, 1e-4);
    const Shaded near = shade(p, 0.005, 0); // within W / 4: alpha 1
    EXPECT_NEAR(near.color.a, 1, 1e-6);
    expect_texture(shade(p, 0.5, 0), 1, 0, 0.5, 0, "between meridians: the base");
    // The poles have a finite tolerance: the seam colour, fully.
    const Shaded pole = shade(p, 0.5, pi / 2);
    EXPECT_NEAR(pole.color.r, 2, 1e-6);
    EXPECT_NEAR(pole.color.a, 1, 1e-6);
}

TEST(SportBalls, PanelsPutThePoleInAPentagon) {
    // Radius 1 and seam width 0.5: the pole lies 0.28744 from its pentagon's edges.
    SportBallsParams p = ball(0, 0, 0, 1, 0.5f);
    init_instance(p, 1);
    const Shaded pole = shade(p, 0.3, pi / 2);
    EXPECT_EQ(pole.result, 1);
    EXPECT_NEAR(pole.color.r, 2, 1e-6) << "pentagons take the pattern texture";
    EXPECT_NEAR(pole.color.a, 0.094862, 1e-5);
    // Hexagon 0's centre, 0.25 from its edges' great circles or more: the base texture whole.
    p.seam_width = 0.1f;
    const double theta = 306 * pi / 180, phi = 10.81 * pi / 180;
    expect_texture(shade(p, theta, phi), 1, 0, theta, phi, "hexagon");
    // Without a pattern texture the pentagons take the base texture.
    p.pattern_texture = 0;
    EXPECT_NEAR(shade(p, 0.3, pi / 2).color.r, 1, 1e-6);
}

TEST(SportBalls, NoPatternShowsTheBaseTexture) {
    SportBallsParams p = ball(0, 0, 0, 0, 0.1f);
    expect_texture(shade(p, 1, 0.2), 1, 0, 1, 0.2, "no pattern");
    p.placement.texture = 0;
    EXPECT_EQ(shade(p, 1, 0.2).result, 0);
    p.placement.mode = 3; // rejects u below 0
    RenderState state{};
    state.texture_coord = Vector3{-0.25f, 0.5f, 0};
    Shaded s{-1, {}};
    find<Shader<SportBallsParams>>("KX_SportBalls")(&s.color, &state, &p);
    EXPECT_EQ(s.color.a, -1);
}

} // namespace
