// The colour-space conversion, PsychoTxt's ramps and the falling smooth step, against values
// worked out by hand from their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "color_ramps.h"
#include "color_space.h"
#include "smooth_fall.h"

namespace {

TEST(RgbToHsv, GivesHueInTurnsSaturationAndValue) {
    struct Case {
        Color rgb;
        Hsv hsv;
    };
    const Case cases[] = {
        {{0.2f, 0.2f, 0.2f, 1}, {-1.0f / 360, 0, 0.2f}}, // grey
        {{0, 0, 0, 1}, {-1.0f / 360, 0, 0}},              // black: no division by max
        {{1, 0, 0, 1}, {0, 1, 1}},
        {{0, 1, 0, 1}, {1.0f / 3, 1, 1}},
        {{0, 0, 0.5f, 1}, {2.0f / 3, 1, 0.5f}},
        {{1, 0, 1, 1}, {5.0f / 6, 1, 1}}, // red and blue both at max: red's formula, -60 + 360
        {{1, 0.5f, 0, 1}, {1.0f / 12, 1, 1}},
        {{0.8f, 0.6f, 0.4f, 1}, {1.0f / 12, 0.5f, 0.8f}},
    };
    for (const Case& c : cases) {
        const Hsv hsv = rgb_to_hsv(c.rgb);
        EXPECT_NEAR(hsv.h, c.hsv.h, 1e-6) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;
        EXPECT_NEAR(hsv.s, c.hsv.s, 1e-6);
        EXPECT_NEAR(hsv.v, c.hsv.v, 1e-6);
    }
}

Color to_rgb(Hsv hsv) {
    Color rgb{9, 9, 9, 0.25f};
    hsv_to_rgb(hsv, rgb);
    return rgb;
}

void expect_rgb(Color rgb, float r, float g, float b, const char* what) {
    EXPECT_NEAR(rgb.r, r, 1e-6) << what;
    EXPECT_NEAR(rgb.g, g, 1e-6) << what;
    EXPECT_NEAR(rgb.b, b, 1e-6) << what;
    EXPECT_EQ(rgb.a, 0.25f) << what << ": alpha is left alone";
}

TEST(HsvToRgb, GivesEachSectorAndItsEdges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Hsv hsv;
        float r, g, b;
        const char* what;
    };
    const Case cases[] = {
        {{0, 1, 1}, 1, 0, 0, "hue 0"},
        {{1.0f / 12, 1, 1}, 1, 0.5f, 0, "sector 0, half way"},
        {{1.0f / 6, 1, 1}, 1, 1, 0, "edge of sectors 0 and 1"},
        {{0.25f, 1, 0.5f}, 0.25f, 0.5f, 0, "sector 1"},
        {{0.5f, 1, 1}, 0, 1, 1, "sector 3"},
        {{0.75f, 0.5f, 1}, 0.75f, 0.5f, 1, "sector 4"},
        {{5.0f / 6, 1, 1}, 1, 0, 1, "sector 5"},
        {{1, 1, 1}, 1, 0, 0, "hue 1 wraps to 0"},
        {{-0.25f, 0.5f, 1}, 0.75f, 0.5f, 1, "hue -0.25 is 0.75"},
        {{2.5f, 1, 1}, 0, 1, 1, "hue 2.5 is 0.5"},
        {{0.3f, 0, 0.7f}, 0.7f, 0.7f, 0.7f, "no saturation: the value whatever the hue"},
        // A hue a hair below 0 rounds up to sector 6: taken modulo 6, it is red, not magenta.
        {{-1e-9f, 1, 1}, 1, 0, 0, "sector 6 wraps to 0"},
        {{nan, 0.5f, 1}, 1, 0.5f, 0.5f, "hue not a number: sector 0"},
    };
    for (const Case& c : cases)
        expect_rgb(to_rgb(c.hsv), c.r, c.g, c.b, c.what);
}

TEST(HsvToRgb, UndoesRgbToHsv) {
    const Color colours[] = {{0.9f, 0.1f, 0.3f, 0}, {0.2f, 0.7f, 0.4f, 0}, {0.05f, 0.3f, 0.9f, 0},
                             {0.6f, 0.6f, 0.1f, 0}, {0.3f, 0.3f, 0.3f, 0}, {1, 0.999f, 0, 0}};
    for (const Color& c : colours)
        expect_rgb(to_rgb(rgb_to_hsv(c)), c.r, c.g, c.b, "round trip");
}

TEST(ColorRamps, RiseSmoothlyAcrossTheSoftZone) {
    struct Case {
        double width, x;
        float triangle, stair;
    };
    // [0, 1], c = 0; the triangle rises to d = 1 and back, the stair climbs by d = 0.5 twice.
    const Case cases[] = {
        {0.1, 0.05, 0, 0},     {0.1, 0.25, 0.5f, 0.25f}, {0.1, 0.45, 1, 0.5f},
        {0.1, 0.75, 0.5f, 0.75f}, {0.1, 0.95, 0, 1},     {0.1, 0.175, 0.15625f, 0.078125f},
        // Smoothness 0: width 0.25, the soft zone vanishes and the ramps become hard steps.
        {0.25, 0.2, 0, 0},     {0.25, 0.25, 0, 0},      {0.25, 0.3, 1, 0.5f},
        {0.25, 0.75, 0, 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(triangle_ramp(0, 1, 0, 1, c.width, c.x), c.triangle, 1e-6) << c.x;
        EXPECT_NEAR(stair_ramp(0, 1, 0, 0.5, c.width, c.x), c.stair, 1e-6) << c.x;
    }
}

TEST(SmoothFall, FallsFromOneToZeroAcrossTheCentre) {
    struct Case {
        double x, centre, half_width;
        float value;
    };
    const Case cases[] = {
        {0.2, 0.5, 0.25, 1},   {0.25, 0.5, 0.25, 1}, {0.375, 0.5, 0.25, 0.84375f},
        {0.5, 0.5, 0.25, 0.5f}, {0.625, 0.5, 0.25, 0.15625f}, {0.75, 0.5, 0.25, 0},
        {0.8, 0.5, 0.25, 0},
        // No width: a hard step, 0 from the centre on (no 0/0).
        {0.49, 0.5, 0, 1},     {0.5, 0.5, 0, 0},     {0.51, 0.5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(smooth_fall(c.x, c.centre, c.half_width), c.value, 1e-6)
            << c.x << " " << c.centre << " " << c.half_width;
}

} // namespace
