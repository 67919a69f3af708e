// inkCamera against the fake renderer: the parameter clamps, the frame offset, the edge tests on
// two quads, the paper step, the line width, the hatch test and the exchange codes of each trace.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "ink_scene.h"

namespace {

// These tests drive inkCamera's init, shade and exit entry points against a fake renderer whose
// state sits in the globals ink_scene and fake_host. A test says through ink_scene.sees what a ray
// at a raster position hits, sets the parameters and initialises the shader. It then shades single
// samples and judges them by the returned colour, the answer or the recorded traces. The fixture
// resets both fakes before each test and afterwards checks that no block is left allocated.
// Parameters are handed over again at each shade, so many tests change them after init.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
const Color ink_colour{0.1f, 0.2f, 0.3f, 1}, paper_colour{0.9f, 0.8f, 0.7f, 1};

// Ink parameters that draw nothing until a test switches a part on.
InkCameraParams plain_params() {
    // Value-initialisation clears every switch and threshold not set below. That includes
    // use_paper_color, so a test must set it before a sample without ink comes back as
    // paper_colour.
    InkCameraParams p{};
    p.samples = 8;
    p.line_width = 2;
    p.ink_color = ink_colour;
    p.paper_color = paper_colour;
    p.hatch_count = 4;
    p.noise_octaves = 1;
    p.bright_low = 0;
    p.bright_high = 1;
    return p;
}

class InkCameraTest : public ::testing::Test {
  protected:
    InkCameraParams params = plain_params();
    // A second instance, pass-through (no edges, no hatching, no paper), further down the lens
    // chain once chain_pass_through ran.
    InkCameraParams pass_through = plain_params();

    void SetUp() override { reset_ink_scene(); }
    void TearDown() override {
        if (initialised_) {
            if (ink_scene.inner_lens) inkCamera_exit(nullptr, &pass_through);
            inkCamera_exit(nullptr, &params);
            inkCamera_exit(nullptr, nullptr);
        }
        EXPECT_EQ(fake_host.live_blocks, 0);
    }

    // Runs both stages: the call without parameters is the shader's own init and must set request
    // to 1 to ask for the instance init that follows. The samples count has to be set before this,
    // because the ring store is sized here.
    void init() {
        RenderState state = eye_state(0, 0);
        int request = 0;
        inkCamera_init(&state, nullptr, &request);
        EXPECT_EQ(request, 1);
        inkCamera_init(&state, &params, &request);
        initialised_ = true;
    }

    void chain_pass_through(int samples, float line_width) {
        pass_through.samples = samples;
        pass_through.line_width = line_width;
        RenderState state = eye_state(0, 0);
        int request = 0;
        inkCamera_init(&state, &pass_through, &request);
        ink_scene.inner_lens = &pass_through;
    }

    Color shade(float x, float y, int* answer = nullptr) {
        RenderState state = eye_state(x, y);
        // No expected colour is negative, so a result the shader left unwritten cannot pass for a
        // match.
        Color result{-1, -1, -1, -1};
        const int a = inkCamera(&result, &state, &params);
        if (answer) *answer = a;
        return result;
    }

    // The ring radius of the main ring: the distance of its first ray from the centre.
    float main_ring_radius(float x, float y) const {
        // The main ring is traced last, so its first ray lies params.samples from the end,
        // whatever other rays came before. With a centre ray and 8 ring rays that is index 1 of 9.
        // It holds only if the whole ring was traced.
        const RecordedTrace& first_ring_ray = ink_scene.traces[ink_scene.traces.size() - params.samples];
        return std::hypot(first_ring_ray.raster_x - x, first_ring_ray.raster_y - y);
    }

