// furVol's rendering through its prologue, against the fake host: one hair along x from
// (0, 0, 0) to (1, 0, 0), radii 0.1 and 0.05, opaque at the root and clear at the tip (alpha
// 1 - t), drawn unlit in red over a blue colour behind; the ray comes down at x = 0.7 (alpha 0.3),
// where the hair's radius is 0.1 - 0.05 x 0.7 = 0.065.
#include <gtest/gtest.h>

#include <string>

#include "fur_fixture.h"
#include "vector_arithmetic.h"

namespace {

constexpr Color behind = {0, 0, 1, 0.5f};
const std::string one_hair = "one hair\nhairs 1\n1 0 0 0 1 0 0\n";

class FurRender : public FurTest {
  protected:
    void SetUp() override {
        FurTest::SetUp();
        block.root_radius = 0.1f;
        block.tip_radius = 0.05f;
        block.root_transparency = 0;
        block.tip_transparency = 1;
        block.unlit = 1;
        block.diffuse_color = {1, 0, 0, 1};
        block.coverage_threshold = 5;
        remake(one_hair);
    }
    // The fur made again from the given file and the block as it is now (the build and the
    // per-hair arrays go by the block the instance init sees).
    void remake(const std::string& fur) {
        furVol_exit(&hit.state, nullptr);
        write_fur(fur);
        ASSERT_NE(make_instance(7), nullptr);
    }
    // furVol on a ray segment of the given type from origin to end.
    Color trace(int ray_type, Vector3 origin, Vector3 end) {
        Color result = behind;
        hit.state.ray_type = ray_type;
        hit.state.origin = origin;
        hit.state.point = end;
        hit.state.direction = normalized_unless_zero(end - origin);
        EXPECT_EQ(furVol(&result, &hit.state, &block), 1);
        return result;
    }
    // Straight down from (x, y, 5) to (x, y, -5).
    Color render(int ray_type, float x, float y = 0) {
        return trace(ray_type, {x, y, 5}, {x, y, -5});
    }
};

void expect_rgb(const Color& c, Color expected, const char* what) {
    EXPECT_NEAR(c.r, expected.r, 1e-5f) << what;
    EXPECT_NEAR(c.g, expected.g, 1e-5f) << what;
    EXPECT_NEAR(c.b, expected.b, 1e-5f) << what;
}

// Opacity 2 x 0.3 of red, 0.4 of the blue behind.
constexpr Color red_over_blue = {0.6f, 0, 0.4f, 1};

TEST_F(FurRender, TransparentAndRefractionRaysCompositeTheHair) {
    const struct {
        int ray_type;
        bool composited;
    } cases[] = {{RAY_EYE, false}, {RAY_REFLECT, false}, {RAY_TRANSPARENT, true},
                 {RAY_REFRACT, true}};
    for (const auto& c : cases) {
        const Color result = render(c.ray_type, 0.7f);
        if (c.composited) {
            // Alpha 0.5 + 0.5 x 0.6.
            expect_rgb(result, red_over_blue, "composited");
            EXPECT_NEAR(result.a, 0.8f, 1e-5f) << c.ray_type;
        } else {
            EXPECT_FLOAT_EQ(result.r, behind.r) << c.ray_type;
            EXPECT_FLOAT_EQ(result.b, behind.b) << c.ray_type;
        }
    }
}

// The hair's points lie on a line, so its points alone span no box in y and z: rays beside the
// axis but within its radius meet the hair all the same.
TEST_F(FurRender, RaysBesideTheAxisWithinItsRadiusMeetTheHair) {
    const struct {
        const char* what;
        Vector3 origin, end;
        bool met;
    } cases[] = {
        {"down, 0.04 beside", {0.7f, 0.04f, 5}, {0.7f, 0.04f, -5}, true},
        {"across, 0.04 above", {0.7f, 5, 0.04f}, {0.7f, -5, 0.04f}, true},
        {"down, 0.07 beside: beyond the radius", {0.7f, 0.07f, 5}, {0.7f, 0.07f, -5}, false},
    };
    for (const auto& c : cases) {
        const Color result = trace(RAY_TRANSPARENT, c.origin, c.end);
        expect_rgb(result, c.met ? red_over_blue : behind, c.what);
    }
}

// A thickness of 0.5 from the skin halves both radii: 0.0325 at x = 0.7 (the unscaled 0.065 would
// reach the second ray). Two cells per axis, each of them holding the hair.
TEST_F(FurRender, TheSkinsThicknessScalesTheRadii) {
    block.thickness_texture = 1;
    block.grid_resolution = 2;
    SkinAnswer skin;
    skin.slot = {0.5f, 0.5f, 0.5f, 1};
    skin.slot_index = fur_slot_thickness;
    skin.install();
    remake(one_hair);
    expect_rgb(render(RAY_TRANSPARENT, 0.7f, 0.02f), red_over_blue, "0.02 beside");
    expect_rgb(render(RAY_TRANSPARENT, 0.7f, 0.04f), behind, "0.04 beside");
}

// A green tip colour from the skin, gradient exponent 2: at t = 0.7 each channel is
// tip + 0.3^2 x (diffuse - tip), so (0.09, 0.91, 0), composited 0.6 over 0.4 of the blue.
TEST_F(FurRender, TheTipColourBlendsInAlongTheHair) {
    block.tip_color_texture = 1;
    block.gradient_exponent = 2;
    SkinAnswer skin;
    skin.slot = {0, 1, 0, 1};
    skin.slot_index = fur_slot_tip_color;
    skin.install();
    remake(one_hair);
    expect_rgb(render(RAY_TRANSPARENT, 0.7f, 0.03f), {0.054f, 0.546f, 0.4f, 1}, "t 0.7");
}

// A second hair below the first, running the other way, in the grid's lowest layer of cells: the
// ray meets the first at t = 0.7 (alpha 0.3) and the second at t = 0.3 (alpha 0.7). Green tips
// with a linear gradient tell them apart: (0.3, 0.7, 0) and (0.7, 0.3, 0).
TEST_F(FurRender, TheSearchEndsWithTheCellThatMakesTheFurOpaque) {
    block.tip_color_texture = 1;
    block.gradient_exponent = 1;
    block.coverage_threshold = 0.5f;
    SkinAnswer skin;
    skin.slot = {0, 1, 0, 1};
    skin.slot_index = fur_slot_tip_color;
    skin.install();
    remake("two hairs\nhairs 2\n1 0 0 0 1 0 0\n1 1 0 -1 0 0 -1\n");
    // The first hair's cell alone reaches coverage 0.6: it fills T 1 -> 0.4 -> ... -> 0.004096
    // by itself; the second would have taken 0.4 of it in the first pass.
    expect_rgb(render(RAY_TRANSPARENT, 0.7f, 0.03f), {0.3f * 0.995904f, 0.7f * 0.995904f, 0, 1},
               "first hair only");
}

// The tip disc of a hair whose end lies on the face between two cells, met by a ray back along
// the axis, 0.036 off it: both cells hold the hit, which is composited once. Radii 0.125 and
// 0.0625, tip alpha 0.3; a second hair to x = 4.25 stretches the box to -0.125..4.375, so cells of
// 1.125 meet at x = 1.
TEST_F(FurRender, AHitOnTheFaceBetweenTwoCellsCountsOnce) {
    block.root_radius = 0.125f;
    block.tip_radius = 0.0625f;
    block.tip_transparency = 0.7f;
    remake("two hairs\nhairs 2\n1 0 0 0 1 0 0\n1 0 1 0 4.25 1 0\n");
    expect_rgb(trace(RAY_TRANSPARENT, {3, 0.02f, 0.03f}, {-5, 0.02f, 0.03f}), red_over_blue, "tip");
}

TEST_F(FurRender, OpaqueFurHidesWhatLiesBehind) {
    block.coverage_threshold = 0; // the first hit makes the fur opaque
    const Color result = render(RAY_TRANSPARENT, 0.7f);
    // T: 1 -> 0.4 -> 0.16 -> 0.064 -> 0.0256 -> 0.01024 -> 0.004096, all of it red.
    EXPECT_NEAR(result.r, 0.995904f, 1e-5f);
    EXPECT_FLOAT_EQ(result.b, 0);
}

// After the build a call takes no memory from the renderer, for a transparent ray as for a light
// ray through the fur: each render thread's lists were made with the instance.
TEST_F(FurRender, CallsAfterTheBuildTakeNoMemory) {
    block.shadow_density = 0.5f;
    render(RAY_TRANSPARENT, 0.7f); // builds
    const int allocations = fake_host.allocations;
    FurThreadRecord& record = find_fur_instance(0, 7)->thread_records[0];
    for (float x : {0.7f, 0.85f, 0.7f}) {
        // alpha 1 - x: opacity 2 alpha of red over (1 - 2 alpha) of the blue behind.
        const Color result = render(RAY_TRANSPARENT, x);
        EXPECT_NEAR(result.r, 2 * (1 - x), 1e-5f) << x;
        EXPECT_NEAR(result.b, 1 - 2 * (1 - x), 1e-5f) << x;
        record.mode = FUR_SHADOW_ACCUMULATION;
        render(RAY_LIGHT, x);
        record.mode = FUR_NORMAL;
        EXPECT_NEAR(record.opacity, 0.5f * (1 - x), 1e-5f) << x; // shadow_density x alpha
    }
    EXPECT_EQ(fake_host.allocations, allocations);
}

} // namespace
