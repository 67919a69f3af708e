// NewLambert's rough diffuse light, RefMat's weighted reflection and refraction pass, and
// driveRefraction's texture-scaled index of refraction, with values worked out by hand.
#include <gtest/gtest.h>

#include "KX_DriveRefraction.h"
#include "KX_NewLambert.h"
#include "KX_ReflectionMultiPass.h"
#include "shading_fixtures.h"
#include "shaded_colour.h"

extern "C" {
int NewLambert(Color* result, RenderState* state, NewLambertParams* params);
int RefMat(Color* result, RenderState* state, RefMatParams* params);
int driveRefraction(Color* result, RenderState* state, DriveRefractionParams* params);
void driveRefraction_init(RenderState* state, DriveRefractionParams* params, int* request);
}

namespace {

class SmallMaterials : public MaterialTest {
  protected:
    Hit hit;
    MaterialBlock material;
};

TEST(RoughDiffuse, Terms) {
    const RoughDiffuseTerms rough = rough_diffuse_terms(1);
    EXPECT_NEAR(rough.a, 0.624060f, 1e-6);
    EXPECT_NEAR(rough.b, 0.412844f, 1e-6);
    const RoughDiffuseTerms smooth = rough_diffuse_terms(0);
    EXPECT_EQ(smooth.a, 1);
    EXPECT_EQ(smooth.b, 0);
}

TEST_F(SmallMaterials, NewLambert) {
    material.fixed.mode = 2; // still no highlight
    material.fixed.ambient = {0.1f, 0.1f, 0.1f, 1};
    material.fixed.diffuse = {1, 0.5f, 0.25f, 1};
    material.lights = {7};
    NewLambertParams params{};
    params.material = *material.build();
    params.diffuse_scale = 0.5f;
    fake_host.arriving_lights[7] = {{1, 1, 1, 1}, {0.6f, 0, 0.8f}, 0.8f};
    Color result;

    // Roughness 0: Lambert times diffuse_scale.
    EXPECT_EQ(NewLambert(&result, &hit.state, &params), 1);
    EXPECT_RGBA(result, 0.1f + 0.4f, 0.1f + 0.2f, 0.1f + 0.1f, 1);
    EXPECT_EQ(fake_host.count("phong"), 0);

    // Roughness 1, view down the normal: g = 0.8 * -1 + 0.8 = 0, the A term alone.
    params.roughness = 1;
    NewLambert(&result, &hit.state, &params);
    EXPECT_NEAR(result.r, 0.1f + 0.624060f * 0.5f * 0.8f, 1e-5);

    // A tilted view: g = 0.8 * -0.8 + 1 = 0.36, both angles 0.6435 (sin 0.6, tan 0.75):
    // f = (0.624060 + 0.412844 * 0.36 * 0.6 * 0.75) * 0.5 * 0.8.
    hit.state.direction = {-0.6f, 0, -0.8f};
    hit.state.normal_dot_dir = -0.8f;
    NewLambert(&result, &hit.state, &params);
    EXPECT_NEAR(result.r, 0.1f + (0.624060f + 0.412844f * 0.162f) * 0.4f, 1e-5);

    // A view nearer the normal than the light: g = 0.8 * -0.96 + 0.936 = 0.168; theta_r =
    // acos 0.96 (sin 0.28, tan 0.291667) is beta, theta_i = 0.6435 (sin 0.6) is alpha:
    // f = (0.624060 + 0.412844 * 0.168 * 0.6 * 0.291667) * 0.4.
    hit.state.direction = {-0.28f, 0, -0.96f};
    hit.state.normal_dot_dir = -0.96f;
    NewLambert(&result, &hit.state, &params);
    EXPECT_NEAR(result.r, 0.1f + (0.624060f + 0.412844f * 0.0294f) * 0.4f, 1e-5);

    // Both lists alike; the colour is clamped.
    material.lights.clear();
    material.diffuse_lights = {7, 7, 7, 7};
    params.material = *material.build();
    NewLambert(&result, &hit.state, &params);
    EXPECT_EQ(result.r, 1);
}

class RefMatTest : public SmallMaterials {
  protected:
    void SetUp() override {
        SmallMaterials::SetUp();
        material.fixed.reflectivity = 0.5f;
        material.fixed.transparency = 0.25f;
        fake_host.traced = {0.4f, 0.2f, 0.1f, 1};
        params.refraction_weight = 2;
        params.reflection_weight = 1;
    }
    Color shade() {
        params.material = *material.build();
        Color result = {9, 9, 9, 9};
        EXPECT_EQ(RefMat(&result, &hit.state, &params), 1);
        return result;
    }
    RefMatParams params{};
};

TEST_F(RefMatTest, WeightsMultiplyTheTracedParts) {
    hit.state.ior_to = 3;
    hit.state.ior_from = 2;
    // 2 * 0.25 * traced + 1 * 0.5 * traced; no illumination.
    EXPECT_RGBA_OF(shade(), 0.4f, 0.2f, 0.1f, 1);
    EXPECT_EQ(fake_host.count("trace_transparent"), 1); // equal indices
    EXPECT_EQ(fake_host.first("trace_reflection")->ior_to, 1); // from ior_from during the trace
    EXPECT_EQ(hit.state.ior_to, 1);                        // as the index step left it
    EXPECT_EQ(hit.state.refraction_depth, -1);            // lowered and left so

    params.reflection_weight = 0;
    EXPECT_RGBA_OF(shade(), 0.2f, 0.1f, 0.05f, 1);
    params.refraction_weight = 0;
    EXPECT_RGBA_OF(shade(), 0, 0, 0, 0);
}

TEST_F(RefMatTest, AlphaTellsWhetherAnythingWasTraced) {
    fake_host.trace_result = 0;
    EXPECT_RGBA_OF(shade(), 0, 0, 0, 0);
    // Reflectivity 0 and no refraction weight: nothing, however large the reflection weight.
    fake_host.trace_result = 1;
    fake_host.calls.clear();
    material.fixed.reflectivity = 0;
    params.refraction_weight = 0;
    params.reflection_weight = 100;
    EXPECT_RGBA_OF(shade(), 0, 0, 0, 0);
    EXPECT_EQ(fake_host.count("reflection_dir"), 0);
}

TEST_F(RefMatTest, EnvironmentOnlyReflection) {
    material.fixed.reflect_env_only = 1;
    hit.state.volume_tag = 12;
    params.refraction_weight = 0;
    EXPECT_RGBA_OF(shade(), 0.2f, 0.1f, 0.05f, 1);
    ASSERT_EQ(fake_host.count("trace_environment"), 1);
    EXPECT_EQ(fake_host.first("trace_environment")->volume_tag, 0u);
    EXPECT_EQ(hit.state.volume_tag, 12u);
    EXPECT_EQ(fake_host.count("trace_reflection"), 0);
}

TEST_F(RefMatTest, RefractionDirections) {
    material.fixed.ior = 1.5f;
    params.reflection_weight = 0;
    // Total internal reflection while tracing: the mirror, with ior_to left at ior_from.
    fake_host.refraction_found = false;
    EXPECT_RGBA_OF(shade(), 0.2f, 0.1f, 0.05f, 1);
    EXPECT_EQ(fake_host.count("trace_reflection"), 1);
    EXPECT_EQ(hit.state.ior_to, hit.state.ior_from);
    // Tracing off: refracted along the incoming ray, the outer shader cleared for the trace.
    hit.options.trace_enabled = 0;
    hit.state.outer_shader_tag = 5;
    shade();
    const RendererCall* refraction = fake_host.first("trace_refraction");
    ASSERT_NE(refraction, nullptr);
    EXPECT_VEC(refraction->direction, 0, 0, -1);
    EXPECT_EQ(refraction->outer_shader_tag, 0u);
    EXPECT_EQ(hit.state.outer_shader_tag, 5u);
}

class DriveRefractionTest : public SmallMaterials {
  protected:
    void SetUp() override {
        SmallMaterials::SetUp();
        material.fixed.ior = 1.5f;
        material.layers = {layer_of(5)};
        fake_host.texture = [this](Tag, Vector3, Color* t) {
            *t = texel;
            return 1;
        };
    }
    float shaded_ior() {
        params.material = *material.build();
        Color result;
        EXPECT_EQ(driveRefraction(&result, &hit.state, &params), 1);
        EXPECT_EQ(params.material.ior, 1.5f); // the block itself is not changed
        return hit.state.ior_to;              // an eye ray enters: the outgoing index
    }
    Color texel = {0.3f, 0.6f, 0.6f, 0.8f};
    DriveRefractionParams params{};
};

TEST_F(DriveRefractionTest, IndexScaledByTheLayer) {
    const struct {
        int layer, from_alpha;
        Color texel;
        float ior;
    } cases[] = {
        {0, 0, {0.3f, 0.6f, 0.6f, 0.8f}, 1.5f},      // off
        {1, 0, {0.3f, 0.6f, 0.6f, 0.8f}, 0.75f},     // intensity 0.5
        {1, 1, {0.3f, 0.6f, 0.6f, 0.8f}, 1.2f},      // alpha 0.8
        {1, 1, {0.3f, 0.6f, 0.6f, 0}, 0},            // alpha 0
        {2, 0, {0.3f, 0.6f, 0.6f, 0.8f}, 1.5f},      // no such layer
        {-1, 0, {0.3f, 0.6f, 0.6f, 0.8f}, 1.5f},
        {1, 0, {0, 0, 0, -1}, 1.5f},                  // the failed-texture colour
        {1, 0, {0.3f, 0.6f, 0.6f, -0.001f}, 0.75f}, // still takes part
    };
    for (const auto& c : cases) {
        params.ior_layer = c.layer;
        params.ior_from_alpha = c.from_alpha;
        texel = c.texel;
        EXPECT_NEAR(shaded_ior(), c.ior, 1e-6) << c.layer << " " << c.from_alpha;
    }
}

TEST_F(DriveRefractionTest, OffIsExactlyTheBaseMaterial) {
    material.fixed.mode = 1;
    material.fixed.ambient = {0.1f, 0.2f, 0.3f, 1};
    material.fixed.diffuse = {0.5f, 0.5f, 0.5f, 1};
    material.fixed.transparency = 0.5f;
    material.layers[0].diffuse_weight = 1;
    material.lights = {7};
    fake_host.light_samples[7] = 1;
    fake_host.light_cosine = 0.5f;
    fake_host.traced = {1, 1, 1, 1};
    params.material = *material.build();
    Color result;
    driveRefraction(&result, &hit.state, &params);
    // diffuse textured to the texel, lit at 0.5, half transparent, unclamped sum
    EXPECT_RGBA(result, (0.1f + 0.15f) * 0.5f + 0.5f, (0.2f + 0.3f) * 0.5f + 0.5f,
                (0.3f + 0.3f) * 0.5f + 0.5f, 1);
    EXPECT_EQ(fake_host.first("refraction_dir")->scalar_b, 1.5f);

    int request = 0;
    driveRefraction_init(&hit.state, nullptr, &request);
    EXPECT_EQ(request, 1);
    EXPECT_EQ(fake_host_messages().back(),
              "mi_info: Name: KX_DriveRefraction, Module: MATERIAL_SHADERS, Version: 1.00\n");
}

} // namespace
