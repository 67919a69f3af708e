// The shading models as their callers use them, in the generation this file is compiled for (it
// is built once per generation): the two outputs of mi_fresnel_specular, and the older
// generation's own mi_blinn_specular.
#include <cmath>
#include <gtest/gtest.h>

#include "renderer.h"

namespace {

// Seen straight on, lit from 45 degrees above: the half vector lies 22.5 degrees off the normal.
const Vector3 normal{0, 0, 1};
const float half_angle_cosine = std::cos(static_cast<float>(M_PI) / 8);

RenderState straight_on() {
    RenderState state{};
    state.direction = {0, 0, -1};
    state.normal = normal;
    state.normal_dot_dir = -1;
    return state;
}

} // namespace

TEST(ShadingModels, FresnelSpecularGivesTheSpecularAndTheFresnelFactorApart) {
    RenderState state = straight_on();
    Vector3 to_light{0, static_cast<float>(M_SQRT1_2), static_cast<float>(M_SQRT1_2)};
    float specular = -1, fresnel = -1;
    // Glass seen head on reflects ((1.5 - 1) / (1.5 + 1))^2 = 0.04.
    EXPECT_EQ(mi_fresnel_specular(&specular, &fresnel, 10, &state, &to_light, 1.0, 1.5), 1);
    EXPECT_NEAR(specular, std::pow(half_angle_cosine, 10), 1e-5);
    EXPECT_NEAR(fresnel, 0.04, 1e-5);
    // Equal indices, as the container shaders pass them: no Fresnel reflection, the same highlight.
    EXPECT_EQ(mi_fresnel_specular(&specular, &fresnel, 10, &state, &to_light, 1.0, 1.0), 1);
    EXPECT_NEAR(specular, std::pow(half_angle_cosine, 10), 1e-5);
    EXPECT_NEAR(fresnel, 0, 1e-6);
    // A light behind the surface gives no highlight.
    Vector3 behind{0, 0, -1};
    EXPECT_EQ(mi_fresnel_specular(&specular, &fresnel, 10, &state, &behind, 1.0, 1.5), 0);
    EXPECT_EQ(specular, 0);
}

#if SHADER_INTERFACE_OLDER
TEST(ShadingModels, OlderBlinnTakesTheLightTheViewerTheNormalAnExponentAndAnIndex) {
    Vector3 to_light{0, static_cast<float>(M_SQRT1_2), static_cast<float>(M_SQRT1_2)};
    Vector3 to_viewer{0, 0, 1}, n = normal;
    const float expected = std::pow(half_angle_cosine, 10);
    EXPECT_NEAR(mi_blinn_specular(&to_light, &to_viewer, &n, 10, 1.5f), expected, 1e-5);
    // The index does not dim the highlight: an index of 1 keeps it.
    EXPECT_NEAR(mi_blinn_specular(&to_light, &to_viewer, &n, 10, 1.0f), expected, 1e-5);
    // Light or viewer below the surface: none.
    Vector3 below{0, 0.6f, -0.8f};
    EXPECT_EQ(mi_blinn_specular(&below, &to_viewer, &n, 10, 1.5f), 0);
    EXPECT_EQ(mi_blinn_specular(&to_light, &below, &n, 10, 1.5f), 0);
}
#endif
