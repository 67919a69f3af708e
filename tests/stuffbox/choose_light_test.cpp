// ChooseLight: the flag array its instance init builds from the two sets, what each flag lets a
// light give, the ambient tint, and the array's lifecycle.
#include <gtest/gtest.h>

#include <vector>

#include "KX_ChooseLight.h"
#include "shading_fixtures.h"
#include "shaded_colour.h"

extern "C" {
int ChooseLight(Color* result, RenderState* state, ChooseLightParams* params);
void ChooseLight_init(RenderState* state, ChooseLightParams* params, int* request);
void ChooseLight_exit(RenderState* state, ChooseLightParams* params);
}

namespace {

constexpr Tag key = 1, fill = 2, rim = 3, unlisted = 4;

class ChooseLightTest : public MaterialTest {
  protected:
    void SetUp() override {
        MaterialTest::SetUp();
    }
    void TearDown() override { ChooseLight_exit(&hit.state, &params); }

    void use_sets(std::vector<Tag> specular, std::vector<Tag> diffuse) {
        specular_tags = std::move(specular);
        diffuse_tags = std::move(diffuse);
        params.specular_set = {0, static_cast<int>(specular_tags.size()), specular_tags.data()};
        params.diffuse_set = {0, static_cast<int>(diffuse_tags.size()), diffuse_tags.data()};
    }
    std::vector<int> flags() {
        const int n = params.material.lights.count + params.material.diffuse_lights.count;
        if (params.light_flags == nullptr) return {};
        return std::vector<int>(params.light_flags, params.light_flags + n);
    }

