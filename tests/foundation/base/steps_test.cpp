// The material pipeline steps, run against both generations' builds.
#include <cmath>

#include "shading_fixtures.h"
#include "material.h"

namespace {

// A texture that answers every look-up with one texel.
void texture_gives(Color texel) {
    fake_host.texture = [texel](Tag, Vector3, Color* out) {
        *out = texel;
        return 1;
    };
}

using ShadowFilter = MaterialTest;

TEST_F(ShadowFilter, TransparencyScalesThroughTheDiffuseColour) {
    struct Case {
        float transparency;
        Color expected;
        int passes;
    } cases[] = {
        {0.25f, {0.5f, 0.25f, 0, 0.7f}, 1},
        {0.75f, {1, 0.75f, 0.5f, 0.7f}, 1},
        {0.0f, {0, 0, 0, 0.7f}, 0},
    };
    for (const Case& c : cases) {
        MaterialParams copy{};
        // Below one half the filter is the diffuse colour times twice the transparency: 0.25 gives
        // (0.5, 0.25, 0). Above it, the colour moves towards white by twice the transparency less
        // 1: 0.75 goes half the way, to (1, 0.75, 0.5).
        copy.diffuse = {1, 0.5f, 0, 1};
        copy.transparency = c.transparency;
        Color result = {1, 1, 1, 0.7f};
        // The return value tells whether light still gets through: 0 goes with the black result of
        // the opaque case. The result's alpha of 0.7 is kept throughout.
        EXPECT_EQ(mi_mtl_compute_shadow(&result, &copy), c.passes) << c.transparency;
        EXPECT_RGBA(result, c.expected.r, c.expected.g, c.expected.b, c.expected.a);
    }
}

using CastingTest = MaterialTest;

TEST_F(CastingTest, EitherListNamesTheShadowsLight) {
    struct Case {
        // A match in one list is enough. Two lists without light 5, or two empty ones, mean that
        // no shadow is cast.
        std::vector<Tag> lights, diffuse_lights;
        int casts;
    } cases[] = {
        {{3, 5}, {}, 1},
        {{}, {5}, 1},
        {{3}, {4}, 0},
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        Hit hit;
        hit.state.ray_type = RAY_SHADOW;
        hit.aim_at_light(5);
        MaterialBlock block;
        block.lights = c.lights;
        block.diffuse_lights = c.diffuse_lights;
        EXPECT_EQ(mi_mtl_is_casting_shadow(&hit.state, block.build()), c.casts);
        // Nothing may stay pinned after the call, whether the search ended on a match or ran
        // through both lists.
        EXPECT_EQ(fake_host.pinned, 0);
    }
}

#if SHADER_INTERFACE_OLDER
TEST_F(CastingTest, OlderListMayNameTheLightInstance) {
    Hit hit;
    hit.aim_at_light(5); // instance 1005
    MaterialBlock block;
    // The list holds the instance tag 1005 and not the light's own tag 5, so comparing with the
    // light alone would miss it.
    block.diffuse_lights = {1005};
    EXPECT_EQ(mi_mtl_is_casting_shadow(&hit.state, block.build()), 1);
    EXPECT_EQ(fake_host.pinned, 0);
}
#endif

using RefractionIndex = MaterialTest;

// A glass sphere: the eye ray enters from air, the refraction ray inside leaves into air.
TEST_F(RefractionIndex, GlassSphereEnteringAndLeaving) {
    Hit eye;
    eye.state.volume_tag = 21;
    MaterialBlock glass;
    glass.fixed.ior = 1.5f;
    MaterialParams* block = glass.build();
    // The two indices come back through these and are also written into the state, which later
    // rays read through their parent pointer.
    float in = 0, out = 0;
    mi_mtl_refraction_index(&eye.state, block, &in, &out);
    EXPECT_FLOAT_EQ(in, 1.0f);
    EXPECT_FLOAT_EQ(out, 1.5f);
    EXPECT_FLOAT_EQ(eye.state.ior_from, 1.0f);
    EXPECT_FLOAT_EQ(eye.state.ior_to, 1.5f);
    // On entering, the state records the volume the ray came from, 21, so that the leaving ray can
    // find it again.
    EXPECT_EQ(eye.state.refraction_volume_tag, 21u);

    // The copy keeps the same current shader and gets the eye state as its parent. Together with
    // the refraction type, this makes it a passage through the same material, so the ray counts as
    // inside.
    RenderState inside = eye.state;
    inside.parent = &eye.state;
    inside.ray_type = RAY_REFRACT;
    inside.volume_tag = 22;
    // This is cleared so that the 21 expected below can only come from the entry state and not
    // from the copy. The ray's own volume, 22, must not be used either.
    inside.refraction_volume_tag = 0;
    mi_mtl_refraction_index(&inside, block, &in, &out);
    // Leaving swaps the roles: the material's own 1.5 is now in front, and the index behind is the
    // one the entry state came from.
    EXPECT_FLOAT_EQ(in, 1.5f);
    EXPECT_FLOAT_EQ(out, 1.0f);
    EXPECT_EQ(inside.refraction_volume_tag, 21u);

    eye.state.ior_from = 0; // an entry state without an index leaves into 1.0
    mi_mtl_refraction_index(&inside, block, &in, &out);
    EXPECT_FLOAT_EQ(out, 1.0f);
}

TEST_F(RefractionIndex, CountsOnlyPassagesThroughThisMaterial) {
    Hit eye;
    // An index that belongs to neither air nor the glass shows where the incoming value comes
    // from: an entering child reports the 1.33 its parent left behind.
    eye.state.ior_to = 1.33f;
    MaterialBlock glass;
    glass.fixed.ior = 1.5f;
    MaterialParams* block = glass.build();
    ShaderRecord other{};
    RenderState child = eye.state;
    child.parent = &eye.state;
    float in, out;
    // A reflection ray and a passage under another shader do not count: the ray enters.
    for (auto [type, shader] :
         {std::pair{int(RAY_REFLECT), &eye.shader}, std::pair{int(RAY_REFRACT), &other}}) {
        // Each round breaks one condition only. The first has the right shader but a reflection
        // type, the second a refraction type but another shader on the parent.
        child.ray_type = type;
        child.current_shader = &eye.shader;
        // The parent's shader is the one that decides, since the passage into the material
        // happened at the parent's hit.
        eye.state.current_shader = shader;
        mi_mtl_refraction_index(&child, block, &in, &out);
        EXPECT_FLOAT_EQ(in, 1.33f);
        EXPECT_FLOAT_EQ(out, 1.5f);
    }
    // A specular photon transmission counts: it leaves.
    eye.state.current_shader = &eye.shader;
    child.ray_type = RAY_PHOTON_TRANSMIT_SPECULAR;
    mi_mtl_refraction_index(&child, block, &in, &out);
    // One passage through this material is found, so the incoming index is the material's own 1.5
    // and no longer 1.33.
    EXPECT_FLOAT_EQ(in, 1.5f);
}

using TextureStep = MaterialTest;

TEST_F(TextureStep, LayerWeightsAndSources) {
    Hit hit;
    texture_gives({0.6f, 0.3f, 0.0f, 0.5f});
    MaterialBlock block;
    block.fixed.diffuse = {1, 1, 1, 0.9f};
    block.fixed.transparency = 0.2f;
    block.fixed.ambience = {0.5f, 0.5f, 0.5f, 1};
    TextureLayer layer = layer_of(1);
    layer.blend = 0.8f;
    layer.weight_source = 1; // e = 0.8 * alpha = 0.4
    layer.value_source = 1;  // m = alpha = 0.5
    layer.diffuse_weight = 1;
    layer.ambient_weight = 1;
    layer.specular_weight = 2;
    layer.transparency_weight = -1;   // towards 1 - m
    layer.reflectivity_weight = 0.5f; // towards 0.5 m
    block.layers = {layer};
    MaterialParams* params = block.build();
    // The step writes to the copy and reads the layers from the block, so each hit starts again
    // from the unshaded values.
    MaterialParams copy = *params;
    mi_mtl_textures(&hit.state, &copy, params, &hit.state.normal, &hit.state.normal_dot_dir);
    // The diffuse colour moves by e = 0.4 from 1 towards the texel: red 1 + 0.4 * (0.6 - 1) =
    // 0.84, green 0.72, blue 0.6. The diffuse alpha of 0.9 stays.
    EXPECT_RGBA(copy.diffuse, 0.84f, 0.72f, 0.6f, 0.9f);
    // The ambient colour starts black and is also scaled by the ambience: 0.4 * 0.6 * 0.5 = 0.12
    // in red.
    EXPECT_RGB(copy.ambient, 0.12f, 0.06f, 0.0f);
    // A weight of 2 doubles the texel before the blend: 0.4 * 2 * 0.6 = 0.48.
    EXPECT_RGB(copy.specular, 0.48f, 0.24f, 0.0f);
    // The negative weight aims at 1 - 0.5 = 0.5, so transparency goes from 0.2 to 0.2 + 0.4 * 0.3
    // = 0.32. Reflectivity goes from 0 towards 0.25 and reaches 0.1.
    EXPECT_NEAR(copy.transparency, 0.32f, 1e-6);
    EXPECT_NEAR(copy.reflectivity, 0.1f, 1e-6);

    // A shadow ray changes only the diffuse colour and the transparency.
    hit.state.ray_type = RAY_SHADOW;
    // A fresh copy is needed, because a second pass over the first result would blend the layer in
    // twice.
    copy = *params;
    mi_mtl_textures(&hit.state, &copy, params, &hit.state.normal, &hit.state.normal_dot_dir);
    EXPECT_RGB(copy.diffuse, 0.84f, 0.72f, 0.6f);
    EXPECT_NEAR(copy.transparency, 0.32f, 1e-6);
    EXPECT_RGB(copy.specular, 0, 0, 0);
    EXPECT_EQ(copy.reflectivity, 0.0f);
}

TEST_F(TextureStep, IntensityWeightAndKey) {
    Hit hit;
    texture_gives({0.001f, 0.002f, 0.004f, 1});
    MaterialBlock block;
    block.fixed.diffuse = {1, 1, 1, 1};
    TextureLayer layer = layer_of(1);
    layer.weight_source = 2; // e = intensity = 0.007 * 0.333333
    layer.diffuse_weight = 1;
    layer.keyed = 1;
    block.layers = {layer};
    MaterialParams* params = block.build();
    MaterialParams copy = *params;
    mi_mtl_textures(&hit.state, &copy, params, &hit.state.normal, &hit.state.normal_dot_dir);
    const float e = 0.007f * 0.333333f;
    EXPECT_NEAR(copy.diffuse.r, 1 - e + 0.001f * e, 1e-6);
    // The keyed layer makes the material fully transparent for this nearly black texel, although
    // the test sets no transparency weight.
    EXPECT_EQ(copy.transparency, 1.0f);
}

TEST_F(TextureStep, FailedTexturesTakeNoPart) {
    struct Case {
        int found;
        float alpha;
        bool takes_part;
    } cases[] = {{1, -1.0f, false}, {0, 1.0f, false}, {1, -0.001f, true}};
    for (const Case& c : cases) {
        Hit hit;
        fake_host.texture = [c](Tag, Vector3, Color* out) {
            *out = {0.5f, 0.5f, 0.5f, c.alpha};
            return c.found;
        };
        MaterialBlock block;
        block.fixed.diffuse = {1, 1, 1, 1};
        TextureLayer layer = layer_of(1);
        layer.diffuse_weight = 1;
        block.layers = {layer};
        MaterialParams* params = block.build();
        MaterialParams copy = *params;
        mi_mtl_textures(&hit.state, &copy, params, &hit.state.normal, &hit.state.normal_dot_dir);
        // A layer that takes part replaces the white diffuse colour with the texel's 0.5. A failed
        // one must leave it at exactly 1.
        EXPECT_FLOAT_EQ(copy.diffuse.r, c.takes_part ? 0.5f : 1.0f) << c.found << " " << c.alpha;
    }
}

TEST_F(TextureStep, WeightSourceThree) {
    Hit hit;
    texture_gives({0.5f, 1, 0.25f, 1});
    MaterialBlock block;
    block.fixed.diffuse = {0.5f, 0.5f, 0.5f, 1};
    TextureLayer layer = layer_of(1);
    layer.weight_source = 3;
    layer.blend = 0.5f;
    layer.diffuse_weight = 2;
    block.layers = {layer, layer};
    // The second layer is a check on weight 0: if it still multiplied or blended, both expected
    // colours below would be different.
    block.layers[1].diffuse_weight = 0; // leaves the diffuse colour alone
    MaterialParams* params = block.build();
    MaterialParams copy = *params;
    mi_mtl_textures(&hit.state, &copy, params, &hit.state.normal, &hit.state.normal_dot_dir);
#if SHADER_INTERFACE_OLDER
    // In numbers, each channel is 0.5 times the weight 2 times the texel: 0.5, 1 and 0.25. The
    // blend of 0.5 plays no part here.
    EXPECT_RGB(copy.diffuse, 0.5f, 1.0f, 0.25f); // the texel multiplies the colour
#else
    // Each channel goes halfway from 0.5 to twice the texel: towards 1, 2 and 0.5, which gives
    // 0.75, 1.25 and 0.5. Values above 1 are not clamped.
    EXPECT_RGB(copy.diffuse, 0.75f, 1.25f, 0.5f); // blended by blend alone
#endif
}

// A texture whose alpha is the u coordinate.
void alpha_follows_u() {
    // The colour is constant and alpha rises with slope 1 in u and 0 in v, so only the u step can
    // bend the normal.
    fake_host.texture = [](Tag, Vector3 at, Color* out) {
        *out = {0.5f, 0.5f, 0.5f, at.x};
        return 1;
    };
}

TEST_F(TextureStep, StepAtTheEdgeLooksBackAndNegates) {
    Hit hit;
    // A step of 0.05 from 0.98 would pass 1, the edge of the texture, while v at 0.5 has room to
    // step forward.
    hit.spaces[0] = {0.98f, 0.5f, 0};
    alpha_follows_u();
    MaterialBlock block;
    TextureLayer layer = layer_of(1);
    layer.bump_type = 0;
    layer.bump_strength = 1;
    layer.u_step = 0.05f;
    layer.v_step = 0.05f;
    block.layers = {layer};
    MaterialParams* params = block.build();
    MaterialParams copy = *params;
    mi_mtl_textures(&hit.state, &copy, params, &hit.state.normal, &hit.state.normal_dot_dir);
    // One look-up is for the layer itself and two are for the bump, in the order u then v. The
    // indices used below rely on that order.
    ASSERT_EQ(fake_host.count("lookup"), 3);
    EXPECT_NEAR(fake_host.calls[1].direction.x, 0.93f, 1e-6); // looked up backwards
    EXPECT_NEAR(fake_host.calls[2].direction.y, 0.55f, 1e-6);
    // du = -1 * (0.98 - 0.93) = -0.05; the normal (0, 0, 1.05) - 0.05 (1, 0, 0), normalised.
    const float length = std::sqrt(0.05f * 0.05f + 1.05f * 1.05f);
    EXPECT_VEC(hit.state.normal, -0.05f / length, 0, 1.05f / length);
    // The dot product is passed by its own pointer and has to be renewed with the normal. The old
    // value of -1 would fail at this tolerance.
    EXPECT_NEAR(hit.state.normal_dot_dir, -1.05f / length, 1e-6);

    // With an edge step the look-up moves forward by it instead: du = 0.98 - 0.99.
    reset_fake_host();
    // The texture is installed again after the reset, which also empties the call list so that
    // index 1 is the u step of this second pass.
    alpha_follows_u();
    Hit again;
    again.spaces[0] = {0.98f, 0.5f, 0};
    block.layers[0].u_step_edge = 0.01f;
    // The block is built again because the layer was changed after the first build.
    params = block.build();
    copy = *params;
    mi_mtl_textures(&again.state, &copy, params, &again.state.normal, &again.state.normal_dot_dir);
    EXPECT_NEAR(fake_host.calls[1].direction.x, 0.99f, 1e-6);
    const float l2 = std::sqrt(0.01f * 0.01f + 1.01f * 1.01f);
    // The difference is negative on both routes, so the normal leans the same way whether the step
    // went back or forward. Only its size follows the step taken.
    EXPECT_VEC(again.state.normal, -0.01f / l2, 0, 1.01f / l2);
}

TEST_F(TextureStep, SolidTextureBumpMovesThePointAndBack) {
    Hit hit;
    hit.state.point = {1, 1, 1};
    hit.spaces[0] = {1, 1, 1};
    // The height is linear with a different slope on each axis, so a mix-up of axes would show. At
    // (1, 1, 1) it is 0.7, and steps of 0.5 give 0.75, 0.8 and 0.9.
    fake_host.texture = [](Tag, Vector3 at, Color* out) {
        *out = {0, 0, 0, 0.1f * at.x + 0.2f * at.y + 0.4f * at.z};
        return 1;
    };
    MaterialBlock block;
    TextureLayer layer = layer_of(1);
    layer.bump_type = BUMP_SOLID_TEXTURE;
    layer.bump_strength = 1;
    layer.u_step = 0.5f;
    layer.v_step = 0.5f;
    block.layers = {layer};
    MaterialParams* params = block.build();
    MaterialParams copy = *params;
    mi_mtl_textures(&hit.state, &copy, params, &hit.state.normal, &hit.state.normal_dot_dir);
    ASSERT_EQ(fake_host.count("lookup"), 4);
    // The state's own point is moved for these look-ups, one axis at a time. Each one must be
    // undone before the next, or the offsets would add up.
    EXPECT_VEC(fake_host.calls[1].point, 1.5f, 1, 1);
    EXPECT_VEC(fake_host.calls[2].point, 1, 1.5f, 1);
    EXPECT_VEC(fake_host.calls[3].point, 1, 1, 1.5f);
    // The point has to be back in place afterwards, since the state is shared with whatever runs
    // after the texture step.
    EXPECT_VEC(hit.state.point, 1, 1, 1);
    // Differences 0.7 - 0.75, 0.7 - 0.8, 0.7 - 0.9 added to (0, 0, 1), then normalised.
    const float length = std::sqrt(0.05f * 0.05f + 0.1f * 0.1f + 0.8f * 0.8f);
    EXPECT_VEC(hit.state.normal, -0.05f / length, -0.1f / length, 0.8f / length);
}

TEST_F(TextureStep, BumpsWithoutDirectionsLeaveTheNormal) {
    struct Case {
        int bump_type;
        bool has_triangle;
    } cases[] = {{3, false}, {4, false}, {5, false}, {7, true}, {-1, true}};
    for (const Case& c : cases) {
        reset_fake_host();
        fake_host.has_triangle = c.has_triangle;
        alpha_follows_u();
        Hit hit;
        // A unit normal off the axes is used so that an unwanted bump or a reset to a default
        // normal would be noticed.
        hit.state.normal = {0, 0.6f, 0.8f};
        MaterialBlock block;
        TextureLayer layer = layer_of(1);
        layer.bump_type = c.bump_type;
        layer.bump_strength = 1;
        layer.u_step = 0.1f;
        block.layers = {layer};
        MaterialParams* params = block.build();
        MaterialParams copy = *params;
        mi_mtl_textures(&hit.state, &copy, params, &hit.state.normal, &hit.state.normal_dot_dir);
        EXPECT_VEC(hit.state.normal, 0, 0.6f, 0.8f);
    }
}

TEST_F(TextureStep, ReducedShading) {
    Hit hit;
    hit.reduce_shading();
    alpha_follows_u();
    MaterialBlock block;
    TextureLayer layer = layer_of(1);
    layer.bump_strength = 1;
    layer.u_step = 0.1f;
    block.layers = {layer};
    MaterialParams* params = block.build();
    MaterialParams copy = *params;
    mi_mtl_textures(&hit.state, &copy, params, &hit.state.normal, &hit.state.normal_dot_dir);
#if SHADER_INTERFACE_OLDER
    EXPECT_LT(hit.state.normal.x, 0); // the older base step bumps regardless
#else
    EXPECT_VEC(hit.state.normal, 0, 0, 1);
    // A single look-up shows that the bump's extra look-ups are skipped altogether, not made and
    // then thrown away.
    EXPECT_EQ(fake_host.count("lookup"), 1);
#endif
}

using BaseBumpBasis = MaterialTest;

// Sets the triangle that the fake renderer hands out. Each texture vector belongs to the vertex
// with the same number, with u in x and v in y.
void set_triangle(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 t0, Vector3 t1, Vector3 t2) {
    fake_host.positions[0] = p0, fake_host.positions[1] = p1, fake_host.positions[2] = p2;
    fake_host.texture_vectors[0] = t0, fake_host.texture_vectors[1] = t1, fake_host.texture_vectors[2] = t2;
}

TEST_F(BaseBumpBasis, Planes) {
    Hit hit;
    Vector3 u, v;
    // One row for each type: the pair of axes that span the xy, xz and yz planes, u first.
    const Vector3 expected[3][2] = {
        {{1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}}};
    for (int type = 0; type < 3; ++type) {
        ASSERT_TRUE(mtl_bump_basis(&hit.state, type, 0, &u, &v));
        EXPECT_VEC(u, expected[type][0].x, expected[type][0].y, expected[type][0].z);
        EXPECT_VEC(v, expected[type][1].x, expected[type][1].y, expected[type][1].z);
    }
    // Type 6 has no basis here. The function returns false, so a caller must test the result
    // before it reads u and v.
    EXPECT_FALSE(mtl_bump_basis(&hit.state, 6, 0, &u, &v));
}

TEST_F(BaseBumpBasis, TriangleEdgeOfConstantU) {
    Hit hit;
    // T0 and T2 share u = 0, so the edge from P0 to P2 is the one along which only v changes. Its
    // length of 2 is normalised away.
    set_triangle({0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    Vector3 u, v;
    ASSERT_TRUE(mtl_bump_basis(&hit.state, 3, 1, &u, &v));
    EXPECT_VEC(v, 0, 1, 0);  // P0 to P2
    EXPECT_VEC(u, -1, 0, 0); // N x V
    // The last but two argument selects the texture space, and it must reach the renderer's query
    // unchanged.
    EXPECT_EQ(fake_host.first("triangle_textures")->scalar_a, 1.0f);

    // Type 5 reduces the texture vectors to their fractions first, on copies: T2's u of 1
    // becomes 0, so the edge (0, 2) has constant u.
    set_triangle({0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 0}, {0.5f, 0, 0}, {1, 0.5f, 0});
    ASSERT_TRUE(mtl_bump_basis(&hit.state, 5, 0, &u, &v));
    EXPECT_VEC(v, 0, 1, 0);
    // The renderer's own vector still holds 1. Reducing it in place would spoil the next call,
    // which needs the full values.
    EXPECT_EQ(fake_host.texture_vectors[2].x, 1.0f);
    ASSERT_TRUE(mtl_bump_basis(&hit.state, 3, 0, &u, &v)); // unreduced: the edge (1, 2)
    // The u values are now 0, 0.5 and 1, so no edge has constant u and the edge from P1 to P2 is
    // used, (-1, 2) divided by its length.
    EXPECT_VEC(v, -1 / std::sqrt(5.0f), 2 / std::sqrt(5.0f), 0);

    // Neither of the first two edges has constant u: the last edge, towards the larger v.
    set_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0.5f, 0}, {0.5f, 1, 0});
    ASSERT_TRUE(mtl_bump_basis(&hit.state, 3, 0, &u, &v));
    // The edge from P1 to P2 is (-1, 1, 0), and v rises along it from 0.5 to 1, so it keeps its
    // direction.
    EXPECT_VEC(v, -std::sqrt(0.5f), std::sqrt(0.5f), 0);
}

TEST_F(BaseBumpBasis, TypeFourFormulaAsWritten) {
    Hit hit;
    Vector3 u, v;
    // Vertex 0 lies between the others in y: order unchanged. d = 0.5 / (1 - 0) = 0.5,
    // V = (P0 - P1) - 0.5 (P2 - P1) = (-1.5, 0, 0), normalised and turned to positive x.
    set_triangle({0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {0.5f, 0, 0}, {0, 0, 0}, {1, 0, 0});
    ASSERT_TRUE(mtl_bump_basis(&hit.state, 4, 0, &u, &v));
    EXPECT_VEC(v, 1, 0, 0);
    EXPECT_VEC(u, 0, 1, 0);
    // Vertex 1 in the middle: order 1, 2, 0. d = 0.5 / (0 - 1), V = (-2, 1, 0) + 0.5 (-1, 2, 0).
    set_triangle({1, 1, 0}, {0, 0, 0}, {2, -1, 0}, {0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0});
    ASSERT_TRUE(mtl_bump_basis(&hit.state, 4, 0, &u, &v));
    // The sum is (-2.5, 2, 0). Its x is negative, so the vector is turned round to (2.5, -2, 0)
    // before the comparison.
    const float length = std::sqrt(2.5f * 2.5f + 2.0f * 2.0f);
    EXPECT_VEC(v, 2.5f / length, -2.0f / length, 0);
}

using Illumination = MaterialTest;

TEST_F(Illumination, SamplesAreAveragedPerLight) {
    Hit hit;
    // Light 8 is listed but yields no samples. It must add nothing and must not lead to a division
    // by its sample count of zero.
    fake_host.light_samples = {{7, 4}, {8, 0}};
    fake_host.light_color = {1, 1, 1, 1};
    fake_host.light_cosine = 0.5f;
    fake_host.phong = 0.25f;
    MaterialBlock block;
    block.fixed.mode = 2;
    block.fixed.ambient = {0.1f, 0.1f, 0.1f, 0.5f};
    block.fixed.diffuse = {0.8f, 0.4f, 0.2f, 1};
    block.fixed.specular = {1, 1, 1, 1};
    block.fixed.shiny = 20;
    block.lights = {7, 8};
    MaterialParams* params = block.build();
    MaterialParams copy = *params;
    Color result{};
    mi_mtl_illumination(&result, &hit.state, &copy, params, 0.0, 0.0);
    // Each sample: 0.5 diffuse + 0.25 specular; four samples divided by four.
    EXPECT_RGBA(result, 0.75f, 0.55f, 0.45f, 1);
    EXPECT_EQ(fake_host.count("phong"), 4);
    // The exponent goes to the specular function unchanged.
    EXPECT_FLOAT_EQ(fake_host.first("phong")->scalar_a, 20);
}

TEST_F(Illumination, ModesAndDiffuseOnlyLights) {
    Hit hit;
    fake_host.light_samples = {{7, 2}};
    fake_host.light_cosine = 1;
    fake_host.blong = 0.5f;
    fake_host.phong = 0.5f;
    MaterialBlock block;
    block.fixed.diffuse = {0.5f, 0.5f, 0.5f, 0.3f};
    block.fixed.specular = {1, 1, 1, 1};
    // The light is on the diffuse-only list, so the white specular colour above must not show in
    // any of the cases.
    block.diffuse_lights = {7};
    struct Case {
        int mode;
        float transparency;
        Color expected;
        int blong_calls;
    } cases[] = {
        {0, 0, {0.5f, 0.5f, 0.5f, 1}, 0}, // the diffuse colour as it is
        {3, 0, {0.5f, 0.5f, 0.5f, 1}, 0}, // diffuse-only lights give no specular
        {1, 1, {0, 0, 0, 0}, 0},          // fully transparent
    };
    for (const Case& c : cases) {
        reset_fake_host();
        fake_host.light_samples = {{7, 2}};
        block.fixed.mode = c.mode;
        block.fixed.transparency = c.transparency;
        MaterialParams* params = block.build();
        MaterialParams copy = *params;
        Color result{};
        // The failure message then names the mode, because the checks below are shared by all
        // cases.
        SCOPED_TRACE(c.mode);
        mi_mtl_illumination(&result, &hit.state, &copy, params, 0.0, 0.0);
        EXPECT_RGBA(result, c.expected.r, c.expected.g, c.expected.b, c.expected.a);
        EXPECT_EQ(fake_host.count("blong"), c.blong_calls);
    }
    // Mode 3 uses the second specular model on the full lights.
    reset_fake_host();
    fake_host.light_samples = {{7, 1}};
    fake_host.blong = 0.5f;
    block.fixed.mode = 3;
    block.fixed.transparency = 0;
    // The same light moves from the diffuse-only list to the full one, so any new light in the
    // result is specular.
    block.diffuse_lights = {};
    block.lights = {7};
    MaterialParams* params = block.build();
    MaterialParams copy = *params;
    Color result{};
    mi_mtl_illumination(&result, &hit.state, &copy, params, 0.0, 0.0);
    // With one sample this is 0.5 diffuse plus 0.5 specular. The second model is called once and
    // the first not at all.
    EXPECT_RGB(result, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(fake_host.count("blong"), 1);
    EXPECT_EQ(fake_host.count("phong"), 0);
}

TEST_F(MaterialTest, StaticBlurGrowsTowardsGrazing) {
    Hit hit;
    hit.state.direction = {0, std::sqrt(0.75f), -0.5f}; // |d . n| = 0.5
    MaterialParams copy{};
    copy.transparency = 0.2f;
    // The power alone has no effect. The step does nothing until static_blur is switched on below.
    copy.static_blur_power = 2;
    mi_mtl_static_blur(&hit.state, &copy);
    EXPECT_FLOAT_EQ(copy.transparency, 0.2f); // off
    copy.static_blur = 1;
    mi_mtl_static_blur(&hit.state, &copy);
    // The opaque part shrinks with the cosine raised to the power: 1 - 0.8 * 0.5 * 0.5 = 0.8. At a
    // cosine of 1 the formula would give back 0.2.
    EXPECT_NEAR(copy.transparency, 0.8f, 1e-6);
}

using Reflection = MaterialTest;

TEST_F(Reflection, ExhaustedDepthTurnsBlack) {
    Hit hit;
    hit.state.reflection_depth = 4;
    MaterialParams copy{};
    copy.reflectivity = 1;
    Color result = {0.3f, 0.6f, 0.9f, 0.5f};
    mi_mtl_reflection(&result, &hit.state, &copy);
    // Full reflectivity takes away the whole shaded colour, and with no ray traced nothing is
    // added in its place. Alpha is not touched.
    EXPECT_RGBA(result, 0, 0, 0, 0.5f);
    EXPECT_TRUE(fake_host.calls.empty());

    hit.state.reflection_depth = 2; // 2 + 6 reaches the trace limit
    hit.state.refraction_depth = 6;
    result = {1, 1, 1, 1};
    mi_mtl_reflection(&result, &hit.state, &copy);
    EXPECT_RGB(result, 0, 0, 0);
    EXPECT_TRUE(fake_host.calls.empty());
}

TEST_F(Reflection, TracesWithTheIncomingMedium) {
    for (int env_only : {0, 1}) {
        reset_fake_host();
        Hit hit;
        hit.state.ior_from = 1.0f;
        hit.state.ior_to = 1.5f;
        hit.state.volume_tag = 9;
        fake_host.traced = {0.2f, 0.4f, 0.6f, 1};
        MaterialParams copy{};
        copy.reflectivity = 0.5f;
        copy.reflect_env_only = env_only;
        Color result = {1, 1, 1, 1};
        mi_mtl_reflection(&result, &hit.state, &copy);
        // Half of the white result plus half of the traced colour: 0.5 + 0.5 * 0.2 = 0.6 in red.
        EXPECT_RGBA(result, 0.6f, 0.7f, 0.8f, 1);
        const RendererCall* trace = fake_host.first(env_only ? "trace_environment" : "trace_reflection");
        ASSERT_NE(trace, nullptr);
        // A reflected ray stays on the side it came from, so ior_to holds the incoming index of 1
        // during the trace. An environment look-up also runs without a volume.
        EXPECT_FLOAT_EQ(trace->ior_to, 1.0f);
        EXPECT_EQ(trace->volume_tag, env_only ? 0u : 9u);
        EXPECT_VEC(trace->direction, 0, 1, 0);
        // Both changes are for the trace only. The state must be restored, because later steps
        // still need the index and the volume behind the surface.
        EXPECT_FLOAT_EQ(hit.state.ior_to, 1.5f);
        EXPECT_EQ(hit.state.volume_tag, 9u);
    }
}

using Refraction = MaterialTest;

TEST_F(Refraction, EqualIndicesTraceTransparent) {
    Hit hit;
    hit.state.outer_shader_tag = 33;
    hit.state.refraction_depth = 3;
    fake_host.traced = {0.2f, 0.4f, 0.6f, 0.8f};
    MaterialParams copy{};
    copy.transparency = 0.5f;
    Color result = {1, 1, 1, 1};
    mi_mtl_refraction(&result, &hit.state, &copy, 1.0, 1.0);
    ASSERT_EQ(fake_host.count("trace_transparent"), 1);
    EXPECT_EQ(fake_host.count("trace_refraction"), 0);
    // The tag is cleared only while the ray is traced, and the state has its 33 back afterwards.
    EXPECT_EQ(fake_host.first("trace_transparent")->outer_shader_tag, 0u);
    EXPECT_EQ(fake_host.first("trace_transparent")->refraction_depth, 2);
    EXPECT_EQ(hit.state.outer_shader_tag, 33u);
    // A straight passage should not use up refraction depth, so the count is lowered by one before
    // the trace. Unlike the tag, it stays lowered.
    EXPECT_EQ(hit.state.refraction_depth, 2);
    // Alpha is blended along with the colours: 0.5 * 1 + 0.5 * 0.8 = 0.9.
    EXPECT_RGBA(result, 0.6f, 0.7f, 0.8f, 0.9f);
}

TEST_F(Refraction, DifferentIndicesTraceTheRefractedDirection) {
    Hit hit;
    // This direction is not what the indices would give, so finding it in the trace proves that
    // the renderer's answer was passed on.
    fake_host.refracted_direction = {0, 0.1f, -0.99f};
    MaterialParams copy{};
    copy.transparency = 1;
    fake_host.traced = {0.5f, 0.5f, 0.5f, 1};
    Color result = {0.3f, 0.3f, 0.3f, 0.3f};
    mi_mtl_refraction(&result, &hit.state, &copy, 1.0, 1.5);
    const RendererCall* trace = fake_host.first("trace_refraction");
    ASSERT_NE(trace, nullptr);
    EXPECT_VEC(trace->direction, 0, 0.1f, -0.99f);
    EXPECT_FLOAT_EQ(fake_host.first("refraction_dir")->scalar_b, 1.5f);
    EXPECT_RGBA(result, 0.5f, 0.5f, 0.5f, 1); // fully transparent: the traced colour in full
}

TEST_F(Refraction, TracingOffFollowsTheRaysOwnDirection) {
    Hit hit;
    hit.options.trace_enabled = 0;
    hit.state.direction = {0.6f, 0, -0.8f};
    MaterialParams copy{};
    copy.transparency = 0.5f;
    Color result{};
    mi_mtl_refraction(&result, &hit.state, &copy, 1.0, 1.5);
    // The indices differ, but with tracing disabled no refracted direction is asked for. The ray
    // is still sent, straight on.
    EXPECT_EQ(fake_host.count("refraction_dir"), 0);
    ASSERT_NE(fake_host.first("trace_refraction"), nullptr);
    EXPECT_VEC(fake_host.first("trace_refraction")->direction, 0.6f, 0, -0.8f);
}

TEST_F(Refraction, TotalInternalReflectionFallsBackToAMirror) {
    for (int env_only : {0, 1}) {
        reset_fake_host();
        // The renderer reports no refracted direction, which is what happens beyond the critical
        // angle when going from 1.5 to 1.
        fake_host.refraction_found = false;
        Hit hit;
        hit.state.ior_from = 1.5f;
        hit.state.ior_to = 1.0f;
        hit.state.outer_shader_tag = 33;
        hit.state.volume_tag = 9;
        MaterialParams copy{};
        copy.transparency = 0.5f;
        copy.reflect_env_only = env_only;
        Color result{};
        mi_mtl_refraction(&result, &hit.state, &copy, 1.5, 1.0);
        const RendererCall* trace = fake_host.first(env_only ? "trace_environment" : "trace_reflection");
        ASSERT_NE(trace, nullptr);
        // The tag is still 33 here, whereas the transparent trace clears it: a mirrored ray does
        // not leave the object.
        EXPECT_EQ(trace->outer_shader_tag, 33u);
        EXPECT_EQ(trace->volume_tag, env_only ? 0u : 9u);
        // The ray stays in the denser medium, so ior_to takes the incoming 1.5 and is not set
        // back. The volume is restored, even after the environment route cleared it.
        EXPECT_FLOAT_EQ(hit.state.ior_to, 1.5f); // kept
        EXPECT_EQ(hit.state.volume_tag, 9u);
    }
}

TEST_F(MaterialTest, IrradianceWeightedByDiffuseOverPi) {
    Hit hit;
    fake_host.irradiance = {1, 2, 3, 1};
    MaterialParams copy{};
    copy.diffuse = {0.5f, 0.5f, 0, 1};
    Color result = {0, 0, 0, 0.25f};
    mtl_add_irradiance(&result, &hit.state, &copy);
    // Each channel is diffuse times irradiance over pi: 0.5 * 1, 0.5 * 2 and 0 * 3. It is added to
    // the colour and leaves alpha at 0.25.
    EXPECT_RGBA(result, 0.5f * 0.3183099f, 1.0f * 0.3183099f, 0, 0.25f);
    copy.diffuse = {0, 0, 0, 1};
    mtl_add_irradiance(&result, &hit.state, &copy);
    // The count covers both calls, so the second one asked for nothing: with a black diffuse
    // colour the irradiance could not contribute.
    EXPECT_EQ(fake_host.count("irradiance"), 1);
}

} // namespace
