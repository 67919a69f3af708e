// furVol's rendering through its prologue, against the fake host: one hair along x from
// (0, 0, 0) to (1, 0, 0), radii 0.1 and 0.05, opaque at the root and clear at the tip (alpha
// 1 - t), drawn unlit in red over a blue colour behind; the ray comes down at x = 0.7 (alpha 0.3).
// The hair's points lie on a line, so its box is flat in y and z and its whole surface stands
// out of the box: the cells on the box's faces hold those hits.
#include <gtest/gtest.h>

#include "fur_fixture.h"

namespace {

constexpr Color behind = {0, 0, 1, 0.5f};

class FurRender : public FurTest {
  protected:
    void SetUp() override {
        FurTest::SetUp();
        write_fur("one hair\nhairs 1\n1 0 0 0 1 0 0\n");
        block.root_radius = 0.1f;
        block.tip_radius = 0.05f;
        block.root_transparency = 0;
        block.tip_transparency = 1;
        block.unlit = 1;
        block.diffuse_color = {1, 0, 0, 1};
        block.coverage_threshold = 5;
        ASSERT_NE(make_instance(7), nullptr);
    }
    // furVol on a ray of the given type from (x, 0, 5) down to (x, 0, -5).
    Color render(int ray_type, float x) {
        Color result = behind;
        hit.state.ray_type = ray_type;
        hit.state.origin = {x, 0, 5};
        hit.state.point = {x, 0, -5};
        hit.state.direction = {0, 0, -1};
        EXPECT_EQ(furVol(&result, &hit.state, &block), 1);
        return result;
    }
};

TEST_F(FurRender, TransparentAndRefractionRaysCompositeTheHair) {
    const struct {
        int ray_type;
        bool composited;
    } cases[] = {{RAY_EYE, false}, {RAY_REFLECT, false}, {RAY_TRANSPARENT, true},
                 {RAY_REFRACT, true}};
    for (const auto& c : cases) {
        const Color result = render(c.ray_type, 0.7f);
        if (c.composited) {
            // Opacity 2 x 0.3 of red, 0.4 of the blue behind; alpha 0.5 + 0.5 x 0.6.
            EXPECT_NEAR(result.r, 0.6f, 1e-5f) << c.ray_type;
            EXPECT_NEAR(result.b, 0.4f, 1e-5f) << c.ray_type;
            EXPECT_NEAR(result.a, 0.8f, 1e-5f) << c.ray_type;
        } else {
            EXPECT_FLOAT_EQ(result.r, behind.r) << c.ray_type;
            EXPECT_FLOAT_EQ(result.b, behind.b) << c.ray_type;
        }
    }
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
