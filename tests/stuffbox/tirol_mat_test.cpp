// TirolMat: the shininess the illumination gets, blended by the mask layer's alpha or intensity,
// with and without that layer; the mask's weight on the layer's colour; the clamp.
#include <gtest/gtest.h>

#include "KX_TirolMat.h"
#include "shading_fixtures.h"

extern "C" {
int TirolMat(Color* result, RenderState* state, TirolMatParams* params);
}

namespace {

class TirolMatTest : public MaterialTest {
  protected:
    void SetUp() override {
        MaterialTest::SetUp();
        material.fixed.mode = 2;
        material.fixed.diffuse = {0.5f, 0.5f, 0.5f, 1};
        material.fixed.shiny = 99; // replaced
        material.lights = {7};
        material.layers = {layer_of(5)};
        material.layers[0].diffuse_weight = 1;
        fake_host.light_samples[7] = 1;
        fake_host.texture = [this](Tag, Vector3, Color* t) {
            *t = texel;
            return 1;
        };
        params.shiny_mask_one = 40;
        params.shiny_mask_zero = 10;
        params.mask_layer = 1;
    }
    // The exponent the Phong step was handed.
    float shaded_shininess() {
        params.material = *material.build();
        fake_host.calls.clear();
        EXPECT_EQ(TirolMat(&result, &hit.state, &params), 1);
        const RendererCall* phong = fake_host.first("phong");
        return phong ? phong->scalar_a : -1;
    }
    Hit hit;
    MaterialBlock material;
    TirolMatParams params{};
    Color texel = {0.3f, 0.6f, 0.6f, 0.8f};
    Color result{};
};

TEST_F(TirolMatTest, ShininessFromTheMask) {
    const struct {
        int layer, from_alpha;
        Color texel;
        float shininess;
    } cases[] = {
        {1, 0, {0.3f, 0.6f, 0.6f, 0.8f}, 25},  // intensity 0.5
        {1, 1, {0.3f, 0.6f, 0.6f, 0.8f}, 34},  // alpha 0.8
        {1, 1, {0.3f, 0.6f, 0.6f, 0}, 10},     // alpha 0: the mask-zero value
        {1, 0, {1, 1, 1, 1}, 40},              // intensity 1: the mask-one value
        // No texel: the preset 1.001 gives 1.001 * 40 - 0.001 * 10.
        {2, 0, {0.3f, 0.6f, 0.6f, 0.8f}, 40.03f},
        {0, 0, {0.3f, 0.6f, 0.6f, 0.8f}, 40.03f},
        {-2147483647 - 1, 0, {0.3f, 0.6f, 0.6f, 0.8f}, 40.03f},
        {1, 1, {0.3f, 0.6f, 0.6f, -0.5f}, 40.03f}, // alpha below -0.001: no texel
    };
    params.mask_layer_weight = 1;
    for (const auto& c : cases) {
        params.mask_layer = c.layer;
        params.mask_from_alpha = c.from_alpha;
        texel = c.texel;
        EXPECT_NEAR(shaded_shininess(), c.shininess, 1e-4) << c.layer << " " << c.from_alpha;
    }
    EXPECT_EQ(params.material.shiny, 99); // the block itself keeps its value
}

TEST_F(TirolMatTest, MaskWeightDecidesWhetherTheLayerAlsoColours) {
    fake_host.phong = 0;
    // Weight 0: the layer shapes the shininess only, the diffuse colour stays 0.5.
    params.mask_layer_weight = 0;
    EXPECT_NEAR(shaded_shininess(), 25, 1e-4);
    EXPECT_RGB(result, 0.5f, 0.5f, 0.5f);
    // Weight 1: it textures the diffuse colour too.
    params.mask_layer_weight = 1;
    EXPECT_NEAR(shaded_shininess(), 25, 1e-4);
    EXPECT_RGB(result, 0.3f, 0.6f, 0.6f);
}

TEST_F(TirolMatTest, ColourClamped) {
    material.fixed.ambient = {2, -1, 0.5f, 1};
    material.layers.clear();
    fake_host.light_samples.clear();
    shaded_shininess();
    EXPECT_RGBA(result, 1, 0, 0.5f, 1);
}

TEST_F(TirolMatTest, ShadowRayUsesTheMaskedCopy) {
    hit.state.ray_type = RAY_SHADOW;
    hit.aim_at_light(7);
    material.fixed.transparency = 0.75f;
    params.mask_layer_weight = 1; // diffuse textured to (0.3, 0.6, 0.6)
    params.material = *material.build();
    result = {1, 1, 1, 1};
    EXPECT_EQ(TirolMat(&result, &hit.state, &params), 1);
    EXPECT_RGB(result, 0.65f, 0.8f, 0.8f);
}

} // namespace
