// The base material shader, its photon shader and its shadow name.
#include "shading_fixtures.h"
#include "material.h"

namespace {

// The lambda keeps its own copy of texel, so the answer stays valid after this helper returns. Its
// return value of 1 reports the look-up as found.
void texture_gives(Color texel) {
    fake_host.texture = [texel](Tag, Vector3, Color* out) {
        *out = texel;
        return 1;
    };
}

using SoftMaterial = MaterialTest;

// In the older generation the elements lie after the renderer's block, so a copy of the fixed
// part reaches them only through the block: all three layers still apply.
TEST_F(SoftMaterial, EveryTextureLayerOfTheBlockApplies) {
    Hit hit;
    texture_gives({0, 0, 0, 1});
    MaterialBlock block;
    // In mode 0 the diffuse colour is the result as it stands, so with no irradiance set the
    // expected value shows the layers' work alone.
    block.fixed.mode = 0;
    block.fixed.diffuse = {1, 1, 1, 0.5f};
    TextureLayer halve = layer_of(1);
    halve.blend = 0.5f;
    halve.diffuse_weight = 1;
    block.layers = {halve, halve, halve};
    block.padding = 1;
    MaterialParams* params = block.build();
    Color result{};
    EXPECT_EQ(soft_material(&result, &hit.state, params), 1);
    // Each layer moves the diffuse colour halfway to the black texel: 1, then 0.5, 0.25 and 0.125.
    // Alpha is 1, not the 0.5 of the block's diffuse colour.
    EXPECT_RGBA(result, 0.125f, 0.125f, 0.125f, 1);
    EXPECT_EQ(fake_host.count("lookup"), 3);
    EXPECT_FLOAT_EQ(params->diffuse.r, 1.0f); // the block itself is not shaded
}

TEST_F(SoftMaterial, ShadowOfAMaterialThatDoesNotCast) {
    Hit hit;
    hit.state.ray_type = RAY_SHADOW;
    hit.aim_at_light(5);
    texture_gives({0, 0, 0, 1});
    MaterialBlock block;
    // The ray aims at light 5 while the block lists only light 6, so the material casts no shadow
    // for it.
    block.lights = {6};
    block.layers = {layer_of(1)};
    Color result = {0.5f, 0.5f, 0.5f, 1};
    EXPECT_EQ(soft_material(&result, &hit.state, block.build()), 1);
    EXPECT_RGBA(result, 0.5f, 0.5f, 0.5f, 1);
    // The block has a texture layer, yet no call is recorded: the list check has to come before
    // any texture look-up, and the colour passes unchanged.
    EXPECT_TRUE(fake_host.calls.empty());
}

TEST_F(SoftMaterial, SegmentShadowRunsBeforeTheFilter) {
    for (bool segments : {false, true}) {
        reset_fake_host();
        Hit hit;
        hit.state.ray_type = RAY_SHADOW;
        hit.aim_at_light(5);
        if (segments) hit.select_segment_shadows();
        // This has to follow reset_fake_host. It is set in both rounds, so the round without
        // segments also proves that the filter is not picked up by accident.
        fake_host.segment_filter = {0.5f, 0.5f, 0.5f, 1};
        MaterialBlock block;
        block.lights = {5};
        block.fixed.diffuse = {1, 0.5f, 0, 1};
        block.fixed.transparency = 0.75f;
        block.fixed.ior = 1.5f;
        Color result = {1, 1, 1, 1};
        EXPECT_EQ(soft_material(&result, &hit.state, block.build()), 1);
        const float seg = segments ? 0.5f : 1.0f;
        // A transparency of 0.75 lifts the diffuse colour (1, 0.5, 0) halfway to white, giving the
        // filter (1, 0.75, 0.5). With segment shadows on, the light arrives already halved and the
        // filter multiplies that.
        EXPECT_RGB(result, seg * 1.0f, seg * 0.75f, seg * 0.5f);
        EXPECT_EQ(fake_host.count("trace_shadow_seg"), segments ? 1 : 0);
        if (segments) {
            // The segment trace already sees the material's own index, so the refraction indices
            // must be set before it is called.
            EXPECT_FLOAT_EQ(fake_host.first("trace_shadow_seg")->ior_to, 1.5f);
        }
    }
}

TEST_F(SoftMaterial, EyeRayOnAConstantMaterial) {
    Hit hit;
    fake_host.irradiance = {1, 1, 1, 1};
    fake_host.traced = {1, 1, 1, 1};
    MaterialBlock block;
    block.fixed.mode = 0;
    block.fixed.diffuse = {0.5f, 0.5f, 0.5f, 0};
    block.fixed.reflectivity = 0.5f;
    Color result{};
    EXPECT_EQ(soft_material(&result, &hit.state, block.build()), 1);
    // (0.5 + 0.5 / pi) halved by the reflectivity, plus half the reflected white.
    const float lit = 0.5f + 0.5f * 0.3183099f;
    // With numbers: lit is about 0.659, half of it 0.330, and the reflected half brings each
    // channel to about 0.830. Alpha ends at 1 although the diffuse alpha is 0.
    EXPECT_RGBA(result, lit * 0.5f + 0.5f, lit * 0.5f + 0.5f, lit * 0.5f + 0.5f, 1);
    EXPECT_FLOAT_EQ(hit.state.ior_to, 1.0f);
    EXPECT_EQ(soft_shadow(&result, &hit.state, block.build()), 1);
    EXPECT_EQ(soft_material_version(), 1);
    EXPECT_EQ(soft_material_photon_version(), 1);
    EXPECT_EQ(soft_shadow_version(), 1);
}

// Both shaders agree on which kinds are photons, so none passes back and forth.
TEST_F(SoftMaterial, PhotonKindsAreOneSet) {
    for (int type = 0; type < 24; ++type) {
        reset_fake_host();
        Hit hit;
        hit.state.ray_type = type;
        fake_host.scatter_kind = 0;
        MaterialBlock block;
        // Mode 0 would make the photon shader return before it chooses a scatter kind, and the
        // counts below would be 0 for photons too.
        block.fixed.mode = 1;
        block.fixed.diffuse = {0.5f, 0.5f, 0.5f, 1};
        MaterialParams* params = block.build();
        Color result = {1, 1, 1, 1};
        // The base shader is called even for photon kinds. The count of 1 shows that it hands
        // those on to the photon shader, once.
        soft_material(&result, &hit.state, params);
        const bool photon = (type >= 8 && type <= 15) || type == 18 || type == 19;
        EXPECT_EQ(is_photon_ray(type), photon) << type;
        EXPECT_EQ(fake_host.count("choose_scatter"), photon ? 1 : 0) << type;
        // Clearing the recorded calls here keeps the second count from including the first
        // shader's call.
        reset_fake_host();
        soft_material_photon(&result, &hit.state, params);
        EXPECT_EQ(fake_host.count("choose_scatter"), photon ? 1 : 0) << type;
    }
}

TEST_F(MaterialTest, PhotonEnergyNormalize) {
    MaterialParams copy{};
    copy.diffuse = {0.8f, 0.8f, 0.8f, 0.3f};
    copy.specular = {0.5f, 0.5f, 0.5f, 0.2f};
    copy.transparency = 0.7f;
    copy.reflectivity = 0.6f;
    photon_energy_normalize(&copy);
    // Diffuse and specular add up to 1.3 in each channel, which is above 1, so both are divided by
    // 1.3001. Their alphas stay out of it.
    EXPECT_RGBA(copy.diffuse, 0.8f / 1.3001f, 0.8f / 1.3001f, 0.8f / 1.3001f, 0.3f);
    EXPECT_RGBA(copy.specular, 0.5f / 1.3001f, 0.5f / 1.3001f, 0.5f / 1.3001f, 0.2f);
    // Transparency is divided by its sum with reflectivity, 0.7 + 0.6 = 1.3. The tolerance is
    // tight enough to tell this divisor from the 1.3001 used for the colours.
    EXPECT_NEAR(copy.transparency, 0.7f / 1.3f, 1e-6);
    EXPECT_FLOAT_EQ(copy.reflectivity, 0.6f);

    MaterialParams low{};
    // The largest channel is 0.3 and specular is black, so the sum stays below 1 and the colours
    // are left alone. Negative scalars are raised to 0.
    low.diffuse = {0.3f, 0.2f, 0.1f, 1};
    low.transparency = -0.5f;
    low.reflectivity = -1;
    photon_energy_normalize(&low);
    EXPECT_EQ(low.transparency, 0.0f);
    EXPECT_EQ(low.reflectivity, 0.0f);
    EXPECT_RGB(low.diffuse, 0.3f, 0.2f, 0.1f);
}

using Photons = MaterialTest;

struct PhotonCase {
    int scatter_kind;
    const char* sent_as; // null: nothing sent on
    Color energy;        // incoming (1, 0.5, 0.25) times the named colour
    // The shader's own return value: 7 in the rows where a photon is sent on, 1 where it ends
    // here.
    int returned;
};

TEST_F(Photons, ScatterKinds) {
    const PhotonCase cases[] = {
        {10, "photon_reflection_specular", {0.2f, 0.1f, 0.05f, 1}, 7},
        {12, "photon_reflection_diffuse", {0.6f, 0.3f, 0.15f, 1}, 7},
        {15, "photon_transmission_diffuse", {0.6f, 0.3f, 0.15f, 1}, 7},
        {13, "photon_transmission_specular", {0.2f, 0.1f, 0.05f, 1}, 7},
        {11, nullptr, {}, 1},
        {14, nullptr, {}, 1},
    };
    for (const PhotonCase& c : cases) {
        reset_fake_host();
        fake_host.scatter_kind = c.scatter_kind;
        Hit hit;
        hit.state.ray_type = RAY_PHOTON_REFLECT_DIFFUSE;
        MaterialBlock block;
        // Mode 2 keeps the specular colour. Mode 1 would black it out and the two specular rows
        // would expect the wrong energy.
        block.fixed.mode = 2;
        // Diffuse 0.6 plus specular 0.2 stays below 1, so normalising changes nothing and the
        // table can use the plain products, such as 0.6 * 0.25 = 0.15.
        block.fixed.diffuse = {0.6f, 0.6f, 0.6f, 1};
        block.fixed.specular = {0.2f, 0.2f, 0.2f, 1};
        block.fixed.transparency = 0.4f;
        block.fixed.ior = 1.5f;
        Color energy = {1, 0.5f, 0.25f, 1};
        EXPECT_EQ(soft_material_photon(&energy, &hit.state, block.build()), c.returned);
        // The photon is stored in every row, including those that send nothing on, so storing does
        // not depend on the chosen kind.
        EXPECT_EQ(fake_host.count("store_photon"), 1);
        EXPECT_FLOAT_EQ(fake_host.first("choose_scatter")->scalar_a, 0.4f);
        if (c.sent_as) {
            const RendererCall* sent = fake_host.first(c.sent_as);
            // This stops the test when the call is missing, because the next line reads through
            // the pointer.
            ASSERT_NE(sent, nullptr) << c.sent_as;
            EXPECT_RGB(sent->color, c.energy.r, c.energy.g, c.energy.b);
        }
    }
}

TEST_F(Photons, SpecularTransmission) {
    Hit hit;
    hit.state.ray_type = RAY_PHOTON_REFLECT_DIFFUSE;
    fake_host.scatter_kind = 13;
    MaterialBlock block;
    block.fixed.mode = 1;
    block.fixed.diffuse = {0.5f, 0.5f, 0.5f, 1};
    block.fixed.ior = 1.0f; // equal indices: sent on as transparent
    Color energy = {1, 1, 1, 1};
    EXPECT_EQ(soft_material_photon(&energy, &hit.state, block.build()), 7);
    EXPECT_EQ(fake_host.count("photon_transparent"), 1);

    reset_fake_host();
    fake_host.scatter_kind = 13;
    fake_host.transmission_found = false;
    // The index now differs from the outside, so a transmitted direction is needed. The fake finds
    // none, and the shader returns 0 with nothing sent on.
    block.fixed.ior = 1.5f;
    EXPECT_EQ(soft_material_photon(&energy, &hit.state, block.build()), 0);
    EXPECT_FLOAT_EQ(fake_host.first("transmission_dir_specular")->scalar_b, 1.5f);
    EXPECT_EQ(fake_host.count("photon_transmission_specular"), 0);
}

TEST_F(Photons, ConstantMaterialsAndDimColoursStoreNothing) {
    Hit hit;
    hit.state.ray_type = RAY_PHOTON_REFLECT_DIFFUSE;
    MaterialBlock block;
    block.fixed.mode = 0;
    block.fixed.diffuse = {1, 1, 1, 1};
    Color energy = {1, 1, 1, 1};
    // Mode 0 returns 1 before any renderer call, even though the diffuse colour is white.
    EXPECT_EQ(soft_material_photon(&energy, &hit.state, block.build()), 1);
    EXPECT_TRUE(fake_host.calls.empty());

    block.fixed.mode = 1;
    block.fixed.diffuse = {0.0001f, 0.0001f, 0.0001f, 1};
    block.fixed.specular = {1, 1, 1, 1}; // mode 1 blacks the specular colour out
    fake_host.scatter_kind = 10;
    soft_material_photon(&energy, &hit.state, block.build());
    // A diffuse colour of 0.0001 is too dim to be worth storing, but the photon is still
    // scattered, as the black specular photon below shows.
    EXPECT_EQ(fake_host.count("store_photon"), 0);
    EXPECT_RGB(fake_host.first("photon_reflection_specular")->color, 0, 0, 0);
}

} // namespace
