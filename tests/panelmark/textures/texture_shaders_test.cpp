// FractTxt, InterTxt, ProxyTxt and PsychoTxt as the renderer calls them, with values worked out
// by hand. The host's look-up gives (tag, u, v, z) of where it was asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "KX_FractTxt.h"
#include "KX_InterTxt.h"
#include "KX_ProxyTxt.h"
#include "KX_PsychoTxt.h"
#include "gradient_noise.h"
#include "loaded_panelmark.h"

namespace {

::testing::Environment* const host = ::testing::AddGlobalTestEnvironment(new TextureTestHost);

struct Shaded {
    int result;
    Color color;
};

template <class Params>
Shaded shade(const char* name, Params& params, RenderState state = RenderState{}) {
    Shaded shaded{-1, Color{9, 9, 9, 9}};
    if (auto shader = find<Shader<Params>>(name))
        shaded.result = shader(&shaded.color, &state, &params);
    return shaded;
}

RenderState at(float u, float v, float z = 0) {
    RenderState state{};
    state.texture_coord = Vector3{u, v, z};
    return state;
}

void expect_color(const Shaded& s, int result, Color c, const std::string& what) {
    EXPECT_EQ(s.result, result) << what;
    EXPECT_NEAR(s.color.r, c.r, 1e-5) << what;
    EXPECT_NEAR(s.color.g, c.g, 1e-5) << what;
    EXPECT_NEAR(s.color.b, c.b, 1e-5) << what;
    EXPECT_NEAR(s.color.a, c.a, 1e-5) << what;
}

const Color failed{0, 0, 0, -1};

// A placement that rejects (-0.25, 0.5): clamping mode.
template <class Params> void expect_rejected(const char* name, Params params) {
    params.placement.mode = 3;
    expect_color(shade(name, params, at(-0.25f, 0.5f)), 0, failed, name);
}

FractTxtParams fract(int julia, int newton3, int newton4, int mandelbrot) {
    FractTxtParams p{};
    p.placement = tiled_once();
    p.hue_scale = 1, p.threshold = 4, p.zoom = 1;
    p.julia = julia, p.newton3 = newton3, p.newton4 = newton4, p.mandelbrot = mandelbrot;
    return p;
}

TEST(FractTxt, ColoursTheCountAsAHue) {
    // (0.75, 0.475) is the Mandelbrot origin: count 50, hue 50/256, sector 1 with f = 0.171875.
    FractTxtParams p = fract(0, 0, 0, 1);
    expect_color(shade("FractTxt", p, at(0.75f, 0.475f)), 1, {0.828125f, 1, 0, 1}, "origin");
    // Moved to -1: z runs -1, 0, -1...; inside 0.5 at every even step, so again 50.
    p.u_offset = -1, p.threshold = 0.5f;
    expect_color(shade("FractTxt", p, at(0.75f, 0.475f)), 1, {0.828125f, 1, 0, 1}, "last inside");
    p.threshold = 0;
    expect_color(shade("FractTxt", p, at(0.75f, 0.475f)), 1, {0, 0, 0, 1}, "count 0 is black");
    // Hue scale 2: hue 100/256, sector 2 with f = 0.34375: (0, 1, 0.34375).
    FractTxtParams scaled = fract(0, 0, 0, 1);
    scaled.hue_scale = 2;
    expect_color(shade("FractTxt", scaled, at(0.75f, 0.475f)), 1, {0, 1, 0.34375f, 1}, "scaled");
}

TEST(FractTxt, UsesTheFirstIterationSetWhenTheFlagsSelectNone) {
    const RenderState point = at(0.3f, 0.6f);
    FractTxtParams julia = fract(1, 0, 0, 0), newton3 = fract(0, 1, 0, 0);
    FractTxtParams both = fract(1, 0, 0, 1), stored_two = fract(2, 0, 0, 0);
    FractTxtParams last_two = fract(0, 0, 1, 1), newton4 = fract(0, 0, 1, 0);
    const Shaded j = shade("FractTxt", julia, point), n3 = shade("FractTxt", newton3, point);
    const Shaded n4 = shade("FractTxt", newton4, point);
    expect_color(shade("FractTxt", both, point), 1, j.color, "julia and mandelbrot: julia");
    expect_color(shade("FractTxt", last_two, point), 1, n4.color, "newton4 and mandelbrot");
    // The flags as stored: julia = 2 alone makes the selector 2, the cube.
    expect_color(shade("FractTxt", stored_two, point), 1, n3.color, "julia stored as 2");
    FractTxtParams none = fract(0, 0, 0, 0);
    expect_color(shade("FractTxt", none, point), 1, {0, 0, 0, 1}, "none: count 0");
}

constexpr double pi = 3.141592653589793;

InterTxtParams inter(float u, float v, float wu, float wv) {
    InterTxtParams p{};
    p.placement = tiled_once();
    p.color_a = Color{0, 0, 0, 0};
    p.color_b = Color{1, 0.5f, 4, 3};
    p.cell_size = 1, p.contrast = 1, p.balance = 0.5f, p.frequency = 10;
    // The placed point moved onto a lattice point, where both warp look-ups give 0.5.
    p.u_offset = -u, p.v_offset = -v;
    p.warp_u_offset = wu - 0.5f, p.warp_v_offset = wv - 0.5f;
    return p;
}

TEST(InterTxt, BlendsByTheBlobsOfTheCellCorners) {
    // Warped to (0.25, 0) in the unit cell; with radius 0.5 the blobs reach one unit: corner (0, 0)
    // at 0.25 gives (cos(pi/4) + 1) / 2, corner (1, 0) at 0.75 gives (cos(3pi/4) + 1) / 2, the
    // upper two lie beyond. The weights add to 1, so t is the corners' shaped noise (0.5 each).
    InterTxtParams p = inter(0.25f, 0.5f, 0.25f, 0);
    p.blob_radius = 0.5f;
    // t = 0.5: colour half way, blue clamped to 1, alpha 1.5 not clamped.
    expect_color(shade("InterTxt", p, at(0.25f, 0.5f)), 1, {0.5f, 0.25f, 1, 1.5f}, "balance 0.5");
    // Balance 0.75 puts 0.5 above the balance point 0.25: 0.75 + 0.25 (0.25 / 0.75) = 0.8333.
    p.balance = 0.75f;
    expect_color(shade("InterTxt", p, at(0.25f, 0.5f)), 1, {0.833333f, 0.416667f, 1, 2.5f},
                 "balance 0.75");
    // Balance 0: every shaped value is 0, the result colour A.
    p.balance = 0;
    expect_color(shade("InterTxt", p, at(0.25f, 0.5f)), 1, p.color_a, "balance 0");
    // A blob radius of -0.25 reaches a quarter unit: only corner (0, 0), at its edge, 0.
    p.balance = 0.5f, p.blob_radius = -0.25f;
    expect_color(shade("InterTxt", p, at(0.25f, 0.5f)), 1, p.color_a, "small blobs");
}

// Away from the lattice: the placed point is scaled (S = frequency / 10) and offset to (u', v'),
// and the warp offsets cancel the noise there so the warped point is (P, Q); the noise's own
// values come from the noise helper. Cell corners scaled by S fall on lattice points (noise 0.5).
// - Frequency 80, cell size 0.5 (k 0.125), (u', v') = (8 0.3 + 0.1, 8 0.8 - 0.2), (P, Q) =
//   (2.3 k, 4.6 k): corners (0.25, 0.625), (0.375, 0.625), (0.375, 0.5), (0.25, 0.5), at 8 times
//   those lattice points 2..5; distances 0.5, 0.806226, 0.921954, 0.670820 give cos(pi d) + 1 =
//   1, 0.179642, 0.029908, 0.488742. Contrast 2 (exponent 0.5), balance 0.75 (J 0.25): 0.5 maps
//   to 0.75 + 0.25 (0.25 / 0.75)^0.5 = 0.894338; t = 1.698292 * 0.894338 / 2 = 0.759423.
// - Periodic, frequency 20: (u', v') = (2 sin 0.3 pi, 2 sin 0.8 pi), (P, Q) = (1.2, -0.35) in the
//   unit cell [1, 2] x [-1, 0]: distances 0.403113, 0.873212, 1.030776 (beyond the blob),
//   0.680074 give 1.299702, 0.078284, -, 0.463978; with the identity curve t = 1.841964 / 4.
TEST(InterTxt, WarpedOffTheLatticeWithScaledCorners) {
    const struct {
        const char* what;
        float frequency, cell_size, contrast, balance;
        int periodic;
        float u_offset, v_offset, p, q, t;
    } cases[] = {
        {"scaled, fine cells", 80, 0.5f, 2, 0.75f, 0, 0.1f, -0.2f, 0.2875f, 0.575f, 0.759423f},
        {"periodic", 20, 1, 1, 0.5f, 1, 0, 0, 1.2f, -0.35f, 0.460491f},
    };
    const float u = 0.3f, v = 0.8f;
    for (const auto& c : cases) {
        InterTxtParams p = inter(0, 0, 0, 0);
        p.frequency = c.frequency, p.cell_size = c.cell_size, p.contrast = c.contrast;
        p.balance = c.balance, p.periodic = c.periodic, p.blob_radius = 0.5f;
        p.u_offset = c.u_offset, p.v_offset = c.v_offset;
        const double s = c.frequency / 10.0;
        const double su = c.periodic ? std::sin(pi * u) * s : u * s;
        const double sv = c.periodic ? std::sin(pi * v) * s : v * s;
        const float nu = float(su + c.u_offset), nv = float(sv + c.v_offset);
        // The second look-up swaps the first two coordinates.
        p.warp_u_offset = float(c.p - double(gradient_noise_3d(nu, nv, 0)));
        p.warp_v_offset = float(c.q - double(gradient_noise_3d(nv, nu, 0)));
        const float t = c.t;
        expect_color(shade("InterTxt", p, at(u, v)), 1, {t, 0.5f * t, std::min(4 * t, 1.0f), 3 * t},
                     c.what);
    }
}

TEST(InterTxt, StaysFiniteForHugeCoordinatesAndFineLattices) {
    InterTxtParams p = inter(0, 0, 0, 0);
    p.u_offset = 3e12f, p.v_offset = -7e18f, p.warp_u_offset = 1e30f;
    p.cell_size = 0; // a lattice of 1e-12
    const Shaded s = shade("InterTxt", p, at(0.4f, 0.7f));
    EXPECT_EQ(s.result, 1);
    EXPECT_TRUE(std::isfinite(s.color.r) && std::isfinite(s.color.a));
}

ProxyTxtParams proxy() {
    ProxyTxtParams p{};
    p.placement = tiled_once();
    p.image_texture = 5;
    p.old_u_min = 0, p.new_u_min = 0.25f; // equal to the placement's: replaced
    p.old_v_min = 0.5f, p.new_v_min = 0.1f;
    p.old_u_max = 2, p.new_u_max = 0.3f;
    p.old_v_max = 1, p.new_v_max = 0.75f; // replaced
    return p;
}

TEST(ProxyTxt, AdjustsThePlacementRangeOncePerInstance) {
    const StartUp s = start_up<ProxyTxtParams>("ProxyTxt");
    EXPECT_EQ(s.messages, std::vector<std::string>{
                              "mi_info: Name: KX_ProxyTxt, Module: TEXTURE2D_SHADERS, Version: 1.00\n"});
    EXPECT_EQ(s.request, 1);

    ProxyTxtParams p = proxy();
    RenderState state{};
    auto init = find<Init<ProxyTxtParams>>("ProxyTxt_init");
    ASSERT_NE(init, nullptr);
    init(&state, &p, nullptr);
    EXPECT_EQ(p.placement.u_min, 0.25f);
    EXPECT_EQ(p.placement.v_min, 0);
    EXPECT_EQ(p.placement.u_max, 1);
    EXPECT_EQ(p.placement.v_max, 0.75f);
    // Looked up at the adjusted placement's (u, v), the third component passed through.
    expect_color(shade("ProxyTxt", p, at(0.5f, 0.5f, 0.3f)), 1, {5, 0.625f, 0.375f, 0.3f},
                 "looked up");
    // A range that matches no old value stays as it is.
    ProxyTxtParams other = proxy();
    other.placement.u_min = 0.1f, other.placement.v_max = 0.9f;
    init(&state, &other, nullptr);
    EXPECT_EQ(other.placement.u_min, 0.1f);
    EXPECT_EQ(other.placement.v_max, 0.9f);
}

TEST(ProxyTxt, ReturnsTheLookUpsResult) {
    ProxyTxtParams p = proxy();
    p.image_texture = 0; // the host finds nothing
    EXPECT_EQ(shade("ProxyTxt", p, at(0.5f, 0.5f)).result, 0);
}

PsychoTxtParams psycho(Color color, int hue, int saturation, int value) {
    PsychoTxtParams p{};
    p.placement = tiled_once();
    p.color = color;
    p.smoothness = 1;
    p.texture_space = 1;
    p.cycle_hue = hue, p.cycle_saturation = saturation, p.cycle_value = value;
    return p;
}

const Color red{1, 0, 0, 0.2f};

TEST(PsychoTxt, CyclesAlongTheTextureCoordinate) {
    // Hue 0 + u 0.25: (0.5, 1, 0), alpha 1.
    PsychoTxtParams hue = psycho(red, 1, 0, 0);
    expect_color(shade("PsychoTxt", hue, at(0.25f, 0.25f)), 1, {0.5f, 1, 0, 1}, "hue");
    // With the v layer: a stair of 0.25 at v 0.25 (smoothness 1, no flat ends): hue 0.5.
    hue.v_layer = 1;
    expect_color(shade("PsychoTxt", hue, at(0.25f, 0.25f)), 1, {0, 1, 1, 1}, "hue with layer");
    // Saturation 1 + 0.25 wraps to 0.25, half way up the triangle: 0.5.
    PsychoTxtParams saturation = psycho(red, 0, 1, 0);
    expect_color(shade("PsychoTxt", saturation, at(0.25f, 0.6f)), 1, {1, 0.5f, 0.5f, 1},
                 "saturation");
    // Smoothness 0: the soft zone vanishes and 0.25 lies on the hard step itself: 0.
    saturation.smoothness = 0;
    expect_color(shade("PsychoTxt", saturation, at(0.25f, 0.6f)), 1, {1, 1, 1, 1}, "hard step");
    // Value 1 + 0.125: a quarter up the triangle, 0.15625.
    PsychoTxtParams value = psycho(red, 0, 0, 1);
    expect_color(shade("PsychoTxt", value, at(0.125f, 0.6f)), 1, {0.15625f, 0, 0, 1}, "value");
    // The v layer on saturation and value, smoothness 0.6 (soft zones 0.1 wide): at u 0.2 the
    // triangle gives l = (0.2 - 0.1) / 0.3, l^2 (3 - 2l) = 7/27; at v 0.65, mirrored to 0.35, the
    // half-height triangle gives 0.5 * 25/27 (l = 5/6); so 12.5/27 + 3.5/27 = 16/27.
    saturation.smoothness = 0.6f, saturation.v_layer = 1;
    expect_color(shade("PsychoTxt", saturation, at(0.2f, 0.65f)), 1, {1, 11 / 27.0f, 11 / 27.0f, 1},
                 "saturation with layer");
    value.smoothness = 0.6f, value.v_layer = 1;
    expect_color(shade("PsychoTxt", value, at(0.2f, 0.65f)), 1, {16 / 27.0f, 0, 0, 1},
                 "value with layer");
}

TEST(PsychoTxt, WithoutCyclesGivesTheColourClamped) {
    // (2, 0.5, -1) goes to hue 1/12, saturation 1.5, value 2 and back.
    PsychoTxtParams p = psycho(Color{2, 0.5f, -1, 0}, 0, 0, 0);
    expect_color(shade("PsychoTxt", p, at(0.7f, 0.1f)), 1, {1, 0.5f, 0, 1}, "no cycles");
}

TEST(PsychoTxt, TakesTheFirstSpaceSet) {
    PsychoTxtParams p = psycho(red, 1, 0, 0);
    p.texture_space = 0;
    RenderState state = at(0.9f, 0.9f);
    CameraRecord camera{};
    camera.x_resolution = 64, camera.y_resolution = 32;
    state.camera = &camera;
    state.raster_x = 16, state.raster_y = 8;
    state.point = Vector3{3, 4, 0};
    // World space (the host's lies one unit along -x): (4, 4, 0) normalised, hue 0.70711,
    // sector 4 with f = 0.24264.
    p.world_space = 1, p.raster_space = 1;
    expect_color(shade("PsychoTxt", p, state), 1, {0.242641f, 0, 1, 1}, "world before raster");
    // Repeated twice: 1.41421 gives 0.41421, sector 2 with f = 0.48528.
    p.placement.u_repeat = 2;
    expect_color(shade("PsychoTxt", p, state), 1, {0, 1, 0.485281f, 1}, "world, two repeats");
    p.placement.u_repeat = 1;
    // Object space (centred at y = 2): (3, 2, 0) normalised, hue 0.83205, sector 4, f = 0.99230.
    p.world_space = 0, p.object_space = 1;
    expect_color(shade("PsychoTxt", p, state), 1, {0.992302f, 0, 1, 1}, "object");
    // Raster: 16 / 64, hue 0.25; exchanged with 8 / 32 it is the same.
    p.object_space = 0;
    expect_color(shade("PsychoTxt", p, state), 1, {0.5f, 1, 0, 1}, "raster");
    state.raster_x = 32;
    p.placement.swap_uv = 1;
    expect_color(shade("PsychoTxt", p, state), 1, {0.5f, 1, 0, 1}, "raster, exchanged");
    // No space at all: texture space, (0.9, 0.9) gives hue 0.9.
    p.raster_space = 0, p.placement.swap_uv = 0;
    expect_color(shade("PsychoTxt", p, state), 1, {1, 0, 0.6f, 1}, "no space: texture");
}

TEST(NewerTextures, RejectedPointsGiveTheFailedTextureColour) {
    expect_rejected("FractTxt", fract(0, 0, 0, 1));
    expect_rejected("InterTxt", inter(0, 0, 0, 0));
    expect_rejected("ProxyTxt", proxy());
    expect_rejected("PsychoTxt", psycho(red, 1, 0, 0));
}

TEST(NewerTextures, PrintTheirStartUpLines) {
    struct Case {
        std::string shader, line;
        int request;
    };
    const Case cases[] = {
        {"FractTxt", "Name: KX_FractTxt, Module: TEXTURE2D_SHADERS, Version: 1.00\n", 7},
        {"InterTxt", "Name: KX_InterTxt, Module: TEXTURE2D_SHADERS, Version: 2.00\n", 7},
        {"PsychoTxt", "Name: KX_PsychoTxt, Module: TEXTURE2D_SHADERS, Version: 1.00\n", 7},
    };
    for (const Case& c : cases) {
        const StartUp s = start_up<FractTxtParams>(c.shader);
        EXPECT_EQ(s.messages, std::vector<std::string>{"mi_info: " + c.line});
        EXPECT_EQ(s.request, c.request) << c.shader << " asks for no instance init";
    }
}

} // namespace
