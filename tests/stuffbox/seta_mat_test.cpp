// SetaMat: the sheen and the lowered saturation on the base material's colour at facing, grazing
// and tilted views, worked out by hand; shadow and photon rays keep the base material's answer.
#include <gtest/gtest.h>

#include "KX_SetaMat.h"
#include "material.h"
#include "shading_fixtures.h"

extern "C" {
int SetaMat(Color* result, RenderState* state, SetaMatParams* params);
}

namespace {

class SetaMatTest : public MaterialTest {
  protected:
    void SetUp() override {
        MaterialTest::SetUp();
        material.fixed.mode = 0; // the flat diffuse colour: hue 1/18, saturation 0.75, value 0.8
        material.fixed.diffuse = {0.8f, 0.4f, 0.2f, 1};
        material.lights = {7};
        params.edge_colour = {1, 0, 0, 1};
        params.facing_colour = {0, 0, 1, 1};
    }
    Color shade(float normal_dot_dir) {
        params.material = *material.build();
        hit.state.normal_dot_dir = normal_dot_dir;
        Color result = {1, 1, 1, 1};
        EXPECT_EQ(SetaMat(&result, &hit.state, &params), 1);
        return result;
    }
    Hit hit;
    MaterialBlock material;
    SetaMatParams params{};
};

TEST_F(SetaMatTest, SheenAndSaturation) {
    const struct {
        float sheen_amount, edge_desaturation, normal_dot_dir;
        Color expected;
    } cases[] = {
        // Neither: the base colour through the colour-space round trip.
        {0, 0, -0.5f, {0.8f, 0.4f, 0.2f, 1}},
        // Grazing: grey at full desaturation, sheen 0.5 * edge colour.
        {0.5f, 1, 0, {0.5f * 0.8f + 0.25f, 0.4f, 0.4f, 1}},
        {0, 1, 0, {0.8f, 0.8f, 0.8f, 1}},
        {1, 0, 0, {0.5f, 0, 0, 1}},
        // Facing: saturation kept, sheen 0.5 * facing colour.
        {0.5f, 1, -1, {0.4f, 0.2f, 0.1f + 0.25f, 1}},
        // Tilted: saturation 0.75 * (0.5 + 0.5 * 0.5) = 0.5625, so (0.8, 0.5, 0.35); the sheen
        // 0.5 * (0.5 * edge + 0.5 * facing) = (0.25, 0, 0.25).
        {0.5f, 0.5f, -0.5f, {0.4f + 0.125f, 0.25f, 0.175f + 0.125f, 1}},
    };
    for (const auto& c : cases) {
        params.sheen_amount = c.sheen_amount;
        params.edge_desaturation = c.edge_desaturation;
        const Color result = shade(c.normal_dot_dir);
        SCOPED_TRACE(testing::Message() << c.sheen_amount << " " << c.edge_desaturation << " "
                                        << c.normal_dot_dir);
        EXPECT_RGBA(result, c.expected.r, c.expected.g, c.expected.b, c.expected.a);
    }
}

TEST_F(SetaMatTest, ShadowRaysKeepTheBaseAnswer) {
    params.sheen_amount = 1;
    params.edge_desaturation = 1;
    hit.state.ray_type = RAY_SHADOW;
    hit.aim_at_light(7);
    // Three quarters transparent: the filter d * 0.5 + 0.5, with no sheen.
    material.fixed.transparency = 0.75f;
    EXPECT_RGBA(shade(0), 0.9f, 0.7f, 0.6f, 1);
    // Opaque: nothing passes, and SetaMat says so as the base material does.
    material.fixed.transparency = 0;
    params.material = *material.build();
    Color result = {1, 1, 1, 1};
    EXPECT_EQ(SetaMat(&result, &hit.state, &params), 0);
    EXPECT_RGB(result, 0, 0, 0);
}

TEST_F(SetaMatTest, PhotonRaysKeepTheBaseAnswer) {
    params.sheen_amount = 1;
    params.edge_desaturation = 1;
    material.fixed.mode = 1;
    params.material = *material.build();
    hit.state.ray_type = RAY_PHOTON_REFLECT_DIFFUSE;
    fake_host.scatter_kind = RAY_PHOTON_REFLECT_DIFFUSE;
    Color silk = {0.5f, 0.5f, 0.5f, 1}, base = silk;
    const int silk_answer = SetaMat(&silk, &hit.state, &params);
    const int base_answer = soft_material(&base, &hit.state, &params.material);
    EXPECT_EQ(silk_answer, fake_host.photon_result);
    EXPECT_EQ(base_answer, fake_host.photon_result);
    EXPECT_RGBA(silk, base.r, base.g, base.b, base.a);
    EXPECT_EQ(fake_host.count("store_photon"), 2);
}

} // namespace
