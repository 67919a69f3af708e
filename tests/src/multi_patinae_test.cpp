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

// Two patinae of other colours in every channel over a grey base: bottom (0.3, 0.5, 0.7) 4
// thick, top (0.6, 0.2, 0.4) 2 thick, each 1.001 times that without a mask layer.
void cover_with_two_patinae(MultiPatinaeParams& p) {
    p.material.diffuse = {0.2f, 0.2f, 0.2f, 1};
    p.layer1_diffuse = {0.3f, 0.5f, 0.7f, 1};
    p.layer2_diffuse = {0.6f, 0.2f, 0.4f, 1};
    p.layer1_thickness = 4;
    p.layer2_thickness = 2;
    p.layer1_reflectivity = p.layer2_reflectivity = 0;
}

struct WeightCase {
    const char* what;
    float reflectivity, layer1_reflectivity, layer2_reflectivity;
    float transparency, layer1_transparency, layer2_transparency;
    Color expected; // f white + (1 - f) 0.2: the traced white mixed into the mode 0 colour
};

TEST_F(MultiPatinaeTest, MirrorAndRefractionAreWeighedThroughTheLayersAbove) {
    // d1 = 4.004, d2 = 2.002. Diffuse transmittance stack, red: Td2 = 0.811010 (the top alone),
    // Td1 = 0.428234 (both layers); green 0.602973, 0.401310; blue 0.760683, 0.552555. Over the
    // base with transparency 0.3, Td0 = 0.136975, 0.126033, 0.177188.
    const WeightCase cases[] = {
        // k1 = 0.5 d1 / (d1 + 1) = 0.400080, k2 = 0.25 d2 / (d2 + 1) = 0.166722;
        // f = 0.4 Td1^2 + k1 Td2^2 + k2: red 0.503223, green 0.376602, blue 0.520351.
        {"mirrors", 0.4f, 0.5f, 0.25f, 0, 0, 0, {0.602579f, 0.501281f, 0.616281f, 1}},
        // k1 = 0.5 d1 / (d1 + 1), k2 = 0.7 d2 / (d2 + 1) = 0.466822;
        // f = 0.3 Td0^2 + k1 Td1^2 + k2 Td2^2: red 0.386043, green 0.238924, blue 0.401691.
        {"transparencies", 0, 0, 0, 0.3f, 0.5f, 0.7f, {0.508835f, 0.391139f, 0.521353f, 1}},
    };
    for (const WeightCase& c : cases) {
        SCOPED_TRACE(c.what);
        reset_fake_host();
        fake_host.traced = {1, 1, 1, 1};
        cover_with_two_patinae(params);
        params.material.reflectivity = c.reflectivity;
        params.layer1_reflectivity = c.layer1_reflectivity;
        params.layer2_reflectivity = c.layer2_reflectivity;
        params.material.transparency = c.transparency;
        params.layer1_transparency = c.layer1_transparency;
        params.layer2_transparency = c.layer2_transparency;
        ASSERT_EQ(MultiPatinae(&result, &hit.state, &params), 1);
        EXPECT_RGB(result, c.expected.r, c.expected.g, c.expected.b);
    }
}

