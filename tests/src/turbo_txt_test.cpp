// TurboTxt at frequency 0, where every (u, v) lands on the noise lattice and the noise is 0.5, and
// at one of the rare points where the noise falls below 0.08.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KX_TurboTxt.h"
#include "placement.h"
#include "shading_fixtures.h"

extern "C" int TurboTxt(Color* result, RenderState* state, TurboTxtParams* params);
extern "C" void TurboTxt_init(RenderState* state, TurboTxtParams* params, int* init_request);

namespace {

// GoogleTest builds a new fixture for each test, so a test changes only the fields it is about;
// threshold and softness stay 0 from the braces unless set.
class TurboTxtTest : public MaterialTest {
  protected:
    Hit hit;
    TurboTxtParams params{};
    // Starts at 9 so that a channel the shader leaves unwritten fails the comparison.
    Color result{9, 9, 9, 9};

    void SetUp() override {
        MaterialTest::SetUp();
        params.placement.u_repeat = params.placement.v_repeat = 1;
        params.placement.u_max = params.placement.v_max = 1;
        // Black to white, so each rgb channel of the result reads as the mix weight t itself.
        params.color_a = {0, 0, 0, 1};
        params.color_b = {1, 1, 1, 1};
        params.octaves = 1;
        params.gain = 0.5f;
        params.frequency = 0;
    }
};

struct MixCase {
    float threshold, softness;
    float rgb, alpha;
    float frequency = 0;
    Vector3 at{0, 0, 0};
};

TEST_F(TurboTxtTest, MixesByTheRiseOfTheNoise) {
    // On the lattice n = 0.5; t = rise(edge 1 - threshold, softness)^2; alpha = t 0.035 0.5.
    const MixCase cases[] = {
        {0.3f, 0.4f, 0.25f, 0.004375f}, // halfway up the rise: 0.5^2
        {1, 0, 1, 0.0175f},             // the rise at 0: colour b everywhere
        {0, 0, 0, 0},                   // the rise at 1: colour a below it
        // (u', v') = 2048 (3333/4096, 16329/32768) = (1666.5, 1020.5625): n = e = 0.0660667, the
        // fine noise at (16665, 10205.625) 0.386086. The rise from 0 to 0.1: x = 0.660667,
        // 3x^2 - 2x^3 = 0.732705; faded by e / 0.08 = 0.825833: t = 0.605092, t^2 = 0.366136;
        // alpha = 0.366136 0.035 0.386086 = 0.0049476.
        {0.9f, 0.1f, 0.366136f, 0.0049476f, 2048, {3333.0f / 4096, 16329.0f / 32768, 0}},
    };
    for (const MixCase& c : cases) {
        params.threshold = c.threshold;
        params.softness = c.softness;
        params.frequency = c.frequency;
        hit.state.texture_coord = c.at;
        SCOPED_TRACE(c.threshold);
        ASSERT_EQ(TurboTxt(&result, &hit.state, &params), 1);
        EXPECT_RGBA(result, c.rgb, c.rgb, c.rgb, c.alpha);
    }
}

TEST_F(TurboTxtTest, SeveralOctavesAreSummedPlain) {
    // Three octaves at the lattice sum to 0.5 (1 + 0.5 + 0.25) = 0.875, on a rise from 0.5 to 1.
    params.octaves = 3;
    params.threshold = 0;
    params.softness = 0.5f;
    ASSERT_EQ(TurboTxt(&result, &hit.state, &params), 1);
    // x = 0.75 gives a rise of 0.84375 and red 0.7119. A sum divided by its weights, 1.75, would
    // fall back to 0.5, the foot of the rise, and give 0.
    const double x = (0.875 - 0.5) / 0.5, rise = x * x * (3 - 2 * x);
    EXPECT_NEAR(result.r, rise * rise, 1e-5);
}

TEST_F(TurboTxtTest, ColoursOutsideTheUnitRangeAreMixedThenClamped) {
    params.color_a = {-1, 2, 0.5f, 1};
    // With softness 0 as well, 0.5 lies below the edge at 1, so t = 0 and colour a alone reaches
    // the clamp.
    params.threshold = 0;
    ASSERT_EQ(TurboTxt(&result, &hit.state, &params), 1);
    EXPECT_RGB(result, 0, 1, 0.5f);
}

TEST_F(TurboTxtTest, RejectedPointAndMissingBlockGiveTheFailedColour) {
    params.placement.mode = PLACEMENT_CLAMP;
    // v = 1.5 lies beyond v_max = 1.
    hit.state.texture_coord = {0.5f, 1.5f, 0};
    EXPECT_EQ(TurboTxt(&result, &hit.state, &params), 0);
    EXPECT_RGBA(result, 0, 0, 0, -1);
    // Refilled so that the second check cannot pass on the colour the first call left.
    result = {9, 9, 9, 9};
    EXPECT_EQ(TurboTxt(&result, &hit.state, nullptr), 0);
    EXPECT_RGBA(result, 0, 0, 0, -1);
}

TEST_F(TurboTxtTest, ShaderInitPrintsTheStartUpLineAndAsksForNoInstanceInit) {
    int request = 0;
    // A null block selects the shader's own init; the call with a block below is an instance init,
    // which prints nothing.
    TurboTxt_init(&hit.state, nullptr, &request);
    EXPECT_EQ(request, 0);
    EXPECT_EQ(fake_host_messages(),
              std::vector<std::string>{
                  "mi_info: Name: KX_TurboTxt, Module: TEXTURE2D_SHADERS, Version: 1.00\n"});
    // Emptied so that the last check sees only messages from the second call.
    forget_fake_host_messages();
    TurboTxt_init(&hit.state, &params, &request);
    EXPECT_TRUE(fake_host_messages().empty());
}

} // namespace
