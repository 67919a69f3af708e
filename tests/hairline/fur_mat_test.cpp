// furMat's inside test: which rays of the path count, and the indices and volume it leaves.
#include <gtest/gtest.h>

#include <vector>

#include "KX_FurMat.h"

namespace {

constexpr Tag fur_volume = 7, outer_volume = 3, camera_volume = 9, behind_volume = 11;

struct PathRay {
    int ray_type;
    bool fur_mat; // shaded by this furMat instance
    float ior_to = 0, ior_from = 0;
    Tag volume = outer_volume;
};

struct InsideCase {
    const char* name;
    std::vector<PathRay> path; // the state first, then its parent, ...
    float ior_in, ior_out;
    Tag refraction_volume;
};

// The block's ior is 1.5; the hit state's own refraction volume starts as behind_volume.
const InsideCase inside_cases[] = {
    {"eye ray enters", {{RAY_EYE, true}}, 1.0f, 1.5f, behind_volume},
    {"enters from a medium", {{RAY_REFRACT, true}, {RAY_EYE, false, 1.3f}}, 1.3f, 1.5f,
     behind_volume},
    {"leaves by the ray that entered", {{RAY_REFRACT, true}, {RAY_EYE, true, 1.5f, 1.2f}}, 1.5f,
     1.2f, outer_volume},
    {"leaves into the vacuum", {{RAY_TRANSPARENT, true}, {RAY_EYE, true, 1.5f, 0}}, 1.5f, 1.0f,
     outer_volume},
    // The nearest counted ray of this material is the entry; the eye ray above makes the count 3.
    {"enters again",
     {{RAY_REFRACT, true}, {RAY_REFRACT, true, 1.5f, 1.5f, fur_volume}, {RAY_EYE, true, 1.5f, 1}},
     1.5f, 1.5f, behind_volume},
    // A light ray between never counts: shadow, refraction and eye make 3 without it; the
    // incoming index is still the parent's.
    {"light ray passed over",
     {{RAY_SHADOW, true}, {RAY_LIGHT, true, 1.4f}, {RAY_REFRACT, true}, {RAY_EYE, true}}, 1.4f,
     1.5f, behind_volume},
    {"other material not counted", {{RAY_TRANSPARENT, true}, {RAY_EYE, false, 1.0f}}, 1.0f, 1.5f,
     behind_volume},
    // A light ray of its own counts 0: leaving, with no entry, into the camera's volume.
    {"nothing counted", {{RAY_LIGHT, true}}, 1.5f, 1.0f, camera_volume},
};

TEST(FurMatInsideTest, CountsThePathOfThisMaterial) {
    for (const InsideCase& c : inside_cases) {
        CameraRecord camera{};
        camera.camera_volume = camera_volume;
        ShaderRecord fur_mat{}, other{};
        std::vector<RenderState> states(c.path.size());
        for (size_t k = 0; k < c.path.size(); ++k) {
            RenderState& s = states[k];
            s.camera = &camera;
            s.ray_type = c.path[k].ray_type;
            s.current_shader = c.path[k].fur_mat ? &fur_mat : &other;
            s.ior_to = c.path[k].ior_to;
            s.ior_from = c.path[k].ior_from;
            s.volume_tag = c.path[k].volume;
            s.parent = k + 1 < c.path.size() ? &states[k + 1] : nullptr;
        }
        RenderState& state = states[0];
        state.refraction_volume_tag = behind_volume;
        MaterialParams block{};
        block.ior = 1.5f;
        float ior_in = 0, ior_out = 0;
        fur_mat_refraction_index(&state, &block, &ior_in, &ior_out);
        EXPECT_FLOAT_EQ(ior_in, c.ior_in) << c.name;
        EXPECT_FLOAT_EQ(ior_out, c.ior_out) << c.name;
        EXPECT_FLOAT_EQ(state.ior_from, c.ior_in) << c.name;
        EXPECT_FLOAT_EQ(state.ior_to, c.ior_out) << c.name;
        EXPECT_EQ(state.refraction_volume_tag, c.refraction_volume) << c.name;
    }
}

// Entering a surface that has no volume behind it: the ray keeps the volume it is in.
TEST(FurMatInsideTest, EnteringWithoutAVolumeBehindKeepsTheRaysVolume) {
    CameraRecord camera{};
    ShaderRecord fur_mat{};
    RenderState state{};
    state.camera = &camera;
    state.current_shader = &fur_mat;
    state.ray_type = RAY_EYE;
    state.volume_tag = outer_volume;
    MaterialParams block{};
    block.ior = 1.5f;
    float ior_in = 0, ior_out = 0;
    fur_mat_refraction_index(&state, &block, &ior_in, &ior_out);
    EXPECT_EQ(state.refraction_volume_tag, outer_volume);
}

} // namespace