  private:
    bool initialised_ = false;
};

// Alpha is not compared.
void expect_colour(const Color& actual, const Color& expected) {
    EXPECT_FLOAT_EQ(actual.r, expected.r);
    EXPECT_FLOAT_EQ(actual.g, expected.g);
    EXPECT_FLOAT_EQ(actual.b, expected.b);
}

// Two quads meeting at raster x = 32: each given by what a ray sees on it.
std::function<FakeHit(float, float)> two_quads(FakeHit left, FakeHit right) {
    // The quads are captured by value because the function outlives this call. A ray at exactly x
    // = 32 sees the right quad.
    return [=](float x, float) { return x < 32 ? left : right; };
}

FakeHit quad(Tag instance, double distance, Vector3 normal, Color colour) {
    FakeHit h;
    h.instance = instance;
    h.distance = distance;
    h.normal = normal;
    h.colour = colour;
    return h;
}

TEST(InkCameraParams, TheCopyIsClamped) {
    struct Case {
        const char* what;
        std::function<void(InkCameraParams&)> set;
        // Returning float lets the integer settings share one table with the float ones.
        std::function<float(const InkCameraSettings&)> get;
        float expected;
    };
    // A NaN compares false with everything, so the clamp has to turn it into the lower limit: 0
    // for a threshold, 0.01 for a radius.
    const Case cases[] = {
        {"negative threshold", [](auto& p) { p.depth_threshold = -1; },
         [](auto& c) { return c.depth_threshold; }, 0},
        {"NaN threshold", [](auto& p) { p.normal_threshold = nan; },
         [](auto& c) { return c.normal_threshold; }, 0},
        {"threshold kept", [](auto& p) { p.color_threshold = 0.3f; },
         [](auto& c) { return c.color_threshold; }, 0.3f},
        {"samples 0", [](auto& p) { p.samples = 0; }, [](auto& c) { return c.samples; }, 1},
        {"samples -5", [](auto& p) { p.samples = -5; }, [](auto& c) { return c.samples; }, 1},
        {"samples 2", [](auto& p) { p.samples = 2; }, [](auto& c) { return c.samples; }, 2},
        {"octaves 0", [](auto& p) { p.noise_octaves = 0; },
         [](auto& c) { return c.noise_octaves; }, 1},
        {"line width 0", [](auto& p) { p.line_width = 0; },
         [](auto& c) { return c.line_width; }, 0.01f},
        {"line width 0.01", [](auto& p) { p.line_width = 0.01f; },
         [](auto& c) { return c.line_width; }, 0.01f},
        {"quick radius NaN", [](auto& p) { p.quick_radius = nan; },
         [](auto& c) { return c.quick_radius; }, 0.01f},
        {"hatch count 0", [](auto& p) { p.hatch_count = 0; },
         [](auto& c) { return c.hatch_count; }, 1},
        {"hatch count 3", [](auto& p) { p.hatch_count = 3; },
         [](auto& c) { return c.hatch_count; }, 3},
        {"bright low below 0", [](auto& p) { p.bright_low = -0.5f; },
         [](auto& c) { return c.bright_low; }, 0},
        {"bright high above 1", [](auto& p) { p.bright_high = 1.5f; },
         [](auto& c) { return c.bright_high; }, 1},
        {"bright high below bright low",
         [](auto& p) {
             // The upper bound is raised to the lower one, not the other way round: 0.6 and 0.2
             // become 0.6 and 0.6.
             p.bright_low = 0.6f;
             p.bright_high = 0.2f;
         },
         [](auto& c) { return c.bright_high; }, 0.6f},
    };
    for (const Case& c : cases) {
        InkCameraParams p = plain_params();
        c.set(p);
        RenderState state = eye_state(0, 0);
        EXPECT_FLOAT_EQ(c.get(copy_ink_camera_params(&state, &p)), c.expected) << c.what;
    }
}

TEST_F(InkCameraTest, FrameOffsetIsTheLastOfFrameNumberDraws) {
    // Frame 3 takes three draws, 0.25, 0.5 and 0.6, and keeps the last. The fourth value is there
    // to show up one draw too many.
    fake_host.random_values = {0.25f, 0.5f, 0.6f, 0.7f};
    ink_scene.camera.frame_number = 3;
    init();
    EXPECT_FLOAT_EQ(ink_frame_offset, 0.6f);
    EXPECT_EQ(fake_host.random_drawn, 3);

    // The first init is undone in full before the second, so that the single pair of exits in
    // TearDown still balances.
    inkCamera_exit(nullptr, &params);
    inkCamera_exit(nullptr, nullptr);
    fake_host.random_drawn = 0;
    ink_scene.camera.frame_number = 0;
    init();
    // The offset must be set to 0 for frame 0, not left at the 0.6 of the previous init.
    EXPECT_FLOAT_EQ(ink_frame_offset, 0);
    EXPECT_EQ(fake_host.random_drawn, 0);
}

// Each edge kind on two quads that differ in that one property; the sample sits on the left quad
// with its ring reaching over the seam.
TEST_F(InkCameraTest, EachEdgeTestOnTwoQuads) {
    const Color grey{0.5f, 0.5f, 0.5f, 1}, white{1, 1, 1, 1};
    const FakeHit base = quad(1, 5, {0, 0, 1}, grey);
    struct Case {
        const char* what;
        FakeHit right;
        // A pointer to the switch lets the loop turn on one test at a time by its table entry.
        int InkCameraParams::*test;
    };
    const Case cases[] = {
        {"depth", quad(1, 6, {0, 0, 1}, grey), &InkCameraParams::depth_test},
        {"object", quad(2, 5, {0, 0, 1}, grey), &InkCameraParams::object_test},
        {"normal", quad(1, 5, {0, 1, 0}, grey), &InkCameraParams::normal_test},
        {"intensity", quad(1, 5, {0, 0, 1}, white), &InkCameraParams::color_test},
    };
    params.edges = 1;
    params.use_paper_color = 1;
    // Each right-hand quad differs by more than 0.4: depth by 1, intensity by 0.5, and the normals
    // are perpendicular. Mid grey gives a ring radius of 1, so a sample at 31.5 reaches 32.5 and
    // crosses the seam, while one at 20 stays on the left quad.
    params.depth_threshold = params.normal_threshold = params.color_threshold = 0.4f;
    init();
    for (const Case& c : cases) {
        ink_scene.sees = two_quads(base, c.right);
        for (const Case& other : cases)
            params.*other.test = 0;
        // With all four tests off the same sample must be paper, so the ink below can come only
        // from the test under trial.
        expect_colour(shade(31.5f, 32), paper_colour);
        params.*c.test = 1;
        SCOPED_TRACE(c.what);
        expect_colour(shade(31.5f, 32), ink_colour);
        expect_colour(shade(20, 32), paper_colour); // the whole ring on one quad
    }
}

TEST_F(InkCameraTest, TheNormalTestNeverFiresWhenARayMissed) {
    FakeHit nothing;
    ink_scene.sees = two_quads(quad(1, 5, {0, 0, 1}, {0, 0, 0, 1}), nothing);
    params.edges = 1;
    params.normal_test = 1;
    params.normal_threshold = 0.5f;
    params.use_paper_color = 1;
    init();
    expect_colour(shade(31.5f, 32), paper_colour);
    // The same sample with the depth test: the missed rays lie 100000 away.
    params.depth_test = 1;
    // The depths differ by 100000 - 5 = 99995. The ink proves that the ring did reach the miss, so
    // the paper result above was not for want of a missed ray.
    params.depth_threshold = 1000;
    expect_colour(shade(31.5f, 32), ink_colour);
}

TEST_F(InkCameraTest, ObjectsSmallerThanTheRingGetNoOutline) {
    // Only the centre ray hits.
    ink_scene.sees = [](float x, float y) {
        // The surface is black, so the main ring has radius 2 and lies wholly outside this
        // half-pixel disc.
        return std::hypot(x - 32, y - 32) < 0.5f ? quad(1, 5, {0, 0, 1}, {0, 0, 0, 1}) : FakeHit{};
    };
    params.edges = params.depth_test = 1;
    params.depth_threshold = 1;
    params.use_paper_color = 1;
    params.quick_samples = 4;
    params.quick_radius = 1;
    init();
    // All ring rays miss at the same depth. The main ring compares its rays with one another and
    // not with the centre, or the hit at depth 5 would draw ink here.
    expect_colour(shade(32, 32), paper_colour);
    params.quick_edges = 1; // the quick ring tests ray by ray and sees the silhouette
    expect_colour(shade(32, 32), ink_colour);
}

TEST_F(InkCameraTest, PaperColourPaperTextureOrTheRenderedColour) {
    const Color rendered{0.3f, 0.6f, 0.9f, 1}, texel{0.2f, 0.4f, 0.1f, 1};
    ink_scene.sees = [&](float, float) { return quad(1, 5, {0, 0, 1}, rendered); };
    fake_host.texture = [&](Tag, Vector3, Color* c) {
        *c = texel;
        return 1;
    };
    params.edges = params.depth_test = 1;
    params.depth_threshold = 1;
    params.paper_texture = 7;
    init();
    int answer = 0;
    expect_colour(shade(16, 48, &answer), rendered);
    EXPECT_EQ(answer, 1);
    // A texture tag alone does nothing; the lookup waits for use_paper_texture.
    EXPECT_EQ(fake_host.count("lookup"), 0);

    params.use_paper_texture = 1;
    expect_colour(shade(16, 48), texel);
    ASSERT_EQ(fake_host.count("lookup"), 1);
    // The fake records the lookup point in direction. Raster (16, 48) on a 64-pixel frame gives
    // (0.25, 0.75).
    EXPECT_FLOAT_EQ(fake_host.first("lookup")->direction.x, 0.25f); // the paper coordinate
    EXPECT_FLOAT_EQ(fake_host.first("lookup")->direction.y, 0.75f);

    params.use_paper_color = 1; // wins over the texture
    expect_colour(shade(16, 48), paper_colour);
    // The count has not moved, so the paper colour skips the lookup rather than overwriting its
    // result.
    EXPECT_EQ(fake_host.count("lookup"), 1);
}

TEST_F(InkCameraTest, WithEdgesAndHatchingOffEverySampleIsPaper) {
    // The seam between a hit and a miss would give ink with edges on; the four test switches have
    // no effect without it.
    ink_scene.sees = two_quads(quad(1, 5, {0, 0, 1}, {0, 0, 0, 1}), FakeHit{});
    params.depth_test = params.object_test = params.normal_test = params.color_test = 1;
    params.use_paper_color = 1;
    init();
    expect_colour(shade(31.5f, 32), paper_colour);
}

// Ring radius = line width times darkness, the darkness from the mapped brightness.
TEST_F(InkCameraTest, LinesWidenWhereTheImageIsDark) {
    struct Case {
        const char* what;
        float intensity, bright_low, bright_high;
        float radius;
        float quick_radius = 0; // non-zero: the quick ring, of this radius, runs first
    };
    const Case cases[] = {
        {"black", 0, 0, 1, 2},
        {"mid grey", 0.5f, 0, 1, 1},
        {"white gives darkness 0.01", 1, 0, 1, 0.02f},
        {"bright high below bright low: constant", 0.9f, 0.6f, 0.2f, 0.8f},
        {"bright high below bright low, black", 0, 0.6f, 0.2f, 0.8f},
        // Brightness 0.3 0.8 + 0.1 = 0.34: width 2 0.66, whatever the quick ring's radius.
        {"after a quick ring", 0.3f, 0.1f, 0.9f, 1.32f, 0.7f},
    };
    params.quick_samples = 3;
    init();
    for (const Case& c : cases) {
        const float i = c.intensity;
        ink_scene.sees = [=](float, float) { return quad(1, 5, {0, 0, 1}, {i, i, i, 1}); };
        params.bright_low = c.bright_low;
        params.bright_high = c.bright_high;
        params.edges = params.quick_edges = c.quick_radius > 0;
        params.quick_radius = c.quick_radius;
        ink_scene.traces.clear();
        shade(32, 32);
        EXPECT_NEAR(main_ring_radius(32, 32), c.radius, 1e-4) << c.what;
        if (c.quick_radius > 0) { // the quick ring's first ray follows the centre
            const RecordedTrace& quick = ink_scene.traces[1];
            EXPECT_NEAR(std::hypot(quick.raster_x - 32, quick.raster_y - 32), c.quick_radius, 1e-4);
        }
    }
}

// A surface whose hatch-grid u changes by 0.1 per pixel, with 4 lines: at full darkness the
// width limit is step / (2 line_width) = 0.0625, so a 2-pixel line thins to 2 / (0.1 / 0.0625).
TEST_F(InkCameraTest, HatchAdaptThinsLinesWhereTheyCrowd) {
    InkTextureParams probe{};
    probe.placement.u_repeat = probe.placement.v_repeat = 1;
    probe.placement.u_max = probe.placement.v_max = 1;
    probe.hatch_count = 4;
    probe.hatch_u = 1;
    // Lens and probe both have 4 lines here. InkHatchTest leaves this flag at 0, and there the
    // probe's count replaces the lens's.
    probe.keep_lens_settings = 1;
    ink_scene.probe = &probe;
    ink_scene.sees = [](float x, float y) {
        FakeHit h = quad(1, 5, {0, 0, 1}, {0, 0, 0, 1});
        h.textured = true;
        // Only u lines are drawn, so the much slower change in v must not affect the width.
        h.texture_coord = {0.5f + 0.1f * (x - 32), 0.5f + 0.001f * (y - 32), 0};
        return h;
    };
    params.hatching = params.hatch_u = params.hatch_adapt = 1;
    params.fixed_paper = 1;
    init();
    shade(32, 32);
    // Four lines lie 0.25 apart, and 0.25 / (2 * 2) = 0.0625. The measured 0.1 is 1.6 times that,
    // and 2 / 1.6 = 1.25.
    EXPECT_NEAR(main_ring_radius(32, 32), 1.25f, 1e-3);
    params.hatch_adapt = 0;
    ink_scene.traces.clear();
    shade(32, 32);
    EXPECT_NEAR(main_ring_radius(32, 32), 2, 1e-4);
}

// 4 lines over u = raster x / 64: lines at raster x 0, 16, 32, 48.
class InkHatchTest : public InkCameraTest {
  protected:
    InkTextureParams probe{};
    void SetUp() override {
        // The base must run first: its reset of the scene would otherwise undo the probe and the
        // surface set below.
        InkCameraTest::SetUp();
        probe.placement.u_repeat = probe.placement.v_repeat = 1;
        probe.placement.u_max = probe.placement.v_max = 1;
        probe.hatch_count = 4;
        probe.hatch_u = 1;
        ink_scene.probe = &probe;
        ink_scene.sees = [](float x, float y) {
            FakeHit h = quad(1, 5, {0, 0, 1}, {0, 0, 0, 1});
            h.textured = true;
            h.texture_coord = {x / 64, y / 64, 0};
            return h;
        };
        params.hatching = 1;
        params.fixed_paper = 1;
        params.use_paper_color = 1;
        params.hatch_count = 9; // replaced by the probe's settings on the centre ray
    }
};

TEST_F(InkHatchTest, InkWhereTheRingCrossesALine) {
    init();
    // The surface is black, so the ring has radius 2: from 15.5 it spans 13.5 to 17.5 and crosses
    // the line at 16, while from 8 it spans 6 to 10 and meets none.
    expect_colour(shade(15.5f, 40), ink_colour);
    expect_colour(shade(8, 40), paper_colour);
    expect_colour(shade(0.5f, 40), ink_colour); // the line at u = 0, through the wrap
    // v lines only on the probe: the u line at x 16 is no longer drawn, the v line at y 48 is.
    probe.hatch_u = 0;
    // The scene holds a pointer to the probe, so this change reaches the next shade without
    // another init.
    probe.hatch_v = 1;
    expect_colour(shade(15.5f, 40), paper_colour);
    expect_colour(shade(8, 47.5f), ink_colour);
}

TEST_F(InkHatchTest, ExchangeCodesBeforeAndAfterEachTrace) {
    // These switches bring in the extra groups of rays, so that one sample goes through every kind
    // of trace counted below.
    params.hatch_adapt = 1;
    params.wobble = 1;
    params.edges = params.quick_edges = 1;
    params.quick_samples = 2;
    params.samples = 3;
    init();
    // The capture copies the fixture's surface before the assignment replaces it; a reference
    // would make the function call itself without end.
    ink_scene.sees = [base = ink_scene.sees](float x, float y) {
        FakeHit h = base(x, y);
        h.textured = x > 16.2f; // the left side carries no probe
        return h;
    };
    shade(16.4f, 40);
    // Centre, 4 density rays, 8 direction rays, 2 quick rays, 3 main rays.
    ASSERT_EQ(ink_scene.traces.size(), 18u);
    // Only the centre ray asks the surface for its hatch settings.
    EXPECT_EQ(ink_scene.traces[0].code_before, INK_LOAD_SETTINGS);
    EXPECT_EQ(ink_scene.traces[0].code_after, INK_CELLS_VALID);
    for (size_t k = 1; k < ink_scene.traces.size(); ++k) {
        const RecordedTrace& t = ink_scene.traces[k];
        // The code is set back before each later ray. Otherwise a ray landing left of 16.2, where
        // no probe answers, would keep the valid mark of the ray before it.
        EXPECT_EQ(t.code_before, INK_NO_CELLS) << k;
        EXPECT_EQ(t.code_after, t.raster_x > 16.2f ? INK_CELLS_VALID : INK_NO_CELLS) << k;
    }
    const InkExchangeEntry* exchange = ink_exchange_entry();
    ASSERT_NE(exchange, nullptr);
    // The lens started with 9, and the count taken on the centre ray must survive the 17 traces
    // after it.
    EXPECT_EQ(exchange->hatch_count, 4); // the probe's
}

// Through a pass-through inkCamera further down the chain, the centre and the ring keep the
// cells of their own rays. The ring of radius 1 around (17.2, 40) lies at x 16.7 to 18.2, all
// right of the line at x 16: paper. The inner ring of radius 3 around each ray ends 1.5 left of
// it (ray 2 of 3), at x 15.7 for the centre: taken for the centre's, its cells would cross.
TEST_F(InkHatchTest, ALensFurtherDownTheChainLeavesThisOnesCells) {
    params.samples = 3;
    params.line_width = 1;
    init();
    chain_pass_through(3, 3);
    expect_colour(shade(17.2f, 40), paper_colour);
    expect_colour(shade(16.4f, 40), ink_colour); // ray 2 at x 15.9 crosses
}

// Two surfaces with probes of their own meet at x 28.5: u lines on the right, v lines on the left.
// The centre (29, 47.5) and ring ray 0 (31, 47.5) lie on the right, rays 1 and 2 (x 28, y 49.23
// and 45.77) on the left. No u line lies between x 28 and 31: paper. The inner lens's centre ray
// for ray 2 loads the left probe's settings; with v lines, ray 1 (v 0.769) lies across the line
// at y 48 (v 0.75) from the centre (v 0.742).
TEST_F(InkHatchTest, TheHatchSettingsAreThoseOfTheCentresSurface) {
    InkTextureParams v_lines = probe;
    v_lines.hatch_u = 0;
    v_lines.hatch_v = 1;
    ink_scene.sees = [base = ink_scene.sees, &v_lines](float x, float y) {
        FakeHit h = base(x, y);
        if (x < 28.5f) h.probe = &v_lines;
        return h;
    };
    params.samples = 3;
    init();
    chain_pass_through(3, 2);
    expect_colour(shade(29, 47.5f), paper_colour);
    expect_colour(shade(31.5f, 47.5f), ink_colour); // ray 0 at x 33.5 crosses the line at x 32
}

// The hatch wobble at (32, 32), the centre point put where the noise (one octave) is n =
// 0.667342, or n = 0.070536 where it breaks the line. Shift = (n - 0.5) 1.5 3: 0.753040, or
// -1.932586. Across the lines: u = x / 64 changes most along x, v = y / 64 along y, and with both
// the sum (1, 1) is divided by its squared length: (0.5, 0.5). Width 2 (black), times n 1.3 =
// 1.735090 with the width noise, 0.01 where n < 0.1.
TEST_F(InkHatchTest, TheHatchWobbleShiftsTheRingAcrossTheLines) {
    struct Case {
        const char* what;
        int hatch_u, hatch_v, width_noise;
        Vector3 point;
        float cx, cy, radius;
    };
    const Vector3 moderate{2.25f, 1.75f, -6.625f}, breaking{1584.5f, 2881, 3311.5f};
    const Case cases[] = {
        {"u lines", 1, 0, 0, moderate, 32.753040f, 32, 2},
        {"v lines", 0, 1, 0, moderate, 32, 32.753040f, 2},
        {"both", 1, 1, 0, moderate, 32.376520f, 32.376520f, 2},
        {"width noise", 1, 0, 1, moderate, 32.753040f, 32, 1.735090f},
        {"broken line", 1, 0, 0, breaking, 30.067414f, 32, 0.01f},
    };
    params.samples = 5;
    params.wobble = params.hatch_wobble = 1;
    params.wobble_amount = 3;
    params.hatch_wobble_scale = 1.5f;
    params.width_noise_scale = 1.3f;
    init();
    for (const Case& c : cases) {
        probe.hatch_u = c.hatch_u;
        probe.hatch_v = c.hatch_v;
        params.width_noise = c.width_noise;
        ink_scene.traces.clear();
        RenderState state = eye_state(32, 32);
        state.origin = {c.point.x, c.point.y, c.point.z + 5}; // the quad lies 5 away, along -z
        Color result;
        inkCamera(&result, &state, &params);
        ASSERT_EQ(ink_scene.traces.size(), 14u) << c.what; // centre, 8 direction rays, ring
        float x = 0, y = 0;
        for (size_t k = 9; k < 14; ++k) {
            x += ink_scene.traces[k].raster_x / 5;
            y += ink_scene.traces[k].raster_y / 5;
        }
        EXPECT_NEAR(x, c.cx, 1e-4) << c.what;
        EXPECT_NEAR(y, c.cy, 1e-4) << c.what;
        EXPECT_NEAR(main_ring_radius(c.cx, c.cy), c.radius, 1e-4) << c.what;
    }
}

TEST_F(InkHatchTest, NoHatchWhereTheCentreMissed) {
    ink_scene.sees = [base = ink_scene.sees](float x, float y) {
        return x < 16 ? base(x, y) : FakeHit{};
    };
    init();
    // The line at x = 16 is half a pixel away and the surface beside it is still there, but the
    // centre ray at 16.5 hits nothing, and that decides.
    expect_colour(shade(16.5f, 40), paper_colour);
}

TEST_F(InkCameraTest, RaysStartWhereTheLensWasEntered) {
    ink_scene.sees = [](float, float) { return quad(1, 5, {0, 0, 1}, {0, 0, 0, 1}); };
    params.hatching = params.hatch_adapt = params.wobble = 1;
    init();
    // The state is built by hand because shade() gives no way to move the origin.
    RenderState state = eye_state(20, 20);
    state.origin = {0.5f, -1, 2};
    Color result;
    inkCamera(&result, &state, &params);
    // Centre, density and direction rays make 13, so more than that means the main ring is checked
    // too, and the loop cannot pass on an empty list.
    ASSERT_GT(ink_scene.traces.size(), 13u);
    for (const RecordedTrace& t : ink_scene.traces) {
        EXPECT_FLOAT_EQ(t.origin.x, 0.5f);
        EXPECT_FLOAT_EQ(t.origin.y, -1);
        EXPECT_FLOAT_EQ(t.origin.z, 2);
    }
}

// Each instance's ring gets a store large enough, whichever instance was initialised last.
TEST_F(InkCameraTest, TwoInstancesEachGetTheirWholeRing) {
    ink_scene.sees = [](float, float) { return quad(1, 5, {0, 0, 1}, {0, 0, 0, 1}); };
    params.samples = 16;
    init();
    InkCameraParams small = plain_params();
    small.samples = 4;
    RenderState state = eye_state(0, 0);
    int request = 0;
    inkCamera_init(&state, &small, &request);
    shade(32, 32);
    EXPECT_EQ(ink_scene.traces.size(), 17u);
    ink_scene.traces.clear();
    Color result;
    RenderState at_centre = eye_state(32, 32);
    inkCamera(&result, &at_centre, &small);
    EXPECT_EQ(ink_scene.traces.size(), 5u);
    inkCamera_exit(nullptr, &small);
}

// A pass-through inkCamera behind this one in the lens chain shades every ray of this one's ring
// with a ring of its own. A 3-ray ring of radius 2 around (31.5, 32) has one ray on the far quad
// (x 33.5) and two on the near one (x 30.5), the last at y 30.27; the inner 3-ray ring of radius
// 1 around that point stays on the near quad (x at most 31.5), so only this one's own ring sees
// the depth edge.
TEST_F(InkCameraTest, ALensFurtherDownTheChainLeavesThisOnesRing) {
    ink_scene.sees =
        two_quads(quad(1, 5, {0, 0, 1}, {0, 0, 0, 1}), quad(1, 6.5, {0, 0, 1}, {0, 0, 0, 1}));
    params.samples = 3;
    params.edges = params.depth_test = 1;
    params.depth_threshold = 1;
    params.use_paper_color = 1;
    init();
    chain_pass_through(3, 1);
    expect_colour(shade(31.5f, 32), ink_colour);
    expect_colour(shade(20, 32), paper_colour);
}

TEST_F(InkCameraTest, ARingNeverOutgrowsItsStore) {
    ink_scene.sees = [](float, float) { return quad(1, 5, {0, 0, 1}, {0, 0, 0, 1}); };
    params.samples = 4;
    init();
    params.samples = 12; // as an attached parameter may evaluate during rendering
    shade(32, 32);
    // The ring is cut to the 4 rays the store was sized for at init, plus the centre ray, instead
    // of writing 12.
    EXPECT_EQ(ink_scene.traces.size(), 5u);
}

TEST_F(InkCameraTest, FailedAllocationsLeaveTheShaderReturningZero) {
    ink_scene.sees = [](float, float) { return quad(1, 5, {0, 0, 1}, {0, 0, 0, 1}); };
    for (int failing = 0; failing < 3; ++failing) { // exchange, store table, a thread's store
        reset_ink_scene();
        // Thread count and failing allocation must be set before init, which does the allocating.
        fake_host.threads = 2;
        fake_host.allocation_to_fail = failing;
        init();
        EXPECT_EQ(error_count(), 1u) << failing;
        int answer = -1;
        shade(32, 32, &answer);
        EXPECT_EQ(answer, 0) << failing;
        EXPECT_TRUE(ink_scene.traces.empty()) << failing;
        inkCamera_exit(nullptr, &params);
        inkCamera_exit(nullptr, nullptr);
        // Blocks obtained before the failure must be freed as well: when the third allocation
        // fails, the first two have succeeded.
        EXPECT_EQ(fake_host.live_blocks, 0) << failing;
    }
}

TEST_F(InkCameraTest, AThreadOutsideTheTablesIsRefused) {
    fake_host.threads = 2;
    init();
    // The high bits are not part of the index. Taken whole, the number would be 65537 and be
    // refused with 2 threads.
    fake_host.thread_number = 0x10001; // index 1
    EXPECT_NE(ink_exchange_entry(), nullptr);
    // Two threads have indexes 0 and 1, so 2 is the first one outside. It stays set through
    // TearDown, so the exits must free every thread's store whichever thread calls them.
    fake_host.thread_number = 2;
    EXPECT_EQ(ink_exchange_entry(), nullptr);
    int answer = -1;
    shade(32, 32, &answer);
    EXPECT_EQ(answer, 0);
}

} // namespace
