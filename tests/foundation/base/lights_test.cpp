// The base point, spot and directional lights.
#include <cmath>

#include "shading_fixtures.h"
#include "lights.h"

namespace {

// Calls the light shaders directly and compares the colour they store and whether they report that
// light arrives. The tests start from this zeroed white light, in which attenuation and shadows
// are off, and switch on just the step under test. Distance and cone scale the colour for light
// rays, while the shadow step may trace through the fake host. The alpha of 0.5 makes it visible
// that scaling leaves alpha alone.
LightParams white_light() {
    LightParams light{};
    light.color = {1, 1, 1, 0.5f};
    light.shadow_factor = 1;
    return light;
}

using Lights = MaterialTest;

// Between start and end the factor is (end - distance) / (end - start), so distance 6 in 2 to 10
// gives 4 / 8 = 0.5. At the end or beyond it no light arrives. Equal start and end make a hard
// edge at 5 and leave no span to divide by.
TEST_F(Lights, DistanceAttenuation) {
    struct Case {
        float start, end;
        double distance;
        int arrives;
        float factor;
    } cases[] = {
        {2, 10, 1, 1, 1},  {2, 10, 6, 1, 0.5f}, {2, 10, 10, 0, 0},
        {2, 10, 12, 0, 0}, {5, 5, 4.9, 1, 1},   {5, 5, 5, 0, 0},
    };
    for (const Case& c : cases) {
        Hit hit;
        hit.state.ray_type = RAY_LIGHT;
        hit.state.distance = c.distance;
        LightParams light = white_light();
        light.attenuation = 1;
        light.start = c.start;
        light.end = c.end;
        Color result{};
        EXPECT_EQ(soft_point(&result, &hit.state, &light), c.arrives) << c.distance;
        if (c.arrives) EXPECT_RGBA(result, c.factor, c.factor, c.factor, 0.5f);
        // Points the spot along the ray, inside the inner cone, so that the cone factor is 1 and
        // distance alone decides.
        light.spot_direction = {0, 0, -1};
        light.spot_outer_cos = 0.5f;
        light.spot_inner_cos = 0.75f;
        EXPECT_EQ(soft_spot(&result, &hit.state, &light), c.arrives) << c.distance;
        if (c.arrives) EXPECT_RGB(result, c.factor, c.factor, c.factor);
    }
}

TEST_F(Lights, SpotCone) {
    struct Case {
        float along; // direction . spot direction
        int arrives;
        float factor;
    } cases[] = {
        {0.625f, 1, 0.5f}, {0.5f, 1, 0}, {0.25f, 0, 0}, {0.75f, 1, 1}, {0.9f, 1, 1}, {-0.8f, 0, 0},
    };
    for (const Case& c : cases) {
        Hit hit;
        hit.state.ray_type = RAY_LIGHT;
        // A unit vector built so that its dot product with the spot direction (0, 0, 1) is the
        // wanted cosine.
        hit.state.direction = {std::sqrt(1 - c.along * c.along), 0, c.along};
        LightParams light = white_light();
        light.spot_direction = {0, 0, 1};
        light.spot_inner_cos = 0.75f;
        light.spot_outer_cos = 0.5f;
        Color result{};
        EXPECT_EQ(soft_spot(&result, &hit.state, &light), c.arrives) << c.along;
        if (c.arrives) EXPECT_RGBA(result, c.factor, c.factor, c.factor, 0.5f);
    }
}

TEST_F(Lights, OtherRaysGetTheColourUnchanged) {
    Hit hit;
    hit.state.ray_type = RAY_SHADOW;
    // Distance 100 is far past the end of 10, and the shadow settings would give black; point and
    // spot must ignore both for a shadow ray.
    hit.state.distance = 100;
    LightParams light = white_light();
    light.color = {0.3f, 0.4f, 0.5f, 1};
    light.attenuation = 1;
    light.end = 10;
    light.shadows = 1;
    light.shadow_factor = 0;
    fake_host.shadow_result = 0;
    Color result{};
    EXPECT_EQ(soft_point(&result, &hit.state, &light), 1);
    EXPECT_RGB(result, 0.3f, 0.4f, 0.5f);
    EXPECT_EQ(soft_spot(&result, &hit.state, &light), 1);
    // Point and spot must not have traced a shadow either.
    EXPECT_TRUE(fake_host.calls.empty());
    // The directional light shadows every ray kind.
    EXPECT_EQ(soft_infinite(&result, &hit.state, &light), 0);
    EXPECT_EQ(fake_host.count("trace_shadow"), 1);
    EXPECT_EQ(soft_point_version() + soft_spot_version() + soft_infinite_version(), 3);
}

// The colour is scaled by factor + (1 - factor) x filter. With factor 0.2 and a red filter of 0.5,
// red is 0.2 + 0.8 x 0.5 = 0.6 and the other channels stay at 0.2. A failed trace counts as fully
// blocked whatever the filter holds, and a black result is reported as no light.
TEST_F(Lights, ShadowStep) {
    struct Case {
        int shadows;
        float factor;
        int traced;
        Color filter;
        Color expected;
        int arrives;
        int traces;
    } cases[] = {
        {1, 1, 1, {0, 0, 0, 1}, {1, 1, 1, 1}, 1, 0},                 // factor 1: no trace
        {0, 0.2f, 1, {0, 0, 0, 1}, {1, 1, 1, 1}, 1, 0},              // shadows off: no trace
        {1, 0.25f, 1, {0, 0, 0, 1}, {0.25f, 0.25f, 0.25f, 1}, 1, 1}, // blocked
        {1, 0, 1, {0, 0, 0, 1}, {0, 0, 0, 1}, 0, 1},                 // blocked, factor 0
        {1, 0.2f, 1, {0.5f, 0, 0, 1}, {0.6f, 0.2f, 0.2f, 1}, 1, 1},
        {1, 0.5f, 0, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, 1, 1}, // the trace failed
    };
    for (const Case& c : cases) {
        reset_fake_host();
        fake_host.shadow_filter = c.filter;
        fake_host.shadow_result = c.traced;
        Hit hit;
        hit.state.ray_type = RAY_LIGHT;
        LightParams light = white_light();
        light.color = {1, 1, 1, 1};
        light.shadows = c.shadows;
        light.shadow_factor = c.factor;
        for (auto shader : {soft_point, soft_infinite}) {
            Color result{};
            EXPECT_EQ(shader(&result, &hit.state, &light), c.arrives) << c.factor;
            EXPECT_RGBA(result, c.expected.r, c.expected.g, c.expected.b, c.expected.a);
        }
        // Two shaders run per case, so the count is doubled.
        EXPECT_EQ(fake_host.count("trace_shadow"), 2 * c.traces);
        if (c.traces) {
            // The trace must be handed white, as the filter can be trusted to start from nothing
            // else.
            EXPECT_RGBA(fake_host.first("trace_shadow")->color, 1, 1, 1, 1);
        }
    }
}

} // namespace
