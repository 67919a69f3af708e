// The shape textures as the renderer meets them: libpanelmark.so loaded beside a host module that
// carries the placement, handed that module, each shader found by name and called with a state.
// Coverages are worked out by hand from the shapes' formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "loaded_panelmark.h"
#include "shape_textures.h"

namespace {

template <class Params> Params block() {
    Params p{};
    p.placement = tiled_once();
    p.color = Color{1, 0.5f, 2, 1}; // above 1 on purpose: colours are not clamped
    return p;
}

struct Shaded {
    int result;
    Color color;
};

template <class Params> Shaded shade(const char* name, Params params, float u, float v) {
    RenderState state{};
    state.texture_coord = Vector3{u, v, 0};
    Shaded shaded{-1, Color{9, 9, 9, 9}};
    if (auto shader = find<Shader<Params>>(name))
        shaded.result = shader(&shaded.color, &state, &params);
    return shaded;
}

// Shades at (u, v) and checks the result 1, the coverage as alpha and colour times coverage.
template <class Params>
void expect_coverage(const char* name, const Params& params, float u, float v, float coverage,
                     const char* what) {
    const Shaded s = shade(name, params, u, v);
    SCOPED_TRACE(std::string(name) + ": " + what);
    EXPECT_EQ(s.result, 1);
    EXPECT_NEAR(s.color.a, coverage, 1e-5);
    EXPECT_NEAR(s.color.r, coverage * params.color.r, 1e-5);
    EXPECT_NEAR(s.color.g, coverage * params.color.g, 1e-5);
    EXPECT_NEAR(s.color.b, coverage * params.color.b, 1e-5);
}

const float nan = std::numeric_limits<float>::quiet_NaN();

CircleRectParams circle_rect(float circle_size, float softness, float angle, int difference,
                             int product, int sum, float square_size) {
    CircleRectParams p = block<CircleRectParams>();
    p.circle_size = circle_size, p.softness = softness, p.angle = angle;
    p.use_difference = difference, p.use_product = product, p.use_sum = sum;
    p.square_size = square_size;
    return p;
}

TEST(CircleRect, CoversCircleAndSquareAsTheSelectorSays) {
    // A hard circle of squared size 0.04 alone (square size 0, sum): inside 1, from 0.04 on 0.
    const CircleRectParams hard_circle = circle_rect(0.04f, 0, 0, 0, 0, 1, 0);
    expect_coverage("CircleRect", hard_circle, 0.5f, 0.5f, 1, "centre");
    expect_coverage("CircleRect", hard_circle, 0.6f, 0.5f, 1, "squared distance 0.01");
    expect_coverage("CircleRect", hard_circle, 0.8f, 0.5f, 0, "squared distance 0.09");
    expect_coverage("CircleRect", circle_rect(0.0625f, 0, 0, 0, 0, 1, 0), 0.75f, 0.5f, 0,
                    "exactly on the squared size");
    // Soft circle: squared distance 0.03125 is half way up the rise from 0 to 0.0625.
    expect_coverage("CircleRect", circle_rect(0.0625f, 0.0625f, 0, 0, 0, 1, 0), 0.625f, 0.625f,
                    0.5f, "soft circle");
    // The product with a square of size 0 is 0 everywhere.
    expect_coverage("CircleRect", circle_rect(0.0625f, 0, 0, 0, 1, 0, 0), 0.5f, 0.5f, 0,
                    "product, no square");
    // Square alone (a circle of squared size -1 covers nothing): size 0.25, softness 0.125.
    const CircleRectParams square = circle_rect(-1, 0.125f, 0, 0, 0, 1, 0.25f);
    expect_coverage("CircleRect", square, 0.5f, 0.5f, 1, "square centre");
    expect_coverage("CircleRect", square, 0.6875f, 0.5f, 0.5f, "half way down the square's edge");
    expect_coverage("CircleRect", square, 0.8f, 0.5f, 0, "outside the square");
    // Rotated 45 degrees, the diagonal point (d, d), d = 0.1875 / sqrt 2, lies on the edge's
    // middle (0.5); unrotated the same point is nearly inside (0.978927).
    const float d = float(0.1875 / std::sqrt(2.0));
    CircleRectParams turned = square;
    turned.angle = 45;
    expect_coverage("CircleRect", turned, 0.5f + d, 0.5f + d, 0.5f, "rotated square");
    expect_coverage("CircleRect", square, 0.5f + d, 0.5f + d, 0.978927f, "same point unrotated");
}

TEST(CircleRect, CombinesByTheIntegersAsStored) {
    // At (0.625, 0.625) the soft circle is 0.5 and the square (size 0.25) is 1.
    struct Case {
        int difference, product, sum;
        float coverage;
        const char* what;
    };
    const Case cases[] = {
        {1, 0, 0, 0, "difference 0.5 - 1 clamps to 0"},
        {0, 1, 0, 0.5f, "product"},
        {0, 0, 1, 1, "sum 1.5 clamps to 1"},
        {2, 0, 0, 0.5f, "difference stored as 2 selects the product"},
        {0, 0, 0, 1, "nothing selected: the sum"},
        {1, 1, 0, 0, "two flags cover nothing"},
    };
    for (const Case& c : cases)
        expect_coverage("CircleRect",
                        circle_rect(0.0625f, 0.0625f, 0, c.difference, c.product, c.sum, 0.25f),
                        0.625f, 0.625f, c.coverage, c.what);
}

CircleTriaParams circle_tria(float softness, float angle, float triangle_size) {
    CircleTriaParams p = block<CircleTriaParams>();
    p.circle_size = -1; // no circle: the sum is the triangle itself
    p.softness = softness, p.angle = angle, p.use_sum = 1, p.triangle_size = triangle_size;
    return p;
}

TEST(CircleTria, CoversTheTriangleBetweenApexSidesAndFlatSide) {
    // Size 0.2: apex at (0, -0.2), flat side at v offset 0.1.
    const CircleTriaParams hard = circle_tria(0, 0, 0.2f);
    expect_coverage("CircleTria", hard, 0.5f, 0.5f, 1, "centroid");
    expect_coverage("CircleTria", hard, 0.5f, 0.65f, 0, "beyond the flat side");
    expect_coverage("CircleTria", hard, 0.5f, 0.25f, 0, "beyond the apex");
    // Softness 0.2: half of it below the flat side; v offset 0.05 is half way.
    expect_coverage("CircleTria", circle_tria(0.2f, 0, 0.2f), 0.5f, 0.55f, 0.5f, "soft flat side");
    // The sides' slope is 1.715: at u offset 0.1 the rising side lies at -0.0285, and with
    // softness 0.1 the point 0.05 above it is half way (0.4745 with the slope sqrt 3).
    expect_coverage("CircleTria", circle_tria(0.1f, 0, 0.2f), 0.6f, 0.5215f, 0.5f, "soft side");
    // Turned 180 degrees, v offset -0.05 maps to 0.05 (0.5); unturned it lies low in the
    // triangle's soft sides (0.84375 squared).
    expect_coverage("CircleTria", circle_tria(0.2f, 180, 0.2f), 0.5f, 0.45f, 0.5f, "turned");
    expect_coverage("CircleTria", circle_tria(0.2f, 0, 0.2f), 0.5f, 0.45f, 0.84375f * 0.84375f,
                    "unturned");
}

MultiCircleParams multi_circle(float u_radius, float v_radius, float step, float softness,
                               int count) {
    MultiCircleParams p = block<MultiCircleParams>();
    p.u_radius = u_radius, p.v_radius = v_radius, p.angle_step = step, p.softness = softness;
    p.count = count;
    return p;
}

TEST(MultiCircle, SumsRotatedEllipses) {
    // Hard ellipses (0.2, 0.1) at 30, 60 and 90 degrees: the centre is covered three times and
    // clamped; (0.15, 0) lies only in the one at 30 degrees.
    const MultiCircleParams hard = multi_circle(0.2f, 0.1f, 30, 0, 3);
    expect_coverage("MultiCircle", hard, 0.5f, 0.5f, 1, "centre, clamped");
    expect_coverage("MultiCircle", hard, 0.65f, 0.5f, 1, "one ellipse");
    expect_coverage("MultiCircle", hard, 0.5f, 0.8f, 0, "outside all");
    // The first copy is already turned one step: at 90 degrees the point (0, -0.2 sqrt 0.75)
    // lies at normalised squared distance 0.75, half way down a softness of 0.5.
    const float h = float(0.2 * std::sqrt(0.75));
    expect_coverage("MultiCircle", multi_circle(0.2f, 0.1f, 90, 0.5f, 1), 0.5f, 0.5f - h, 0.5f,
                    "first copy turned");
    // Two copies (180 and 360 degrees) at normalised squared distance 0.875 add 0.15625 each.
    const float q = float(0.2 * std::sqrt(0.875));
    expect_coverage("MultiCircle", multi_circle(0.2f, 0.1f, 180, 0.5f, 2), 0.5f + q, 0.5f, 0.3125f,
                    "soft copies add");
}

TEST(MultiCircle, NoCopiesOrAZeroRadiusCoverNothing) {
    for (int count : {0, -3})
        expect_coverage("MultiCircle", multi_circle(0.2f, 0.1f, 30, 0, count), 0.5f, 0.5f, 0,
                        "no copies");
    expect_coverage("MultiCircle", multi_circle(0, 0.1f, 30, 0, 2), 0.5f, 0.5f, 0, "u radius 0");
    expect_coverage("MultiCircle", multi_circle(0.2f, 0, 30, 0, 2), 0.6f, 0.5f, 0, "v radius 0");
}

MultiRectParams multi_rect(float u_half, float u_inner, float v_inner, float v_half, float step,
                           float softness, int count) {
    MultiRectParams p = block<MultiRectParams>();
    p.u_half_width = u_half, p.u_inner = u_inner, p.v_inner = v_inner, p.v_half_width = v_half;
    p.angle_step = step, p.softness = softness, p.count = count;
    return p;
}

TEST(MultiRect, CoversRectanglesWithinTheirHalfWidths) {
    const MultiRectParams soft = multi_rect(0.2f, 0, 0, 0.1f, 0, 0.05f, 1);
    expect_coverage("MultiRect", soft, 0.5f, 0.5f, 1, "centre");
    expect_coverage("MultiRect", soft, 0.675f, 0.5f, 0.5f, "half way down the u edge");
    expect_coverage("MultiRect", soft, 0.75f, 0.5f, 0, "outside");
    // One copy turned 90 degrees: v offset 0.15 now lies along the long side.
    expect_coverage("MultiRect", multi_rect(0.2f, 0, 0, 0.1f, 90, 0, 1), 0.5f, 0.65f, 1, "turned");
    expect_coverage("MultiRect", multi_rect(0.2f, 0, 0, 0.1f, 0, 0, 1), 0.5f, 0.65f, 0, "unturned");
    // A half width of 0.7 is used as 0.4999.
    const MultiRectParams wide = multi_rect(0.7f, 0, 0, 0.1f, 0, 0, 1);
    expect_coverage("MultiRect", wide, 0.95f, 0.5f, 1, "within 0.4999");
    expect_coverage("MultiRect", wide, 0.99995f, 0.5f, 0, "beyond 0.4999");
    expect_coverage("MultiRect", multi_rect(0.2f, 0, 0, 0.1f, 0, 0, 0), 0.5f, 0.5f, 0, "no copies");
}

TEST(MultiRect, InnerValuesLeaveThePatternAsItIs) {
    const float points[][2] = {{0.5f, 0.5f}, {0.675f, 0.5f}, {0.6f, 0.58f}, {0.9f, 0.1f}};
    for (float inner : {0.3f, -5.0f, 2.0f, nan}) {
        for (const auto& point : points) {
            const Shaded plain =
                shade("MultiRect", multi_rect(0.2f, 0, 0, 0.1f, 20, 0.05f, 3), point[0], point[1]);
            const Shaded changed =
                shade("MultiRect", multi_rect(0.2f, inner, inner, 0.1f, 20, 0.05f, 3), point[0],
                      point[1]);
            EXPECT_EQ(plain.color.a, changed.color.a) << inner;
        }
    }
}

MultiTriaParams multi_tria(float apex, float top, float slant, float softness, float step,
                           int count) {
    MultiTriaParams p = block<MultiTriaParams>();
    p.apex_depth = apex, p.top_edge = top, p.slant = slant, p.softness = softness;
    p.angle_step = step, p.count = count;
    return p;
}

TEST(MultiTria, CoversTrianglesAndBands) {
    // Slant 5 makes the sides flat: a band from v offset -0.1 to 0.2, at every u.
    const MultiTriaParams band = multi_tria(0.1f, 0.2f, 5, 0, 0, 1);
    expect_coverage("MultiTria", band, 0.9f, 0.65f, 1, "inside the band");
    expect_coverage("MultiTria", band, 0.5f, 0.75f, 0, "above the band");
    expect_coverage("MultiTria", band, 0.5f, 0.35f, 0, "below the band");
    // Softness 0.1: v offset -0.05 is half way up both (flat) sides: 0.5 * 0.5.
    expect_coverage("MultiTria", multi_tria(0.1f, 0.2f, 5, 0.1f, 0, 1), 0.5f, 0.45f, 0.25f,
                    "soft sides");
    // A top edge below 0.0001 is used as 0.0001: the centre stays covered.
    expect_coverage("MultiTria", multi_tria(0.1f, -1, 5, 0, 0, 1), 0.5f, 0.5f, 1,
                    "top edge raised");
    // Slant 3, slope 2: at u offset 0.1 the rising side lies at v offset 0.1.
    const MultiTriaParams triangle = multi_tria(0.1f, 0.2f, 3, 0, 0, 1);
    expect_coverage("MultiTria", triangle, 0.6f, 0.55f, 0, "below the side");
    expect_coverage("MultiTria", triangle, 0.6f, 0.65f, 1, "above the side");
    // One copy turned 180 degrees: v offset -0.15 maps into the band.
    expect_coverage("MultiTria", multi_tria(0.1f, 0.2f, 5, 0, 180, 1), 0.5f, 0.35f, 1, "turned");
    expect_coverage("MultiTria", multi_tria(0.1f, 0.2f, 5, 0, 0, -1), 0.5f, 0.5f, 0, "no copies");
}

// A placement that rejects the point gives the failed-texture colour and result 0.
TEST(ShapeTextures, RejectedPointsGiveTheFailedTextureColour) {
    auto expect_failed = [](const char* name, auto params) {
        params.placement.mode = 3;
        const Shaded s = shade(name, params, -0.25f, 0.5f);
        EXPECT_EQ(s.result, 0) << name;
        EXPECT_EQ(s.color.r, 0) << name;
        EXPECT_EQ(s.color.g, 0) << name;
        EXPECT_EQ(s.color.b, 0) << name;
        EXPECT_EQ(s.color.a, -1) << name;
    };
    expect_failed("CircleRect", circle_rect(0.04f, 0, 0, 0, 0, 1, 0));
    expect_failed("CircleTria", circle_tria(0, 0, 0.2f));
    expect_failed("MultiCircle", multi_circle(0.2f, 0.1f, 30, 0, 3));
    expect_failed("MultiRect", multi_rect(0.2f, 0, 0, 0.1f, 0, 0, 1));
    expect_failed("MultiTria", multi_tria(0.1f, 0.2f, 5, 0, 0, 1));
}

// The placement tiles: with 2 repeats the centre of a tile is at u = 0.25.
TEST(ShapeTextures, EvaluateAtThePlacedCoordinate) {
    CircleRectParams p = circle_rect(0.01f, 0, 0, 0, 0, 1, 0);
    p.placement.u_repeat = p.placement.v_repeat = 2;
    expect_coverage("CircleRect", p, 0.25f, 0.75f, 1, "tile centre");
    expect_coverage("CircleRect", p, 0.5f, 0.5f, 0, "tile corner");
}

template <class Params> void expect_start_up_line(const char* name, const char* line) {
    reset_fake_host();
    auto init = find<Init<Params>>(std::string(name) + "_init");
    auto exit = find<Exit<Params>>(std::string(name) + "_exit");
    ASSERT_TRUE(init && exit);
    RenderState state{};
    int request = 7;
    init(&state, nullptr, &request);
    ASSERT_EQ(fake_host_messages().size(), 1u) << name;
    EXPECT_EQ(fake_host_messages()[0], std::string("mi_info: ") + line);
    EXPECT_EQ(request, 7) << name << " asks for no instance initialisation";
    // Instance init and both exits do nothing.
    Params params = block<Params>();
    init(&state, &params, &request);
    exit(&state, &params);
    exit(&state, nullptr);
    EXPECT_EQ(fake_host_messages().size(), 1u) << name;
    EXPECT_EQ(request, 7);
}

TEST(ShapeTextures, PrintTheirStartUpLinesAtShaderLevelOnly) {
    expect_start_up_line<CircleRectParams>(
        "CircleRect", "Name: KX_CircleRect, Module: TEXTURE2D_SHADERS, Version: 1.01\n");
    expect_start_up_line<CircleTriaParams>(
        "CircleTria", "Name: KX_CircleTria, Module: TEXTURE2D_SHADERS, Version: 1.01\n");
    expect_start_up_line<MultiCircleParams>(
        "MultiCircle", "Name: KX_MultiCircle, Module: TEXTURE2D_SHADERS, Version: 1.00\n");
    expect_start_up_line<MultiRectParams>(
        "MultiRect", "Name: KX_MultiRect, Module: TEXTURE2D_SHADERS, Version: 1.00\n");
    expect_start_up_line<MultiTriaParams>(
        "MultiTria", "Name: KX_MultiTria, Module: TEXTURE2D_SHADERS, Version: 1.00\n");
}

} // namespace