TEST_F(MultiPatinaeTest, EachMaskLayerScalesItsOwnThicknessOrTheWear) {
    // Layer 1 (grey 0.5) masks the bottom, layer 2 (0.8) the top, layer 3 (0.25) the wear; the
    // masks only mask. w = 2 0.25 = 0.5, d1 = 4 0.5 = 2, d2 = 2 0.8 - w = 1.1.
    LayeredBlock<MultiPatinaeParams> block;
    block.fixed = params;
    MultiPatinaeParams& p = block.fixed;
    cover_with_two_patinae(p);
    p.layer1_reflectivity = 0.5f;
    p.layer2_reflectivity = 0.25f;
    p.wear = 2;
    p.layer1_mask_layer = 1;
    p.layer2_mask_layer = 2;
    p.wear_mask_layer = 3;
    p.layer1_use_mask = p.layer2_use_mask = p.wear_use_mask = 1;
    for (Tag texture : {7, 8, 9})
        block.layers.push_back(layer_of(texture));
    fake_host.texture = [](Tag texture, Vector3, Color* texel) {
        const float grey = texture == 7 ? 0.5f : texture == 8 ? 0.8f : 0.25f;
        *texel = {grey, grey, grey, 1};
        return 1;
    };
    ASSERT_EQ(MultiPatinae(&result, &hit.state, block.build()), 1);
    // k1 = 0.5 2 / 3, k2 = 0.25 1.1 / 2.1; f = k1 Td2^2 + k2 with Td2 the top's transmittance at
    // d2 = 1.1: red 0.393645, green 0.320995, blue 0.375907.
    EXPECT_RGB(result, 0.514916f, 0.456796f, 0.500725f);
}

struct HighlightCase {
    int layer1_matte, layer2_matte;
    std::vector<float> exponents; // of the levels with a highlight, base first
    Color expected;
};

TEST_F(MultiPatinaeTest, PhongGivesEachLevelItsOwnHighlight) {
    // Ambient 0.1, diffuse 0.2 and specular 0.3 under the two patinae (ambient reflectances
    // (0.05, 0.1, 0.15) bottom, (0.2, 0.1, 0.05) top; specular (0.8, 0.6, 0.9), (0.5, 0.7, 0.3)),
    // lit at cosine 0.5 with Phong 2: ambient R0 + 0.5 diffuse R0 + 2 (each shown level's share).
    // Red: ambient R0 0.144405, diffuse R0 0.349543; specular stack R0, R1, R2 = 0.460348,
    // 0.345341, 0.159173; all levels shown, the shares add up to R0.
    const HighlightCase cases[] = {
        {0, 0, {20, 35, 50}, {1.239874f, 1.171905f, 1.027947f, 1}},
        // A matte bottom shows no highlight, and its diffuse colour enters the specular stack:
        // red R0, R1, R2 = 0.357591, 0.300013, 0.159173; base and top shares R0 - R1 + R2.
        {1, 0, {20, 50}, {0.752678f, 0.763517f, 0.721949f, 1}},
        // A matte top: red R0, R1, R2 = 0.479379, 0.358045, 0.162673; shares R0 - R2.
        {0, 1, {20, 35}, {0.952589f, 0.548549f, 0.821782f, 1}},
    };
    for (const HighlightCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layer1_matte << c.layer2_matte);
        reset_fake_host();
        fake_host.arriving_lights[7].cosine = 0.5f;
        fake_host.phong = 2;
        cover_with_two_patinae(params);
        params.material.mode = 2;
        params.material.ambient = {0.1f, 0.1f, 0.1f, 1};
        params.material.specular = {0.3f, 0.3f, 0.3f, 1};
        params.material.shiny = 20;
        params.material.lights.count = 1;
        params.material.lights.storage[0] = 7;
        params.layer1_ambient = {0.05f, 0.1f, 0.15f, 1};
        params.layer2_ambient = {0.2f, 0.1f, 0.05f, 1};
        params.layer1_specular = {0.8f, 0.6f, 0.9f, 1};
        params.layer2_specular = {0.5f, 0.7f, 0.3f, 1};
        params.layer1_shiny = 35;
        params.layer2_shiny = 50;
        params.layer1_matte = c.layer1_matte;
        params.layer2_matte = c.layer2_matte;
        ASSERT_EQ(MultiPatinae(&result, &hit.state, &params), 1);
        EXPECT_RGBA(result, c.expected.r, c.expected.g, c.expected.b, 1);
        std::vector<float> exponents;
        for (const RendererCall& call : fake_host.calls)
            if (call.name == "phong") exponents.push_back(call.scalar_a);
        EXPECT_EQ(exponents, c.exponents);
    }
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
