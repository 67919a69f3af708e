// KX_Wire: the profile values its instance init prepares, the line profile across a cell (by hand
// at the edges, continuous and in [0, 1] throughout), axis and latitude-longitude lines at their
// cell edges, and the wire blended into the material.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KX_Wire.h"
#include "shading_fixtures.h"

extern "C" {
int KX_Wire(Color* result, RenderState* state, WireParams* params);
void KX_Wire_init(RenderState* state, WireParams* params, int* request);
}

namespace {

WireParams prepared(float line_width, float line_spacing = 1, int latitudes = 0,
                    int longitudes = 0) {
    WireParams params{};
    params.line_width = line_width;
    params.line_spacing = line_spacing;
    params.latitude_count = latitudes;
    params.longitude_count = longitudes;
    KX_Wire_init(nullptr, &params, nullptr);
    return params;
}

TEST(WireProfile, PreparedValues) {
    const struct {
        float width, fall_start, fall_end, rise_start, fall_width;
    } cases[] = {
        {0.5f, 0.45f, 0.55f, 0.95f, 0.1f},
        {0.95f, 0.925f, 0.975f, 0.975f, 0.05f}, // the fall ends where the rise starts
        {0.9f, 0.85f, 0.95f, 0.95f, 0.1f},
        {0.02f, -0.03f, 0.07f, 0.95f, 0.1f},
        {-1, -0.05f, 0.05f, 0.95f, 0.1f},       // a width below 0 is 0
        {1.2f, 1.3f, 1.1f, 1.1f, -0.2f},
    };
    for (const auto& c : cases) {
        const WireParams p = prepared(c.width, -5);
        EXPECT_NEAR(p.fall_start, c.fall_start, 1e-6) << c.width;
        EXPECT_NEAR(p.fall_end, c.fall_end, 1e-6) << c.width;
        EXPECT_NEAR(p.rise_start, c.rise_start, 1e-6) << c.width;
        EXPECT_NEAR(p.fall_width, c.fall_width, 1e-6) << c.width;
        EXPECT_EQ(p.line_width, std::max(c.width, 0.0f));
        EXPECT_EQ(p.line_spacing, 0.0001f);
    }
}

TEST(WireProfile, ValuesAcrossACell) {
    const struct {
        float width;
        double u, value;
    } cases[] = {
        {0.5f, 0, 1},        {0.5f, 0.45, 1},   {0.5f, 0.5, 0.5},     {0.5f, 0.525, 0.15625},
        {0.5f, 0.55, 0},     {0.5f, 0.7, 0},    {0.5f, 0.95, 0},      {0.5f, 0.975, 0.5},
        {0.5f, 0.9875, 0.84375},
        {0.95f, 0.95, 0.5},  {0.95f, 0.975, 0}, {0.95f, 0.9875, 0.5}, // fall and rise meet at 0
        {1.2f, 0, 1},        {1.2f, 0.999, 1},                        // all line
        // Narrower than 0.05: no full line value; at u = 0 the smooth step of 0.7.
        {0.02f, 0, 0.784},
    };
    for (const auto& c : cases) {
        const WireParams p = prepared(c.width);
        EXPECT_NEAR(line_profile(c.u, &p), c.value, 1e-5) << c.width << " at " << c.u;
    }
}

TEST(WireProfile, ContinuousAndWithinZeroAndOne) {
    for (const float width : {0.1f, 0.5f, 0.85f, 0.9f, 0.95f, 0.99f}) {
        const WireParams p = prepared(width);
        const int steps = 100000;
        float previous = line_profile(0, &p);
        float largest_jump = 0;
        for (int k = 1; k < steps; ++k) {
            const float value = line_profile(double(k) / steps, &p);
            ASSERT_GE(value, 0) << width;
            ASSERT_LE(value, 1) << width;
            largest_jump = std::max(largest_jump, std::fabs(value - previous));
            previous = value;
        }
        // Into the next cell: the end of the rise meets the line's value at u = 0.
        largest_jump = std::max(largest_jump, std::fabs(line_profile(0, &p) - previous));
        EXPECT_LT(largest_jump, 0.01f) << width;
        EXPECT_EQ(line_profile(0, &p), 1) << width;
    }
}

TEST(WireLines, AxisLinesAtTheCellEdges) {
    const WireParams p = prepared(0.5f, 0.5f);
    const struct {
        float c, m, value;
    } cases[] = {
        {1.0f, 0, 1},          // a cell edge
        {0.99999f, 0, 1},      // just before it
        {-0.25f, 0, 0.5f},     // u = 0.5 also for negative coordinates
        {-0.5f, 0, 1},
        {0.3f, 0, 0},          // between lines
        {0, 0.94f, 1},         // the fade along the normal
        {0, -0.96f, 0.5f},
        {0, 0.98f, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(axis_line_value(c.c, c.m, &p), c.value, 1e-4) << c.c << " " << c.m;
    }
}

TEST(WireLines, LatitudeAndLongitudeAtTheCellEdges) {
    using std::numbers::pi;
    const WireParams p = prepared(0.5f, 1, 4, 8);
    const auto at = [](double elevation, double around) {
        return Vector3{static_cast<float>(std::cos(elevation) * std::cos(around)),
                       static_cast<float>(std::sin(elevation)),
                       static_cast<float>(std::cos(elevation) * std::sin(around))};
    };
    // Latitude cells a quarter turn high: lines at the equator and 45 degrees; 22.5 degrees is
    // the middle of a cell, where u = 0.5.
    EXPECT_NEAR(latitude_line_value(at(0, 1), &p), 1, 1e-5);
    EXPECT_NEAR(latitude_line_value(at(pi / 8, 1), &p), 0.5, 1e-4);
    EXPECT_NEAR(latitude_line_value(at(pi / 4 - 1e-6, 1), &p), 1, 1e-3);
    EXPECT_NEAR(latitude_line_value(at(pi / 4 + 1e-6, 1), &p), 1, 1e-5);
    // Longitude cells an eighth of a turn wide, continuous across the seam at -x.
    EXPECT_NEAR(longitude_line_value(at(0.3, 0), &p), 1, 1e-5);
    EXPECT_NEAR(longitude_line_value(at(0.3, pi / 8), &p), 0.5, 1e-4);
    EXPECT_NEAR(longitude_line_value(at(0.3, pi - 1e-5), &p), 1, 1e-3);
    EXPECT_NEAR(longitude_line_value(at(0.3, -pi + 1e-5), &p), 1, 1e-5);
    // Odd counts put a cell's middle where even counts put a line: 5 latitude cells from the south
    // pole, so the equator lies at u = 5 * 0.5 - 2 = 0.5, elevation 0.205 pi at 5 * 0.705 - 3 =
    // 0.525 (on the fall: 0.15625) and -0.205 pi at 5 * 0.295 - 1 = 0.475 (0.84375); 7 longitude
    // cells from -x, so +x lies at u = 7 * 0.5 - 3 = 0.5.
    const WireParams odd = prepared(0.5f, 1, 5, 7);
    EXPECT_NEAR(latitude_line_value(at(0, 1), &odd), 0.5, 1e-4);
    EXPECT_NEAR(latitude_line_value(at(0.205 * pi, 1), &odd), 0.15625, 1e-4);
    EXPECT_NEAR(latitude_line_value(at(-0.205 * pi, 1), &odd), 0.84375, 1e-4);
    EXPECT_NEAR(longitude_line_value(at(0.3, 0), &odd), 0.5, 1e-4);
    for (double around = -pi; around < pi; around += 0.001) {
        const float value = longitude_line_value(at(0.2, around), &p);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 1);
    }
}

TEST(WireLines, ModesAndFlags) {
    WireParams p = prepared(0.5f, 1, 4, 8);
    const Vector3 point = {0.6f, 0, 0.2f}, normal = {0, 0, 1};
    // Sphere mode: the equator is a latitude line; flags off draw nothing.
    p.latitude_lines = 1;
    EXPECT_EQ(wire_line_value(point, normal, &p), 1);
    p.latitude_lines = 0;
    EXPECT_EQ(wire_line_value(point, normal, &p), 0);
    // Axis mode: x = 0.6 lies between lines, z lines fade out on a face along z, y = 0 is a line.
    p.axis_lines = 1;
    p.x_lines = p.z_lines = 1;
    EXPECT_EQ(wire_line_value(point, normal, &p), 0);
    p.y_lines = 1;
    EXPECT_EQ(wire_line_value(point, normal, &p), 1);
}

class WireShaderTest : public MaterialTest {
  protected:
    void SetUp() override {
        MaterialTest::SetUp();
        material.fixed.mode = 0;
        material.fixed.diffuse = {0.2f, 0.4f, 0.6f, 1};
        material.lights = {7};
        params.material = *material.build();
        params.axis_lines = 1;
        params.x_lines = 1;
        params.line_width = 0.5f;
        params.line_spacing = 1;
        params.wire_color = {1, 1, 0, 1};
        params.wire_amount = 1;
        KX_Wire_init(&hit.state, &params, nullptr);
    }
    Color shade(float x) {
        hit.state.point = {x, 0, 1};
        Color result = {1, 1, 1, 1};
        last_answer = KX_Wire(&result, &hit.state, &params);
        return result;
    }
    Hit hit;
    MaterialBlock material;
    WireParams params{};
    int last_answer = -1;
};

TEST_F(WireShaderTest, WireBlendedIntoTheMaterial) {
    // Both amounts 1: an even mix on a line, the material between lines.
    params.surface_amount = 1;
    EXPECT_RGBA(shade(2), 0.6f, 0.7f, 0.3f, 1);
    EXPECT_RGBA(shade(2.7f), 0.2f, 0.4f, 0.6f, 1);
    // The wire colour from the textured diffuse colour: the material's own colour.
    params.wire_from_diffuse = 1;
    EXPECT_RGBA(shade(2), 0.2f, 0.4f, 0.6f, 1);
    EXPECT_EQ(params.material.diffuse.r, 0.2f); // the block keeps its colours
}

TEST_F(WireShaderTest, WiresAloneCastTheShadows) {
    params.surface_amount = 0;
    // Between lines: no colour and fully transparent, so only what lies behind.
    fake_host.traced = {0.3f, 0.3f, 0.3f, 1};
    EXPECT_RGBA(shade(0.7f), 0.3f, 0.3f, 0.3f, 1);
    hit.state.ray_type = RAY_SHADOW;
    hit.aim_at_light(7);
    EXPECT_RGB(shade(0.7f), 1, 1, 1);
    EXPECT_EQ(last_answer, 1);
    // On a line: the material's opacity blocks the light.
    EXPECT_RGB(shade(0), 0, 0, 0);
    EXPECT_EQ(last_answer, 0);
}

} // namespace
