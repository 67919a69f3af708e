// inkTexture against the fake renderer: the cells of the hatch grid, the settings it hands the
// camera, the frame offset, the jitter and where it leaves the exchange alone; and the camera's
// test for a hatch line between two samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ink_scene.h"
#include "fractal_noise.h"
#include "placement.h"

namespace {

// The placement is the plain one, a single repeat over the whole 0 to 1 tile, so unless a test
// changes it or the camera shifts the grid, the texture coordinates handed in are the ones
// compared.
InkTextureParams probe_params(float hatch_count) {
    InkTextureParams p{};
    p.placement.u_repeat = p.placement.v_repeat = 1;
    p.placement.u_max = p.placement.v_max = 1;
    p.hatch_count = hatch_count;
    p.hatch_u = p.hatch_v = 1;
    return p;
}

TEST(HatchCell, NearestLineAndSide) {
    struct Case {
        float value, step;
        int cell, half;
    };
    const Case cases[] = {
        {0.1f, 0.25f, 0, 0},   {0.2f, 0.25f, 1, 1},  {0.125f, 0.25f, 0, 0},
        {0.02f, 0.1f, 0, 0},   {0.98f, 0.1f, 10, 1}, {0.08f, 0.1f, 1, 1},
        {0.6f, 1, 1, 1},       {0.4f, 1, 0, 0},      {1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        const HatchCell h = hatch_cell(c.value, c.step);
        EXPECT_EQ(h.cell, c.cell) << c.value << " step " << c.step;
        EXPECT_EQ(h.half, c.half) << c.value << " step " << c.step;
    }
}

// A line lies between two samples exactly when one of the count lines per unit (the one at
// 0 and 1 being the tile seam) lies between them the short way round. 1 is 0 round the wrap:
// with 4 lines it lies at the line of cell 4, in the gap after the line at 0, as 0.1 does.
TEST(HatchCrossing, ExactlyTheLinesBetweenTwoSamples) {
    struct Case {
        int count;
        float a, b;
        bool crossing;
    };
    const Case cases[] = {
        {1, 0.4f, 0.6f, false},  // no line at 0.5 with one line per unit
        {1, 0.45f, 0.55f, false}, {1, 0.02f, 0.98f, true}, {1, 0.98f, 0.02f, true},
        {1, 0.1f, 0.3f, false},   {1, 0.9f, 0.7f, false},
        {2, 0.45f, 0.55f, true},  {2, 0.2f, 0.3f, false},  {2, 0.02f, 0.98f, true},
        {2, 0.7f, 0.8f, false},   {2, 0.98f, 0.97f, false},
        {4, 0.2f, 0.3f, true},    {4, 0.1f, 0.2f, false},  {4, 0.02f, 0.98f, true},
        {4, 0.6f, 0.7f, false},   {4, 0.74f, 0.76f, true}, {4, 0.99f, 0.97f, false},
        {10, 0.02f, 0.98f, true}, {10, 0.02f, 0.08f, false},
        {4, 0.1f, 1, false},      {4, 1, 0.1f, false},     {3, 0.6f, 1, true},
    };
    for (const Case& c : cases) {
        const float step = 1.0f / c.count;
        const HatchCell a = hatch_cell(c.a, step), b = hatch_cell(c.b, step);
        EXPECT_EQ(hatch_line_between(a.cell, a.half, c.a, b.cell, b.half, c.b, c.count),
                  c.crossing)
            << c.count << " lines, " << c.a << " and " << c.b;
    }
}

// A test first adjusts the camera parameters, then calls init(), then probes. The exchange pointer
// stays null until init() has run.
class InkTextureTest : public ::testing::Test {
  protected:
    InkCameraParams camera{};
    InkExchangeEntry* exchange = nullptr;

    void SetUp() override {
        reset_ink_scene();
        camera.hatch_count = 4;
        camera.hatch_u = 1;
        camera.noise_octaves = 1;
        camera.fixed_paper = 1;
    }
    // The exits mirror init() in reverse: the instance with its parameters first, then the shader
    // as a whole with null, after which no block may be left. This also runs for the test that
    // never calls init(), so both exits must cope with that.
    void TearDown() override {
        inkCamera_exit(nullptr, &camera);
        inkCamera_exit(nullptr, nullptr);
        EXPECT_EQ(fake_host.live_blocks, 0);
    }
    void init() {
        RenderState state = eye_state(0, 0);
        int request = 0;
        // Null parameters mean the initialisation of the shader as a whole; the second call
        // initialises this one camera.
        inkCamera_init(&state, nullptr, &request);
        inkCamera_init(&state, &camera, &request);
        exchange = ink_exchange_entry();
        ASSERT_NE(exchange, nullptr);
        // Written straight into the entry, so the tests start from a known grid, step 0.25 with
        // both families on, although the camera parameters switch on only the u family.
        exchange->hatch_count = 4;
        exchange->hatch_u = exchange->hatch_v = 1;
    }
    // Each call shades a new state, so what carries over from one probe to the next is the
    // exchange and the parameters, not the state.
    int probe(InkTextureParams& params, float u, float v, int ray_type = RAY_EYE,
              Color* result = nullptr) {
        RenderState state = eye_state(0, 0);
        state.ray_type = ray_type;
        state.texture_coord = {u, v, 0};
        Color ignored{};
        return inkTexture(result ? result : &ignored, &state, &params);
    }
};

TEST_F(InkTextureTest, CellsOfBothFamilies) {
    init();
    InkTextureParams p = probe_params(4);
    exchange->code = INK_NO_CELLS;
    EXPECT_EQ(probe(p, 0.2f, 0.1f), 0);
    EXPECT_EQ(exchange->code, INK_CELLS_VALID);
    EXPECT_FLOAT_EQ(exchange->u, 0.2f);
    EXPECT_FLOAT_EQ(exchange->v, 0.1f);
    EXPECT_EQ(exchange->cell_u, 1);
    EXPECT_EQ(exchange->half_u, 1);
    EXPECT_EQ(exchange->cell_v, 0);
    EXPECT_EQ(exchange->half_v, 0);
}

TEST_F(InkTextureTest, SettingsAreLoadedOnlyOnTheCentreRay) {
    init();
    struct Case {
        float hatch_count;
        int keep, code;
        int expected_count;
    };
    // The count is cut to a whole number and raised to at least 1: 1.9 gives 1, 2.5 gives 2, 0 and
    // -3 give 1. The last two rows keep the old 4, one through its keep flag, the other because
    // the code does not ask for settings.
    const Case cases[] = {
        {1.9f, 0, INK_LOAD_SETTINGS, 1}, {2.5f, 0, INK_LOAD_SETTINGS, 2},
        {0, 0, INK_LOAD_SETTINGS, 1},    {-3, 0, INK_LOAD_SETTINGS, 1},
        {7, 1, INK_LOAD_SETTINGS, 4},    {7, 0, INK_NO_CELLS, 4},
    };
    for (const Case& c : cases) {
        exchange->hatch_count = 4;
        exchange->hatch_u = exchange->hatch_v = 1;
        exchange->code = c.code;
        InkTextureParams p = probe_params(c.hatch_count);
        p.hatch_v = 0;
        p.keep_lens_settings = c.keep;
        probe(p, 0.3f, 0.3f);
        EXPECT_EQ(exchange->hatch_count, c.expected_count) << c.hatch_count;
        // An expected count of 4 doubles as the sign that nothing was loaded, so a row that does
        // load must expect another count.
        EXPECT_EQ(exchange->hatch_v, c.expected_count == 4 ? 1 : 0) << c.hatch_count;
    }
}

TEST_F(InkTextureTest, OtherRaysAndRejectedPointsLeaveTheExchange) {
    init();
    InkTextureParams p = probe_params(4);
    for (int ray_type : {RAY_REFLECT, RAY_REFRACT, RAY_LIGHT, RAY_SHADOW}) {
        exchange->code = INK_LOAD_SETTINGS;
        Color result{0.5f, 0.5f, 0.5f, 0.5f};
        EXPECT_EQ(probe(p, 0.2f, 0.2f, ray_type, &result), 1);
        EXPECT_EQ(exchange->code, INK_LOAD_SETTINGS);
        EXPECT_FLOAT_EQ(result.r, 0.5f);
        EXPECT_FLOAT_EQ(result.a, 0.5f);
    }
    // A transparent ray counts like an eye ray. The loop left the code asking for settings, and
    // this probe turns it into valid cells.
    EXPECT_EQ(probe(p, 0.2f, 0.2f, RAY_TRANSPARENT), 0);
    EXPECT_EQ(exchange->code, INK_CELLS_VALID);

    // Clamped placement rejects u = 1.5, beyond the tile. The shader still returns 0, but writes
    // neither the code nor the cell; -7 is a marker no coordinate on the tile could produce.
    p.placement.mode = PLACEMENT_CLAMP;
    exchange->code = INK_NO_CELLS;
    exchange->cell_u = -7;
    EXPECT_EQ(probe(p, 1.5f, 0.2f), 0);
    EXPECT_EQ(exchange->code, INK_NO_CELLS);
    EXPECT_EQ(exchange->cell_u, -7);
}

// init() is left out on purpose: without an exchange entry the return values stay the same as with
// one, 0 for an eye ray and 1 for a reflection.
TEST_F(InkTextureTest, WithoutTheCameraNothingIsWritten) {
    InkTextureParams p = probe_params(4);
    EXPECT_EQ(ink_exchange_entry(), nullptr);
    EXPECT_EQ(probe(p, 0.2f, 0.2f), 0);
    EXPECT_EQ(probe(p, 0.2f, 0.2f, RAY_REFLECT), 1);
}

TEST_F(InkTextureTest, TheFrameOffsetMovesTheGrid) {
    fake_host.random_values = {0.6f};
    ink_scene.camera.frame_number = 1;
    camera.fixed_paper = 0;
    init();
    InkTextureParams p = probe_params(4);
    probe(p, 0.5f, 0.9f);
    // u becomes 0.5 + 0.6 = 1.1 and wraps to 0.1. v ends 0.198 further on, 1.098 wrapped, so the
    // two axes do not share one offset.
    EXPECT_FLOAT_EQ(exchange->u, 0.1f);
    EXPECT_NEAR(exchange->v, 0.098f, 1e-6);

    camera.fixed_paper = 1; // a fixed paper keeps the grid where the placement puts it
    RenderState state = eye_state(0, 0);
    int request = 0;
    // The exchange pointer is not fetched again, so the entry must stay where it is when the
    // camera is initialised a second time.
    inkCamera_init(&state, &camera, &request);
    probe(p, 0.5f, 0.9f);
    EXPECT_FLOAT_EQ(exchange->u, 0.5f);
    EXPECT_FLOAT_EQ(exchange->v, 0.9f);
}

// Jitter: the nearest line of each value moves it by whole eighths of a step; a line breaks where
// two noise values along it quantise differently. Expected values from the noise at the line.
struct Jitter {
    float value;
    bool broken;
};
// Start is the value to move and along the position on its line. The octave count of 1 and the
// persistence of 0.5 used here must match the camera settings of the tests that call this.
Jitter expected_jitter(float start, float along, bool line_first, float break_scale) {
    const float step = 0.25f, half = step / 2;
    const float line = std::trunc(start / step) + (std::fmod(start, step) > half ? 1 : 0);
    auto level = [&](float at) {
        const float n = line_first ? fractal_noise_2d_normalized(line, at, 1, 0.5f)
                                   : fractal_noise_2d_normalized(at, line, 1, 0.5f);
        // The cast cuts towards zero, leaving whole levels from -2 to 2. With a break scale of 3,
        // noise 0.4 gives 0.6 / 0.5 = 1.2, so level 1 and a move of 0.25 / 8 = 0.03125; noise 0.3
        // is clamped to 1 and gives level 2.
        return static_cast<int>(std::clamp((0.5f - n) * 2 * break_scale, -1.0f, 1.0f) / 0.5f);
    };
    // The second sample lies 0.3 of half a step, 0.0375, further along the same line.
    const int ia = level(along), ib = level(along + 0.3f * half);
    // The per-line shift: the 1D noise of a whole line index is 0.5, so it is 0.
    const float shift = step * (0.5f - fractal_noise_1d_normalized(line, 1, 0.5f)) * 2;
    return {std::clamp(start + shift + ia * step / 8, 0.0f, 1.0f), ia != ib};
}

TEST_F(InkTextureTest, JitterFollowsEachFamilysOwnFlag) {
    camera.wobble = camera.hatch_jitter = 1;
    camera.noise_persistence = 0.5f;
    camera.break_scale = 3;
    init();
    InkTextureParams p = probe_params(4);
    int moved_u = 0, moved_v = 0;
    for (int k = 0; k < 40; ++k) {
        const float u = 0.013f + k * 0.0241f, v = 0.97f - k * 0.0233f;
        // Each family's jitter is worked out from the unmoved u and v, even when both are on;
        // feeding the moved u into v's noise would give other values.
        const Jitter ju = expected_jitter(u, v, true, 3), jv = expected_jitter(v, u, false, 3);
        struct Flags {
            int u, v;
        };
        for (Flags f : {Flags{1, 0}, Flags{0, 1}, Flags{1, 1}}) {
            exchange->hatch_u = f.u;
            exchange->hatch_v = f.v;
            // Reset before each probe, because a broken line leaves the code as it was and an
            // earlier valid one would hide the break. This code also keeps the probe from loading
            // its own settings over the flags just set.
            exchange->code = INK_NO_CELLS;
            probe(p, u, v);
            EXPECT_FLOAT_EQ(exchange->u, f.u ? ju.value : u) << k;
            EXPECT_FLOAT_EQ(exchange->v, f.v ? jv.value : v) << k;
            // Only a family that is switched on can break. The moved values are written even then;
            // just the code is held back.
            const bool broken = (f.u && ju.broken) || (f.v && jv.broken);
            EXPECT_EQ(exchange->code, broken ? INK_NO_CELLS : INK_CELLS_VALID) << k;
        }
        // Counted so that the test cannot pass with every level at 0, where jittered and plain
        // values would agree.
        moved_u += ju.value != u;
        moved_v += jv.value != v;
    }
    EXPECT_GT(moved_u, 0);
    EXPECT_GT(moved_v, 0); // v-only hatching jitters too
}

// A scale of 0 multiplies each noise value to 0, so both samples along a line get level 0: no
// break, and no move of u either.
TEST_F(InkTextureTest, WithoutABreakScaleNoLineBreaks) {
    camera.wobble = camera.hatch_jitter = 1;
    camera.break_scale = 0;
    init();
    InkTextureParams p = probe_params(4);
    for (int k = 0; k < 40; ++k) {
        const float u = 0.011f + k * 0.0247f, v = 0.5f + 0.01f * k;
        probe(p, u, v);
        EXPECT_EQ(exchange->code, INK_CELLS_VALID) << k;
        EXPECT_FLOAT_EQ(exchange->u, u) << k;
    }
}

} // namespace
