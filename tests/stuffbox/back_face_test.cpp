// TwoSides: the front material on the front side, the back side's colours, mode and index of
// refraction on the back side, one texture layer restricted to each side, shadows through the
// front material.
#include <gtest/gtest.h>

#include <string>

#include "KX_BackFace.h"
#include "shading_fixtures.h"

extern "C" {
int TwoSides(Color* result, RenderState* state, TwoSidesParams* params);
}

namespace {

constexpr Tag front_texture = 5, back_texture = 6;

class TwoSidesTest : public MaterialTest {
  protected:
    void SetUp() override {
        MaterialTest::SetUp();
        material.fixed.mode = 2;
        material.fixed.ambient = {0.1f, 0.1f, 0.1f, 1};
        material.fixed.diffuse = {0.5f, 0.5f, 0.5f, 1};
        material.fixed.specular = {1, 1, 1, 1};
        material.fixed.shiny = 10;
        material.fixed.ior = 1.5f;
        material.lights = {7};
        fake_host.light_samples[7] = 1;
        fake_host.light_cosine = 0.5f;
        fake_host.phong = fake_host.blong = 0.25f;
        params.back_ambient = {0, 0, 0.2f, 1};
        params.back_diffuse = {0, 0.8f, 0, 1};
        params.back_specular = {0.4f, 0, 0, 1};
        params.back_shiny = 30;
        params.back_ior = 1.2f;
        fake_host.texture = [](Tag texture, Vector3, Color* t) {
            *t = texture == front_texture ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1};
            return 1;
        };
    }
    Color shade(int back_side) {
        params.material = *material.build();
        hit.state.back_side = back_side;
        fake_host.calls.clear();
        Color result = {9, 9, 9, 9};
        EXPECT_EQ(TwoSides(&result, &hit.state, &params), 1);
        return result;
    }
    void add_side_textures() {
        material.layers = {layer_of(front_texture), layer_of(back_texture)};
        for (TextureLayer& layer : material.layers)
            layer.diffuse_weight = 1;
        material.fixed.mode = 0; // the result is the textured diffuse colour
        params.back_constant = 1;
    }
    Hit hit;
    MaterialBlock material;
    TwoSidesParams params{};
};

TEST_F(TwoSidesTest, FrontSideIsTheFrontMaterial) {
    // ambient + diffuse * 0.5 + specular * 0.25 (Phong, exponent 10)
    EXPECT_RGBA(shade(0), 0.1f + 0.25f + 0.25f, 0.6f, 0.6f, 1);
    EXPECT_EQ(fake_host.first("phong")->scalar_a, 10);
    EXPECT_EQ(hit.state.ior_to, 1.5f);
}

TEST_F(TwoSidesTest, BackSideInEachMode) {
    const struct {
        int phong, lambert, constant;
        const char* specular_call; // or ""
        Color expected;
    } cases[] = {
        {0, 0, 1, "", {0, 0.8f, 0, 1}},                 // mode 0: the back diffuse colour
        {1, 1, 1, "", {0, 0.8f, 0, 1}},                 // constant wins
        {1, 1, 0, "", {0, 0.4f, 0.2f, 1}},              // mode 1: ambient + diffuse * 0.5
        {1, 0, 0, "phong", {0.1f, 0.4f, 0.2f, 1}},      // mode 2: + specular * 0.25
        {0, 0, 0, "blong", {0.1f, 0.4f, 0.2f, 1}},      // none set: mode 3 (Blinn)
    };
    for (const auto& c : cases) {
        params.back_phong = c.phong;
        params.back_lambert = c.lambert;
        params.back_constant = c.constant;
        SCOPED_TRACE(testing::Message() << c.phong << c.lambert << c.constant);
        const Color result = shade(-3); // any non-zero int is the back side
        EXPECT_RGBA(result, c.expected.r, c.expected.g, c.expected.b, c.expected.a);
        const std::string specular = c.specular_call;
        EXPECT_EQ(fake_host.count("phong"), specular == "phong" ? 1 : 0);
        EXPECT_EQ(fake_host.count("blong"), specular == "blong" ? 1 : 0);
        if (!specular.empty()) {
            EXPECT_EQ(fake_host.first(specular)->scalar_a, 30);
        }
    }
    // The back side's index goes to the refraction step; the block keeps the front's.
    EXPECT_EQ(hit.state.ior_to, 1.2f);
    EXPECT_EQ(params.material.ior, 1.5f);
    EXPECT_EQ(params.material.mode, 2);
}

TEST_F(TwoSidesTest, BackSideReflectivityAndTransparencyInTheirOrder) {
    params.back_constant = 1;
    fake_host.traced = {1, 1, 1, 1};
    const struct {
        float reflectivity, transparency;
        int reflections, refractions;
    } cases[] = {{0.5f, 0, 1, 0}, {0, 0.25f, 0, 1}};
    for (const auto& c : cases) {
        params.back_reflectivity = c.reflectivity;
        params.back_transparency = c.transparency;
        shade(1);
        EXPECT_EQ(fake_host.count("trace_reflection"), c.reflections) << c.reflectivity;
        EXPECT_EQ(fake_host.count("refraction_dir"), c.refractions) << c.transparency;
    }
    EXPECT_EQ(fake_host.first("refraction_dir")->scalar_b, 1.2f);
}

TEST_F(TwoSidesTest, OneLayerForEachSide) {
    add_side_textures();
    const struct {
        int side_layers, front_layer, back_layer, back_side;
        Color expected;
    } cases[] = {
        {0, 1, 2, 0, {0, 0, 1, 1}},     // not restricted: both layers, the second on top
        {0, 1, 2, 1, {0, 0, 1, 1}},
        {1, 1, 2, 0, {1, 0, 0, 1}},     // front: its own layer only
        {1, 1, 2, 1, {0, 0, 1, 1}},     // back: its own layer only
        {1, 2, 1, 0, {0, 0, 1, 1}},
        {1, 2, 1, 1, {1, 0, 0, 1}},
        {1, 2, 2, 0, {1, 0, 0, 1}},     // the same layer on both: on neither
        {1, 2, 2, 1, {1, 0, 0, 1}},
        {1, 0, 0, 0, {0, 0, 1, 1}},     // numbers below 1 restrict nothing
        {1, -4, 0, 1, {0, 0, 1, 1}},
        {1, 1, 0, 1, {0, 0, 1, 1}},     // the front's layer is off on the back
        {1, 1, 0, 0, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        params.side_layers = c.side_layers;
        params.front_layer = c.front_layer;
        params.back_layer = c.back_layer;
        SCOPED_TRACE(testing::Message() << c.side_layers << " " << c.front_layer << " "
                                        << c.back_layer << " " << c.back_side);
        const Color result = shade(c.back_side);
        EXPECT_RGBA(result, c.expected.r, c.expected.g, c.expected.b, c.expected.a);
    }
}

TEST_F(TwoSidesTest, ShadowsSeeTheFrontMaterial) {
    material.fixed.transparency = 0.75f;
    params.back_transparency = 0; // would block the light
    hit.state.ray_type = RAY_SHADOW;
    hit.aim_at_light(7);
    params.material = *material.build();
    hit.state.back_side = 1;
    Color result = {1, 1, 1, 1};
    EXPECT_EQ(TwoSides(&result, &hit.state, &params), 1);
    EXPECT_RGB(result, 0.75f, 0.75f, 0.75f);
}

} // namespace