    Hit hit;
    MaterialBlock material;
    ChooseLightParams params{};
    std::vector<Tag> specular_tags, diffuse_tags;
};

TEST_F(ChooseLightTest, FlagArray) {
    // lights: key, fill, rim, unlisted; diffuse_lights: fill, rim, unlisted.
    // key in both sets, fill diffuse only, rim specular only, unlisted in neither.
    const struct {
        int listed_only;
        std::vector<int> expected;
    } cases[] = {
        {0, {3, 1, 2, 3, 1, 1, 1}},
        {1, {3, 1, 2, 0, 1, 0, 0}},
    };
    material.lights = {key, fill, rim, unlisted};
    material.diffuse_lights = {fill, rim, unlisted};
    material.padding = 2; // elements counted from start
    params.material = *material.build();
    use_sets({rim, key}, {key, fill, 99});
    for (const auto& c : cases) {
        params.listed_only = c.listed_only;
        ChooseLight_init(&hit.state, &params, nullptr);
        EXPECT_EQ(flags(), c.expected) << "listed_only " << c.listed_only;
        ChooseLight_exit(&hit.state, &params);
        EXPECT_EQ(params.light_flags, nullptr);
    }
    EXPECT_EQ(fake_host.blocks_allocated, 2);
    EXPECT_EQ(fake_host.blocks_released, 2);
    // A second exit frees nothing twice.
    ChooseLight_exit(&hit.state, &params);
    EXPECT_EQ(fake_host.blocks_released, 2);
}

TEST_F(ChooseLightTest, EmptySetsAndNoLights) {
    material.lights = {key};
    material.diffuse_lights = {fill};
    params.material = *material.build();
    ChooseLight_init(&hit.state, &params, nullptr);
    EXPECT_EQ(flags(), (std::vector<int>{3, 1}));
    ChooseLight_exit(&hit.state, &params);
    params.listed_only = 1;
    ChooseLight_init(&hit.state, &params, nullptr);
    EXPECT_EQ(flags(), (std::vector<int>{0, 0}));
    ChooseLight_exit(&hit.state, &params);

    // No light at all: no array.
    params.material = *MaterialBlock().build();
    ChooseLight_init(&hit.state, &params, nullptr);
    EXPECT_EQ(params.light_flags, nullptr);
    EXPECT_EQ(fake_host.blocks_allocated, 2);
}

TEST_F(ChooseLightTest, StartUpLineAsksForInstanceInits) {
    int request = 0;
    ChooseLight_init(&hit.state, nullptr, &request);
    EXPECT_EQ(request, 1);
    ASSERT_EQ(fake_host_messages().size(), 1u);
    EXPECT_EQ(fake_host_messages()[0], "mi_info: Name: KX_ChooseLight, Module: MATERIAL_SHADERS, Version: 1.01\n");
}

class ChooseLightShading : public ChooseLightTest {
  protected:
    void SetUp() override {
        ChooseLightTest::SetUp();
        material.fixed.mode = 2;
        material.fixed.ambient = {0.1f, 0.1f, 0.1f, 1};
        material.fixed.diffuse = {0.5f, 0.5f, 0.5f, 1};
        material.fixed.specular = {1, 1, 1, 1};
        material.lights = {key};
        material.diffuse_lights = {fill};
        for (Tag light : {key, fill}) fake_host.arriving_lights[light] = {{1, 1, 1, 1}, {0, 0, 1}, 0.5f};
        fake_host.phong = 0.25f;
        fake_host.blinn = 0.125f;
    }
    Color shade(bool init = true) {
        params.material = *material.build();
        if (init) ChooseLight_init(&hit.state, &params, nullptr);
        Color result = {9, 9, 9, 9};
        EXPECT_EQ(ChooseLight(&result, &hit.state, &params), 1);
        ChooseLight_exit(&hit.state, &params);
        return result;
    }
};

TEST_F(ChooseLightShading, WhatEachFlagGives) {
    // Neither set, listed_only 0: key gives diffuse 0.25 and phong 0.25, fill diffuse 0.25.
    EXPECT_RGBA_OF(shade(), 0.85f, 0.85f, 0.85f, 1);
    // key in the specular set only, fill in neither, listed_only: the highlight alone.
    use_sets({key, fill}, {});
    params.listed_only = 1;
    EXPECT_RGBA_OF(shade(), 0.35f, 0.35f, 0.35f, 1);
    // ... which mode 1 does not give; mode 3 gives the second model's highlight.
    material.fixed.mode = 1;
    EXPECT_RGBA_OF(shade(), 0.1f, 0.1f, 0.1f, 1);
    material.fixed.mode = 3;
    EXPECT_RGBA_OF(shade(), 0.225f, 0.225f, 0.225f, 1);
    // Every light is traced, whatever its flag.
    EXPECT_EQ(fake_host.traced_lights.size(), 8u);
}

// Without the array (no instance init) every light gives both.
TEST_F(ChooseLightShading, NoArrayGivesFullLight) {
    params.listed_only = 1;
    EXPECT_RGBA_OF(shade(false), 0.85f, 0.85f, 0.85f, 1);
}

TEST_F(ChooseLightShading, AmbientTint) {
    material.fixed.mode = 1;
    material.lights.clear();
    material.diffuse_lights.clear();
    material.fixed.ambience = {0.5f, 0.5f, 0.5f, 1};
    EXPECT_RGB_OF(shade(), 0.05f, 0.05f, 0.05f);
    // The tint stands in for ambience; (1, 1, 1) leaves the textured ambient as it is.
    params.tint_ambient = 1;
    params.ambient_tint = {1, 1, 1, 0};
    EXPECT_RGB_OF(shade(), 0.1f, 0.1f, 0.1f);
    params.ambient_tint = {2, 1, 0, 0};
    EXPECT_RGB_OF(shade(), 0.2f, 0.1f, 0);
    // Layers still texture the ambient colour before the tint.
    material.layers = {layer_of(5)};
    material.layers[0].ambient_weight = 1;
    fake_host.texture = [](Tag, Vector3, Color* texel) {
        *texel = {0.4f, 0.4f, 0.4f, 1};
        return 1;
    };
    EXPECT_RGB_OF(shade(), 0.8f, 0.4f, 0);
}

TEST_F(ChooseLightShading, ColourIsNotClamped) {
    fake_host.arriving_lights[key].color = {10, 10, 10, 1};
    EXPECT_GT(shade().r, 1);
}

} // namespace
