// Anisotropic as the renderer calls it: the shared frame around the base steps, the groove
// factors on each light and on the mirror reflection, and the cases that skip them.
#include <gtest/gtest.h>

#include <cmath>

#include "KX_Anisotropic.h"
#include "shading_fixtures.h"
#include "groove_factors.h"
#include "shaded_colour.h"

extern "C" int Anisotropic(Color* result, RenderState* state, AnisotropicParams* params);
extern "C" void Anisotropic_init(RenderState* state, AnisotropicParams* params, int* request);

namespace {

class AnisotropicTest : public MaterialTest {
  protected:
    void SetUp() override {
        MaterialTest::SetUp();
        material.fixed.mode = 2;
        material.fixed.shiny = 10;
        material.fixed.ambient = {0.1f, 0.1f, 0.1f, 0.5f};
        material.fixed.diffuse = {0.5f, 0.5f, 0.5f, 1};
        material.fixed.specular = {0.2f, 0.2f, 0.2f, 1};
        material.lights = {7};
        params.spacing = 3;
        params.height = 0.6f;
        params.gain = 1;
        fake_host.arriving_lights[7] = {{1, 1, 1, 1}, {0, 0, 1}, 1};
    }
    Color shade() {
        params.material = *material.build();
        Color result = {9, 9, 9, 9};
        EXPECT_EQ(Anisotropic(&result, &hit.state, &params), 1);
        return result;
    }
    Hit hit; // looking down the normal
    MaterialBlock material;
    AnisotropicParams params{};
};

TEST_F(AnisotropicTest, StartUpLineAndNoInstanceInits) {
    int request = 0;
    Anisotropic_init(&hit.state, nullptr, &request);
    EXPECT_EQ(request, 0);
    ASSERT_EQ(fake_host_messages().size(), 1u);
    EXPECT_EQ(fake_host_messages()[0],
              "mi_info: Name: KX_Anisotropic, Module: MATERIAL_SHADERS, Version: 1.02\n");
}

TEST_F(AnisotropicTest, LightAlongTheView) {
    const Color result = shade();
    // Diffuse (0.879560 * 1.6 + 1.4) / 3; specular (0.25 Ic / 3.2 * 1.6 + 1.4) / 3 with Ic the
    // kernel's cosine integral over -0.927295..0.927295.
    const double u = 0.83255461 / std::acos(std::pow(2.0, -0.1));
    const double ic = groove_kernel_integrals(u, -0.927295, 0.927295).cosine;
    const float d = (0.879560f * 1.6f + 1.4f) / 3;
    const float s = static_cast<float>((0.25 * ic / 3.2 * 1.6 + 1.4) / 3);
    EXPECT_RGBA(result, 0.1f + 0.5f * d + 0.2f * s, 0.1f + 0.5f * d + 0.2f * s,
                0.1f + 0.5f * d + 0.2f * s, 1);
    // Mode 1 and the diffuse-only list give no highlight.
    material.fixed.mode = 1;
    const Color diffuse_only = shade();
    EXPECT_NEAR(diffuse_only.r, 0.1f + 0.5f * d, 1e-5);
    material.fixed.mode = 2;
    material.diffuse_lights = material.lights;
    material.lights.clear();
    EXPECT_NEAR(shade().r, 0.1f + 0.5f * d, 1e-5);
}

TEST_F(AnisotropicTest, ClampsRgbButNotAlpha) {
    fake_host.arriving_lights[7].color = {10, 10, 10, 1};
    material.fixed.ambient = {-1, -1, 0.2f, 3};
    material.lights = {7, 8}; // 8 does not arrive and adds nothing
    const Color result = shade();
    EXPECT_EQ(result.r, 1);
    EXPECT_EQ(result.b, 1);
    // Half transparent, with a traced alpha of 3: alpha 0.5 + 1.5 stays above 1.
    material.lights = {8};
    material.fixed.transparency = 0.5f;
    fake_host.traced = {0, 0, 0, 3};
    const Color dark = shade();
    EXPECT_EQ(dark.r, 0);
    EXPECT_NEAR(dark.b, 0.1f, 1e-6);
    EXPECT_NEAR(dark.a, 2, 1e-6);
}

TEST_F(AnisotropicTest, FlatAndTransparentCopies) {
    material.fixed.mode = 0;
    EXPECT_RGBA_OF(shade(), 0.5f, 0.5f, 0.5f, 1);
    EXPECT_TRUE(fake_host.traced_lights.empty());
    material.fixed.mode = 2;
    hit.reduce_shading();
    EXPECT_RGBA_OF(shade(), 0.5f, 0.5f, 0.5f, 1);
    hit.state.reduced_shading = 0;
    // Fully transparent: nothing of its own, the refraction adds the traced colour in full.
    material.fixed.transparency = 1;
    fake_host.traced = {0.3f, 0.2f, 0.1f, 1};
    EXPECT_RGBA_OF(shade(), 0.3f, 0.2f, 0.1f, 1);
}

TEST_F(AnisotropicTest, ReflectionWeightedByTheGrooves) {
    material.fixed.mode = 1;
    material.fixed.reflectivity = 0.5f;
    material.lights.clear();
    fake_host.mirror_direction = {0, 0, 1};
    fake_host.traced = {0.4f, 0.4f, 0.4f, 1};
    const float d = (0.879560f * 1.6f + 1.4f) / 3;
    const double u = 0.83255461 / std::acos(std::pow(2.0, -0.1));
    const double ic = groove_kernel_integrals(u, -0.927295, 0.927295).cosine;
    const float s = static_cast<float>((0.25 * ic / 3.2 * 1.6 + 1.4) / 3);
    EXPECT_NEAR(shade().g, 0.05f + (d + s) * 0.5f * 0.4f, 1e-5);
    EXPECT_EQ(fake_host.count("trace_reflection"), 1);

    // Spent depth: only the scaling; reflectivity 0: the step is skipped altogether.
    hit.state.reflection_depth = 4;
    EXPECT_NEAR(shade().g, 0.05f, 1e-6);
    material.fixed.reflectivity = 0;
    EXPECT_NEAR(shade().g, 0.1f, 1e-6);
    EXPECT_EQ(fake_host.count("reflection_dir"), 1);
}

TEST_F(AnisotropicTest, ShadowRays) {
    hit.state.ray_type = RAY_SHADOW;
    hit.aim_at_light(7);
    material.fixed.diffuse = {1, 0.5f, 0, 1};
    material.fixed.transparency = 0.25f;
    Color filter = {1, 1, 1, 1};
    params.material = *material.build();
    // The shadow's light is in the list: the shadow step filters.
    EXPECT_EQ(Anisotropic(&filter, &hit.state, &params), 1);
    EXPECT_RGB(filter, 0.5f, 0.25f, 0);
    EXPECT_EQ(fake_host.count("trace_shadow_seg"), 0);
    // A light the material does not list passes unfiltered, after the segment step.
    hit.select_segment_shadows();
    hit.aim_at_light(9);
    filter = {1, 1, 1, 1};
    EXPECT_EQ(Anisotropic(&filter, &hit.state, &params), 1);
    EXPECT_RGB(filter, 1, 1, 1);
    EXPECT_EQ(fake_host.count("trace_shadow_seg"), 1);
}

} // namespace
