// MultiPatinae's Kubelka-Munk layers, wear and stacks by hand-worked values, and the shader's
// mirror weights against the recording renderer (every reflection ray brings white back).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KX_MultiPatinae.h"
#include "shading_fixtures.h"

extern "C" int MultiPatinae(Color* result, RenderState* state, MultiPatinaeParams* params);
extern "C" void MultiPatinae_init(RenderState* state, MultiPatinaeParams* params,
                                  int* init_request);

namespace {

struct KmCase {
    float r_infinite, thickness;
    float reflectance, transmittance;
};

TEST(KmLayer, HandWorkedLayers) {
    const KmCase cases[] = {
        {0.5f, 10, 0.41138f, 0.37520f},
        {0.5f, 300, 0.5f, 0},        // g = 22.5: nothing through, the infinite value
        {0, 10, 0.0001f, 0},         // black is used as 0.0001
        {0.5f, 0.00005f, 0, 1},      // thinner than 0.0001: no layer
    };
    for (const KmCase& c : cases) {
        SCOPED_TRACE(c.thickness);
        const KmLayer layer = km_layer(c.r_infinite, c.thickness);
        EXPECT_NEAR(layer.reflectance, c.reflectance, 1e-5);
        EXPECT_NEAR(layer.transmittance, c.transmittance, 1e-5);
    }
}

TEST(KmLayer, NotANumberIsUsedAsBlack) {
    const KmLayer layer = km_layer(std::nanf(""), 10);
    EXPECT_NEAR(layer.reflectance, 0.0001f, 1e-6);
}

TEST(KmStack, GuardedDenominators) {
    EXPECT_NEAR(km_stack_reflectance(0.5f, 0.5f, 0.5f), 0.5f + 0.25f * 0.5f / 0.75f, 1e-6);
    EXPECT_EQ(km_stack_reflectance(1, 1, 1), 1);       // D = 0
    EXPECT_EQ(km_stack_transmittance(1, 1, 1, 1), 1);  // D = 0
    EXPECT_EQ(km_stack_transmittance(0, 2, 0, 2), 1);  // clamped
}

struct ErosionCase {
    float wear, thickness1, thickness2;
    float d1, d2;
};

TEST(PatinaErosion, WearTakesTheTopLayerFirst) {
    const ErosionCase cases[] = {
        {0.3f, 1, 0.2f, 0.9f, 0},   // through the top into the bottom
        {0.1f, 1, 0.5f, 1, 0.4f},   // only into the top
        {2, 1, 0.5f, 0, 0},         // everything worn off
        {-1, -1, 0.5f, 0, 0.5f},    // negatives are 0
    };
    for (const ErosionCase& c : cases) {
        SCOPED_TRACE(c.wear);
        const PatinaErosion e = patina_erosion(c.wear, c.thickness1, c.thickness2);
        EXPECT_NEAR(e.d1, c.d1, 1e-6);
        EXPECT_NEAR(e.d2, c.d2, 1e-6);
    }
}

TEST(PatinaChannelStack, NoPatinaLeavesTheBase) {
    const PatinaStack s =
        patina_channel_stack({0.3f, 0.3f, 0.3f, 1}, {0.6f, 0.6f, 0.6f, 1}, {0.2f, 0.4f, 0.8f, 1},
                             0.25f, 0, 0);
    EXPECT_RGB(s.reflectance[0], 0.2f, 0.4f, 0.8f);
    EXPECT_RGB(s.reflectance[1], 0, 0, 0);
    EXPECT_RGB(s.transmittance[0], 0.25f, 0.25f, 0.25f);
    EXPECT_RGB(s.transmittance[2], 1, 1, 1);
}

TEST(PatinaChannelStack, TopLayerOverAKnownBase) {
    // Top 0.5 at thickness 10 (R 0.41138, T 0.37520), no bottom, base 0.5 with transparency 0.2.
    const Color grey{0.5f, 0.5f, 0.5f, 1};
    const PatinaStack s = patina_channel_stack(grey, grey, grey, 0.2f, 0, 10);
    EXPECT_NEAR(s.reflectance[2].g, 0.41138f, 1e-5);
    EXPECT_NEAR(s.transmittance[2].g, 0.37520f, 1e-5);
    EXPECT_NEAR(s.reflectance[1].g, 0.41138f, 1e-5);
    EXPECT_NEAR(s.transmittance[1].g, 0.37520f, 1e-5);
    EXPECT_NEAR(s.reflectance[0].g, 0.5f, 1e-5);
    EXPECT_NEAR(s.transmittance[0].g, 0.094473f, 1e-5);
}

class MultiPatinaeTest : public MaterialTest {
  protected:
    Hit hit;
    MultiPatinaeParams params{};
    Color result{};

