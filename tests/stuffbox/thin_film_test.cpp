// ThinFilm's film colour worked out by hand from the wavelength table, its noise switch and octave
// sum, and the shader's frame: film-coloured Phong highlights and reflections, then the clamp.
#include <gtest/gtest.h>

#include <cmath>

#include "KX_ThinFilm.h"
#include "shading_fixtures.h"
#include "shaded_colour.h"
#include "vector_arithmetic.h"

extern "C" int ThinFilm(Color* result, RenderState* state, ThinFilmParams* params);

namespace {

class ThinFilmTest : public MaterialTest {
  protected:
    void SetUp() override {
        MaterialTest::SetUp();
        params.film_strength = 1;
    }
    Hit hit;
    ThinFilmParams params{};
};

TEST_F(ThinFilmTest, HandWorkedColours) {
    const struct {
        float thickness, ior, strength;
        Color expected;
    } cases[] = {
        {100, 1.5f, 1, {-0.002854f, 0.067999f, 0.493693f, 0}},
        {250, 1.33f, 1, {1.936078f, 1.200957f, 0.136283f, 0}},
        {0, 1.5f, 1, {2, 2, 2, 0}},
        {0, 1.5f, 0.25f, {0.5f, 0.5f, 0.5f, 0}},
    };
    for (const auto& c : cases) {
        params.thickness = c.thickness;
        params.film_strength = c.strength;
        const Color film = film_colour(&hit.state, hit.state.normal, c.ior, &params);
        EXPECT_RGB(film, c.expected.r, c.expected.g, c.expected.b);
    }
}

// An index below 1 at a grazing angle has no path through the film: the colour of thickness 0.
TEST_F(ThinFilmTest, NoPathThroughTheFilmIsTotalReflection) {
    params.thickness = 300;
    const Vector3 grazing = normalized_unless_zero({1, 0, 0.2f});
    const Color film = film_colour(&hit.state, grazing, 0.8f, &params);
    EXPECT_RGB(film, 2, 2, 2);
}

TEST_F(ThinFilmTest, NoiseSwitchesOnAboveItsThreshold) {
    params.thickness = 100;
    params.noise_scale = 2;
    fake_host.noise = [](Vector3) { return 0.75; };
    const Color plain = film_colour(&hit.state, hit.state.normal, 1.5f, &params);

    params.noise_amount = 0.0001f; // exactly the threshold: off
    const Color at_threshold = film_colour(&hit.state, hit.state.normal, 1.5f, &params);
    EXPECT_TRUE(fake_host.noise_points.empty());
    EXPECT_RGB(at_threshold, plain.r, plain.g, plain.b);

    // Noise 0.75 with amount 0.2 lengthens the path by 1.1: the colour of thickness 110.
    params.noise_amount = 0.2f;
    hit.state.point = {1, 2, 3};
    fake_host.object_offset = {1, 0, 0};
    const Color noisy = film_colour(&hit.state, hit.state.normal, 1.5f, &params);
    ASSERT_EQ(fake_host.noise_points.size(), 1u);
    EXPECT_VEC(fake_host.noise_points[0], 4, 4, 6); // object-space point times the scale
    ThinFilmParams longer = params;
    longer.noise_amount = 0;
    longer.thickness = 110;
    const Color expected = film_colour(&hit.state, hit.state.normal, 1.5f, &longer);
    EXPECT_RGB(noisy, expected.r, expected.g, expected.b);

    // A negative scale is used as 0.0001.
    fake_host.noise_points.clear();
    params.noise_scale = -3;
    film_colour(&hit.state, hit.state.normal, 1.5f, &params);
    EXPECT_VEC(fake_host.noise_points[0], 0.0002f, 0.0002f, 0.0003f);
}

TEST_F(ThinFilmTest, OctaveSum) {
    fake_host.noise = [](Vector3 p) { return p.x; };
    // 1 + 0.5 * 2 + 0.25 * 4: the point doubles, the weight halves
    EXPECT_FLOAT_EQ(noise_octaves_sum({1, 0, 0}, 3, 0.5f), 3);
    for (int octaves : {0, 1}) {
        fake_host.noise_points.clear();
        EXPECT_FLOAT_EQ(noise_octaves_sum({1, 0, 0}, octaves, 0.5f), 1);
        EXPECT_EQ(fake_host.noise_points.size(), 1u);
    }
    // More than 32 octaves are taken as 32.
    fake_host.noise_points.clear();
    noise_octaves_sum({1, 0, 0}, 1000000000, 0.5f);
    EXPECT_EQ(fake_host.noise_points.size(), 32u);
}

TEST_F(ThinFilmTest, PhongHighlightCarriesTheFilmColourAndBlinnDoesNot) {
    MaterialBlock material;
    material.fixed.mode = 2;
    material.fixed.ior = 1.5f;
    material.fixed.shiny = 20;
    material.fixed.ambient = {0.1f, 0.1f, 0.1f, 1};
    material.fixed.diffuse = {0.2f, 0.2f, 0.2f, 1};
    material.fixed.specular = {0.5f, 0.5f, 0.5f, 1};
    material.lights = {7};
    params.material = *material.build();
    params.thickness = 100;
    fake_host.arriving_lights[7] = {{1, 1, 1, 1}, {0, 0, 1}, 0.5f};
    fake_host.phong = 0.4f;
    fake_host.blinn = 0.4f;

    Color result;
    EXPECT_EQ(ThinFilm(&result, &hit.state, &params), 1);
    // ambient + cosine * diffuse + phong * specular * film, film (-0.002854, 0.067999, 0.493693)
    EXPECT_RGBA(result, 0.1f + 0.1f + 0.2f * -0.002854f, 0.2f + 0.2f * 0.067999f,
                0.2f + 0.2f * 0.493693f, 1);

    params.material.mode = 3;
    EXPECT_EQ(ThinFilm(&result, &hit.state, &params), 1);
    EXPECT_RGBA(result, 0.4f, 0.4f, 0.4f, 1);
}

TEST_F(ThinFilmTest, ReflectionIsFilmColouredAndTheFrameClamps) {
    MaterialBlock material;
    material.fixed.mode = 1;
    material.fixed.ior = 1.5f;
    material.fixed.ambient = {0.5f, 0.5f, 0.5f, 1};
    material.fixed.reflectivity = 0.5f;
    params.material = *material.build();
    params.thickness = 100;
    fake_host.mirror_direction = {0, 0, 1}; // along the normal: the hand-worked film colour
    fake_host.traced = {1, 1, 1, 1};

    Color result;
    ThinFilm(&result, &hit.state, &params);
    // ambient halved, plus 0.5 * film; red goes below 0 and is clamped.
    EXPECT_RGBA(result, 0.25f + 0.5f * -0.002854f, 0.25f + 0.5f * 0.067999f,
                0.25f + 0.5f * 0.493693f, 1);

    params.thickness = 0; // film 2: above 1 before the clamp
    fake_host.traced = {2, 2, 2, 1};
    ThinFilm(&result, &hit.state, &params);
    EXPECT_RGBA(result, 1, 1, 1, 1);

    // A miss falls back to the environment; when that gives nothing, only the scaling stays.
    fake_host.trace_result = 0;
    ThinFilm(&result, &hit.state, &params);
    EXPECT_EQ(fake_host.count("trace_environment"), 1);
    EXPECT_RGBA(result, 0.25f, 0.25f, 0.25f, 1);
}

TEST_F(ThinFilmTest, RedCanGoNegativeBeforeTheClamp) {
    MaterialBlock material;
    material.fixed.mode = 2;
    material.fixed.ior = 1.5f;
    material.fixed.specular = {1, 1, 1, 1};
    material.lights = {7};
    params.material = *material.build();
    params.thickness = 100;
    fake_host.arriving_lights[7] = {{1, 1, 1, 1}, {0, 0, 1}, 0};
    fake_host.phong = 1;
    Color result;
    ThinFilm(&result, &hit.state, &params);
    EXPECT_EQ(result.r, 0); // -0.002854 clamped
    EXPECT_NEAR(result.g, 0.067999f, 1e-5);
}

} // namespace
