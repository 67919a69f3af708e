// The base fogs, with values worked by hand from the profile table's entries.
#include <cmath>
#include <limits>

#include "shading_fixtures.h"
#include "fog.h"

namespace {

using Fog = MaterialTest;

// Covers the profile table first, then the spherical fog and the layered fog that draws on it.
// Entry k is the normal distribution at k / 10 rounded to four decimals, so entry 10 is 0.8413,
// the value at one standard deviation. The spherical tests place a ray against two radii; the
// layered tests place it against bins of height and average table entries. Both shaders blend the
// arriving colour towards the fog colour, and the tests therefore set the colour before the call
// and read it back afterwards.
TEST_F(Fog, ProfileTableIsTheRoundedNormalDistribution) {
    const struct {
        int k;
        double value;
    } listed[] = {{0, 0.5},     {1, 0.5398},  {5, 0.6915}, {10, 0.8413},
                  {20, 0.9772}, {30, 0.9987}, {39, 1.0}};
    for (const auto& entry : listed)
        EXPECT_DOUBLE_EQ(fog_profile_table[entry.k], entry.value) << entry.k;
    // Starts at 1 because each entry is compared with the one before it; a fall in the table would
    // make the fog uneven with height.
    for (int k = 1; k < fog_profile_size; ++k) {
        EXPECT_GE(fog_profile_table[k], fog_profile_table[k - 1]) << k;
        // An entry of four decimals becomes a whole number here, for example 0.5398 becomes 5398,
        // up to the rounding of doubles.
        const double tenths_of_thousandths = fog_profile_table[k] * 10000;
        EXPECT_NEAR(tenths_of_thousandths, std::round(tenths_of_thousandths), 1e-9) << k;
    }
}

// The camera at the centre of the two spheres, looking down -z.
struct FogCase {
    const char* what;
    // A distance of 0 stands for a ray that hit nothing.
    double distance;
    float start, end, transparency;
    Color expected;
};

FogParams fog_params(float start, float end, float transparency) {
    // Zeroes the remaining fields, so fog_lights is off unless a test sets it.
    FogParams p{};
    p.start_radius = start;
    p.end_radius = end;
    p.transparency = transparency;
    // The channels differ so that a mix-up shows. The alpha of 0.125 must not turn up in a result:
    // a miss takes 1 - transparency and a hit keeps the arriving alpha.
    p.color = {1, 0.5f, 0.25f, 0.125f};
    return p;
}

// The fraction rises from 0 at the start radius to 1 at the end radius and is scaled by 1 -
// transparency. At distance 4 between 2 and 6 it is 0.5, so red is 0.5 x 0.2 + 0.5 x 1 = 0.6. When
// the end radius is not above the start there is no ramp to divide by: transparency 0.5 then gives
// the full fog colour and transparency 1 leaves the arriving one.
TEST_F(Fog, SphericalShell) {
    const Color arriving = {0.2f, 0.2f, 0.2f, 1};
    const FogCase cases[] = {
        // A miss gives the pure fog colour, alpha 1 - transparency.
        {"miss", 0, 2, 6, 0.25f, {0.75f, 0.375f, 0.1875f, 0.75f}},
        {"miss, transparency below 0", 0, 2, 6, -1, {1, 0.5f, 0.25f, 1}},
        {"inside the start sphere", 1, 2, 6, 0, arriving},
        {"half the shell", 4, 2, 6, 0, {0.6f, 0.35f, 0.225f, 1}},
        {"beyond the end sphere", 10, 2, 6, 0.5f, {0.6f, 0.35f, 0.225f, 1}},
        {"end at the start radius", 10, 5, 5, 0.5f, {1, 0.5f, 0.25f, 1}},
        {"end below start, transparency 1", 10, 5, 2, 1, arriving},
    };
    for (const FogCase& c : cases) {
        reset_fake_host();
        Hit hit;
        // From the common centre, the distance travelled equals the radius reached.
        hit.state.origin = {0, 0, 0};
        hit.state.distance = c.distance;
        FogParams params = fog_params(c.start, c.end, c.transparency);
        Color result = arriving;
        EXPECT_EQ(soft_fog(&result, &hit.state, &params), 1) << c.what;
        EXPECT_NEAR(result.r, c.expected.r, 1e-6) << c.what;
        EXPECT_NEAR(result.g, c.expected.g, 1e-6) << c.what;
        EXPECT_NEAR(result.b, c.expected.b, 1e-6) << c.what;
        EXPECT_NEAR(result.a, c.expected.a, 1e-6) << c.what;
    }
}

// The outer radius is 6. The first ray passes 10 above the centre, and the second stops at z = 15,
// well before the sphere. Neither may change the colour, alpha included, and the answer is still
// 1.
TEST_F(Fog, RaysThatNeverReachTheFogAreUntouched) {
    struct Case {
        const char* what;
        Vector3 origin;
    } cases[] = {
        {"passes beside both spheres", {0, 10, 0}},
        {"ends before the spheres", {0, 0, 20}},
    };
    for (const auto& c : cases) {
        Hit hit;
        hit.state.origin = c.origin;
        hit.state.distance = 5;
        FogParams params = fog_params(2, 6, 0);
        Color result = {0.2f, 0.3f, 0.4f, 0.5f};
        EXPECT_EQ(soft_fog(&result, &hit.state, &params), 1) << c.what;
        EXPECT_RGBA(result, 0.2f, 0.3f, 0.4f, 0.5f);
    }
}

// fog_lights 0 leaves light rays alone; 1 fogs them like any ray.
TEST_F(Fog, LightRaysOnlyWithFogLights) {
    for (int fog_lights : {0, 1}) {
        Hit hit;
        hit.state.ray_type = RAY_LIGHT;
        hit.state.origin = {0, 0, 0};
        // Halfway through the shell from 2 to 6, so fogging moves 0.2 to 0.6.
        hit.state.distance = 4;
        FogParams spherical = fog_params(2, 6, 0);
        spherical.fog_lights = fog_lights;
        Color result = {0.2f, 0.2f, 0.2f, 1};
        EXPECT_EQ(soft_fog(&result, &hit.state, &spherical), 1);
        EXPECT_NEAR(result.r, fog_lights ? 0.6f : 0.2f, 1e-6) << fog_lights;

        LayeredFogParams layered{};
        layered.far_limit = 10;
        layered.thickness = 600;
        // Dense enough for the fraction to reach its cap of 1, so a fogged result is the white fog
        // colour itself.
        layered.density = 1000;
        layered.color = {1, 1, 1, 1};
        layered.fog_lights = fog_lights;
        hit.state.origin = {0, 320, 0};
        hit.state.point = {0, 320, -4};
        // The spherical fog has already changed the colour, so it is set back before the second
        // shader.
        result = {0.2f, 0.2f, 0.2f, 1};
        EXPECT_EQ(soft_layered_fog(&result, &hit.state, &layered), 1);
        EXPECT_NEAR(result.r, fog_lights ? 1 : 0.2f, 1e-6) << fog_lights;
    }
}

// A layer from height 0 to 600: its middle at 300, one bin 10 high. Bin k of the table lies k
// bins from the middle; T[0..3] = 0.5, 0.5398, 0.5793, 0.6179.
struct LayeredCase {
    const char* what;
    // Start height of the ray; the bins depend on height alone.
    float origin_y;
    Vector3 direction;
    float far_limit, density, thickness;
    float f; // the expected fog fraction
};

// At density 0.1 the expected fraction is 0.02 times the fogged length times the mean of the
// listed entries. From 280 to 315 the sum is 0.5 + 0.4602 + 0.4207 + 0.5 + 0.5398 = 2.4207, so the
// fraction is 0.02 x 35 x 2.4207 / 5, about 0.339. Travelling the same heights downwards has to
// give the same value.
TEST_F(Fog, LayeredFraction) {
    const double T0 = 0.5, T1 = 0.5398, T2 = 0.5793, T3 = 0.6179;
    const LayeredCase cases[] = {
        // 280 to 315: bins 2 below and 1 above the middle, the mixed sum over 2 + 1 + 2 entries.
        {"through the middle", 280, {0, 1, 0}, 35, 0.1f, 600,
         float(0.02 * 35 * ((1 - T0) + (1 - T1) + (1 - T2) + T0 + T1) / 5)},
        {"down through the middle", 320, {0, -1, 0}, 35, 0.1f, 600,
         float(0.02 * 35 * ((1 - T0) + (1 - T1) + (1 - T2) + T0 + T1) / 5)},
        // 320 to 335: bins 2 and 3 above, the complements alone.
        {"within one half", 320, {0, 1, 0}, 15, 0.1f, 600,
         float(0.02 * 15 * ((1 - T2) + (1 - T3)) / 2)},
        // Starting in the middle bin counts as crossing it.
        {"from the middle bin", 305, {0, 1, 0}, 10, 0.1f, 600,
         float(0.02 * 10 * ((1 - T0) + T0 + T1) / 3)},
        {"horizontal", 320, {1, 0, 0}, 10, 0.1f, 600, float(0.02 * 10 * (1 - T2))},
        {"density 0", 280, {0, 1, 0}, 35, 0, 600, 0},
        {"capped at 1", 280, {0, 1, 0}, 35, 1000, 600, 1},
        {"thickness 0", 0, {0, 1, 0}, 35, 1000, 0, 0},
        {"negative thickness", 0, {0, 1, 0}, 35, 1000, -10, 0},
        {"above the layer", 700, {1, 0, 0}, 35, 1000, 600, 0},
        {"ends before the layer", -300, {0, 1, 0}, 100, 1000, 600, 0},
        // Far ends: the bin index is clamped before it becomes an integer.
        {"infinite far limit", 320, {1, 0, 0}, std::numeric_limits<float>::infinity(), 0.1f, 600,
         1},
        {"far end height", 320, {1, 1e-6f, 0}, 1e30f, 0.1f, 600, 1},
    };
    const Color arriving = {0.2f, 0.4f, 0.6f, 0.3f};
    const Color fog = {1, 0.5f, 0.25f, 0.9f};
    for (const LayeredCase& c : cases) {
        reset_fake_host();
        Hit hit;
        hit.state.origin = {0, c.origin_y, 0};
        hit.state.direction = c.direction;
        hit.state.distance = 10; // the hit does not limit the fogged part
        // Keeps the hit point in step with the distance of 10 along the ray.
        hit.state.point = {0, c.origin_y + 10 * c.direction.y, 0};
        LayeredFogParams params{};
        params.near_limit = 0;
        params.far_limit = c.far_limit;
        params.base = 0;
        params.thickness = c.thickness;
        params.density = c.density;
        params.color = fog;
        Color result = arriving;
        EXPECT_EQ(soft_layered_fog(&result, &hit.state, &params), 1) << c.what;
        EXPECT_NEAR(result.r, (1 - c.f) * arriving.r + c.f * fog.r, 1e-5) << c.what;
        EXPECT_NEAR(result.g, (1 - c.f) * arriving.g + c.f * fog.g, 1e-5) << c.what;
        EXPECT_NEAR(result.b, (1 - c.f) * arriving.b + c.f * fog.b, 1e-5) << c.what;
        // Compared exactly: the fog's own alpha of 0.9 must not be blended in.
        EXPECT_EQ(result.a, arriving.a) << c.what;
    }
}

// A ray that hit nothing ends at half the largest float along its direction.
TEST_F(Fog, LayeredMissEndsFarAway) {
    Hit hit;
    hit.state.origin = {0, 320, 0};
    hit.state.direction = {0, 1, 0};
    // Marks the miss. The far limit of 15 then bounds the fogged part, giving the same heights,
    // 320 to 335, as the case "within one half".
    hit.state.distance = 0;
    LayeredFogParams params{};
    params.far_limit = 15;
    params.thickness = 600;
    params.density = 0.1f;
    params.color = {1, 1, 1, 1};
    Color result = {0, 0, 0, 0};
    EXPECT_EQ(soft_layered_fog(&result, &hit.state, &params), 1);
    // White fog over black makes red equal to the fraction itself, about 0.12.
    EXPECT_NEAR(result.r, 0.02 * 15 * ((1 - 0.5793) + (1 - 0.6179)) / 2, 1e-6);
    EXPECT_EQ(fake_host.count("point_to_world"), 1); // the origin only
}

} // namespace