    void SetUp() override {
        MaterialTest::SetUp();
        fake_host.traced = {1, 1, 1, 1};
        params.material.ior = 1;
        params.material.ambience = {1, 1, 1, 1};
        // Mode 0 lights the point with its diffuse colour, black here.
        params.layer2_thickness = 10;
        params.layer2_reflectivity = 1;
    }
};

TEST_F(MultiPatinaeTest, TopLayerMirrorWeighsByItsThickness) {
    // No mask layer is found, so the thickness is 10 1.001: d / (d + 1) of the mirror.
    ASSERT_EQ(MultiPatinae(&result, &hit.state, &params), 1);
    EXPECT_NEAR(result.r, 10.01f / 11.01f, 1e-5);
    EXPECT_EQ(fake_host.count("trace_reflection"), 1);
}

TEST_F(MultiPatinaeTest, MissingMaskLayerMultipliesBy1001) {
    params.layer2_use_mask = 1;
    params.layer2_mask_layer = 5; // the material has no texture layers
    ASSERT_EQ(MultiPatinae(&result, &hit.state, &params), 1);
    EXPECT_NEAR(result.r, 10.01f / 11.01f, 1e-5);
    EXPECT_GT(result.r - 10.0f / 11, 5e-5);
}

TEST_F(MultiPatinaeTest, NoMirrorAtAllTracesNoReflection) {
    params.layer2_reflectivity = 0;
    ASSERT_EQ(MultiPatinae(&result, &hit.state, &params), 1);
    EXPECT_EQ(fake_host.count("trace_reflection"), 0);
    EXPECT_RGBA(result, 0, 0, 0, 1);
}

TEST_F(MultiPatinaeTest, PhongLightsTheStackAndEachLevelsHighlight) {
    // No patina: the diffuse stack is the base's, the base highlight the base's specular.
    params.layer2_thickness = 0;
    params.layer2_reflectivity = 0;
    params.material.mode = 2;
    params.material.ambient = {0.1f, 0.1f, 0.1f, 1};
    params.material.diffuse = {0.5f, 0.5f, 0.5f, 1};
    params.material.specular = {0.2f, 0.2f, 0.2f, 1};
    params.layer1_matte = params.layer2_matte = 1;
    params.material.lights.count = 1;
    params.material.lights.storage[0] = 7;
    fake_host.arriving_lights[7].cosine = 0.5f;
    fake_host.phong = 2;
    ASSERT_EQ(MultiPatinae(&result, &hit.state, &params), 1);
    // 0.1 + 0.5 0.5 + 2 0.2
    EXPECT_RGBA(result, 0.75f, 0.75f, 0.75f, 1);
}

TEST_F(MultiPatinaeTest, BlinnTakesTheViewDirectionOncePerHighlightedLevel) {
    params.layer2_thickness = 0;
    params.layer2_reflectivity = 0;
    params.material.mode = 3;
    params.material.shiny = 30;
    params.material.specular = {0.2f, 0.2f, 0.2f, 1};
    params.material.lights.count = 1;
    params.material.lights.storage[0] = 7;
    fake_host.arriving_lights[7].cosine = 0;
    fake_host.blinn = 2;
    ASSERT_EQ(MultiPatinae(&result, &hit.state, &params), 1);
    // Base, bottom and top each add 2 0.2, with the material's own exponent.
    EXPECT_RGB(result, 1.2f, 1.2f, 1.2f);
    ASSERT_EQ(fake_host.count("blinn"), 3);
    EXPECT_EQ(fake_host.first("blinn")->scalar_a, 30);
    EXPECT_VEC(fake_host.first("blinn")->origin, 0, 0, 1);
}

TEST_F(MultiPatinaeTest, ShaderInitPrintsTheStartUpLine) {
    int request = 0;
    MultiPatinae_init(&hit.state, nullptr, &request);
    EXPECT_EQ(request, 0);
    EXPECT_EQ(fake_host_messages(),
              std::vector<std::string>{
                  "mi_info: Name: KX_MultiPatinae, Module: MATERIAL_SHADERS, Version: 1.01\n"});
}

} // namespace
