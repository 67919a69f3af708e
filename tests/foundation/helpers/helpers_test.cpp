// The shading helpers: ray segments, inside/outside, refraction and reflection traced from a
// chosen point, masked layering and the bump basis.
#include <cmath>

#include "shading_fixtures.h"
#include "bump_basis.h"
#include "masked_textures.h"
#include "refraction_helpers.h"
#include "volume_helpers.h"

namespace {

using RaySegmentTest = MaterialTest;

// Three chained rays put a reflection between the inner ray and the eye. Each has its own origin,
// and the segment holds pointers, so the checks compare addresses and show exactly whose origin
// was taken.
TEST_F(RaySegmentTest, RayStartingOnItsHitTakesTheAncestorsOrigin) {
    Hit eye;
    eye.state.origin = {0, 0, 9};
    RenderState reflected = eye.state;
    reflected.parent = &eye.state;
    reflected.ray_type = RAY_REFLECT;
    reflected.origin = {0, 0, 4};
    RenderState inner = reflected;
    inner.parent = &reflected;
    inner.ray_type = RAY_TRANSPARENT;
    inner.origin = {1, 2, 3};
    // The hit lies only 0.00005 from the origin along x, close enough to count as starting on it.
    // The ray's own segment would have almost no length, so its start is looked up among the
    // ancestors and its end becomes the ray's origin.
    inner.point = {1.00005f, 2, 3};
    RaySegment segment{};
    EXPECT_EQ(volume_ray_segment(&inner, &segment, 0), &inner);
    EXPECT_EQ(segment.start, &eye.state.origin); // the reflection ancestor is passed over
    EXPECT_EQ(segment.end, &inner.origin);
}

// The third argument selects the case: 7 matches neither instance, so the sign of x decides whose
// segment is used, while 2 is the state's own instance and ends the search at the state itself.
TEST_F(RaySegmentTest, ParentOfAnotherInstance) {
    Hit outside;
    outside.state.instance_tag = 1;
    outside.state.direction = {0, 0, -1};
    outside.state.normal = {0, 0, 1};
    // The copy gives both states equal origins and points, so only the addresses checked below can
    // tell the two segments apart.
    RenderState state = outside.state;
    state.parent = &outside.state;
    state.instance_tag = 2;
    RaySegment segment{};
    // Front side: x = -(d . n) = 1, the segment stays the state's own; the parent is returned.
    EXPECT_EQ(volume_ray_segment(&state, &segment, 7), &outside.state);
    EXPECT_EQ(segment.start, &state.origin);
    EXPECT_EQ(segment.end, &state.point);
    // Any non-zero back side counts as set: x = d . n = -1 < 0.
    outside.state.back_side = 7;
    volume_ray_segment(&state, &segment, 7);
    EXPECT_EQ(segment.start, &outside.state.origin);
    EXPECT_EQ(segment.end, &outside.state.point);
    // The container itself: the state's own segment.
    EXPECT_EQ(volume_ray_segment(&state, &segment, 2), &state);
    // The previous call left the segment pointing into the parent, so this also shows that the
    // pointers are written anew on this path.
    EXPECT_EQ(segment.start, &state.origin);
}

// Slot callback for volume_refraction_index: the opaque argument is itself the address of the
// caller's int, so the test can read back what was stored there.
int* slot_of(RenderState*, void* argument) {
    return static_cast<int*>(argument);
}

// The calls follow one ray through the glass: the eye ray enters, its refracted child leaves, and
// a light ray without a parent counts as leaving. The child is copied from the eye state after the
// entry, because leaving relies on the indices that the entry recorded.
TEST_F(MaterialTest, VolumeRefractionIndexEntersAndLeaves) {
    Hit eye;
    // Camera volume and ray volume get different tags, so the later checks can tell which one was
    // used: 41 for the ray with an ancestor, 40 for the light ray without one.
    eye.camera.camera_volume = 40;
    eye.state.volume_tag = 41;
    MaterialBlock glass;
    glass.fixed.ior = 1.5f;
    MaterialParams* block = glass.build();
    float in, out;
    // Zero marks the slot as free, so the entering call may store the ray's volume tag in it.
    int slot = 0;
    volume_refraction_index(&eye.state, block, &in, &out, slot_of, &slot);
    EXPECT_FLOAT_EQ(in, 1.0f);
    EXPECT_FLOAT_EQ(out, 1.5f);
    EXPECT_EQ(slot, 41);
    int taken = 5; // a slot that holds a volume keeps it
    volume_refraction_index(&eye.state, block, &in, &out, slot_of, &taken);
    EXPECT_EQ(taken, 5);

    RenderState inside = eye.state;
    inside.parent = &eye.state;
    inside.ray_type = RAY_REFRACT;
    // No slot callback is given here; leaving the glass must work without one.
    volume_refraction_index(&inside, block, &in, &out, nullptr, nullptr);
    EXPECT_FLOAT_EQ(in, 1.5f);
    EXPECT_FLOAT_EQ(out, 1.0f); // the entry's ior_from
    EXPECT_EQ(inside.refraction_volume_tag, 41u);

    Hit light; // a kind that does not count, without ancestors: leaving, camera volume
    light.camera.camera_volume = 40;
    light.state.ray_type = RAY_LIGHT;
    volume_refraction_index(&light.state, block, &in, &out, slot_of, &slot);
    EXPECT_EQ(light.state.refraction_volume_tag, 40u);
    EXPECT_FLOAT_EQ(light.state.ior_from, 1.5f);
}

// The result is 1 with a direction written, or 0 when there is none. The ratio r is the second
// index over the first, so passing 1.0 and 1.5 gives r = 1.5, the case that can reflect totally.
TEST_F(MaterialTest, RefractDirection) {
    Hit hit;
    hit.state.normal = {0, 0, 1};
    hit.state.direction = {0, 0, -1};
    Vector3 d;
    ASSERT_EQ(refract_direction(&d, &hit.state, 1.0f, 1.5f), 1);
    EXPECT_VEC(d, 0, 0, -1);
    // Nearly grazing: the squared cosine is about 0.0002, so h = 1 - 2.25 * 0.9998 = -1.25. A
    // negative h has no square root and therefore no refracted direction.
    hit.state.direction = {0.9999f, 0, -std::sqrt(1 - 0.9999f * 0.9999f)};
    EXPECT_EQ(refract_direction(&d, &hit.state, 1.0f, 1.5f), 0);
    EXPECT_EQ(refract_direction(&d, &hit.state, 0.0f, 1.5f), 0);
    // r = 2/3, c = -1/2: g = -1/3, h = 1 - (4/9)(3/4) = 2/3, k = -g - sqrt(h).
    hit.state.direction = {std::sqrt(0.75f), 0, -0.5f};
    ASSERT_EQ(refract_direction(&d, &hit.state, 1.5f, 1.0f), 1);
    const float r = 1.0f / 1.5f, k = r * 0.5f - std::sqrt(2.0f / 3.0f);
    // In numbers: x = 0.577 and z = -0.333 - 0.483 = -0.816. The squares add up to 1, so the
    // refracted direction keeps unit length.
    EXPECT_VEC(d, r * std::sqrt(0.75f), 0, -0.5f * r + k);
}

using TraceHelpers = MaterialTest;

// Equal indices bend nothing, yet the ray must still go out as a refraction. The hit reference and
// outer shader are cleared only while the ray is traced and are put back afterwards, whereas the
// refraction depth drops from 2 to 1 and stays there.
TEST_F(TraceHelpers, RefractionClearsTheHitAndNeverTracesTransparent) {
    Hit hit;
    hit.state.hit_ref_a = 77;
    hit.state.outer_shader_tag = 33;
    hit.state.refraction_depth = 2;
    fake_host.traced = {1, 1, 1, 1};
    MaterialParams material{};
    material.transparency = 0.5f;
    Color result = {0.2f, 0.2f, 0.2f, 0.2f};
    trace_mtl_refraction(&result, &hit.state, &material, 1.0, 1.0);
    EXPECT_EQ(fake_host.count("trace_transparent"), 0);
    const RendererCall* trace = fake_host.first("trace_refraction");
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->hit_ref_a, 0);
    EXPECT_EQ(trace->outer_shader_tag, 0u);
    EXPECT_EQ(trace->refraction_depth, 1);
    EXPECT_VEC(trace->direction, 0, 0, -1);
    EXPECT_EQ(hit.state.hit_ref_a, 77);
    EXPECT_EQ(hit.state.outer_shader_tag, 33u);
    EXPECT_EQ(hit.state.refraction_depth, 1);
    // Transparency 0.5 blends all four channels, alpha included: 0.2 * 0.5 + 1 * 0.5 = 0.6.
    EXPECT_RGBA(result, 0.6f, 0.6f, 0.6f, 0.6f);
}

TEST_F(TraceHelpers, RefractionWithoutADirectionReflects) {
    Hit hit;
    // The same grazing angle as in RefractDirection: going from 1.0 to 1.5 leaves h at about
    // -1.25, so the helper has to fall back to reflection.
    hit.state.direction = {0.9999f, 0, -std::sqrt(1 - 0.9999f * 0.9999f)};
    hit.state.ior_from = 1.5f;
    hit.state.volume_tag = 9;
    MaterialParams material{};
    material.transparency = 0.5f;
    // Makes the fallback visible by name: the reflected ray is recorded as trace_environment,
    // which a refraction would not produce.
    material.reflect_env_only = 1;
    Color result{};
    trace_mtl_refraction(&result, &hit.state, &material, 1.0, 1.5);
    ASSERT_NE(fake_host.first("trace_environment"), nullptr);
    EXPECT_EQ(fake_host.first("trace_environment")->volume_tag, 0u);
    EXPECT_FLOAT_EQ(hit.state.ior_to, 1.5f);

    reset_fake_host(); // tracing off: along the ray itself
    // The same hit that had no refracted direction now does trace a refraction, because with
    // tracing off no bent direction is needed.
    hit.options.trace_enabled = 0;
    trace_mtl_refraction(&result, &hit.state, &material, 1.0, 1.5);
    ASSERT_NE(fake_host.first("trace_refraction"), nullptr);
    EXPECT_VEC(fake_host.first("trace_refraction")->direction, hit.state.direction.x, 0,
               hit.state.direction.z);
}

TEST_F(TraceHelpers, ReducedShadingScalesAndTracesNothing) {
    Hit hit;
    hit.reduce_shading();
    MaterialParams material{};
    material.transparency = 0.5f;
    material.reflectivity = 0.25f;
    Color result = {1, 1, 1, 1};
    trace_mtl_refraction(&result, &hit.state, &material, 1.0, 1.5);
    // Only the surface's own share remains: 1 * (1 - 0.5) in every channel.
    EXPECT_RGBA(result, 0.5f, 0.5f, 0.5f, 0.5f);
    trace_mtl_reflection(&result, &hit.state, &material);
    // The second helper works on the first one's result: 0.5 * (1 - 0.25) = 0.375. Reflection
    // leaves alpha alone, so it stays at 0.5.
    EXPECT_RGBA(result, 0.375f, 0.375f, 0.375f, 0.5f);
    EXPECT_TRUE(fake_host.calls.empty());
    EXPECT_EQ(hit.state.refraction_depth, 0);
}

TEST_F(TraceHelpers, ReflectionRestoresWhatItChanged) {
    Hit hit;
    hit.state.hit_ref_a = 5;
    hit.state.ior_from = 1.0f;
    hit.state.ior_to = 1.5f;
    fake_host.traced = {0.4f, 0.4f, 0.4f, 0.9f};
    MaterialParams material{};
    material.reflectivity = 0.5f;
    Color result = {1, 1, 1, 1};
    trace_mtl_reflection(&result, &hit.state, &material);
    const RendererCall* trace = fake_host.first("trace_reflection");
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->hit_ref_a, 0);
    // A mirrored ray stays in the medium it came from, so during the trace the outer index equals
    // ior_from; the 1.5 returns afterwards.
    EXPECT_FLOAT_EQ(trace->ior_to, 1.0f);
    EXPECT_EQ(hit.state.hit_ref_a, 5);
    EXPECT_FLOAT_EQ(hit.state.ior_to, 1.5f);
    // Colour is 1 * 0.5 + 0.4 * 0.5 = 0.7, while alpha keeps its 1 although the traced colour
    // carried 0.9.
    EXPECT_RGBA(result, 0.7f, 0.7f, 0.7f, 1);
    hit.state.reflection_depth = 4;
    reset_fake_host();
    trace_mtl_reflection(&result, &hit.state, &material);
    EXPECT_TRUE(fake_host.calls.empty());
}

// Texture 1 gives layer 0's texel, texture 2 layer 1's, and so on.
void textures_by_tag(std::vector<Color> texels) {
    // The texels are captured by value because the parameter is gone once this function returns,
    // while the fake host keeps calling the lambda. A tag of 0 or one past the list makes at()
    // throw instead of yielding a wrong texel.
    fake_host.texture = [texels](Tag texture, Vector3, Color* out) {
        *out = texels.at(texture - 1);
        return 1;
    };
}

using MaskedLayering = MaterialTest;

TEST_F(MaskedLayering, CapturedLayerWithFactorZeroOnlyMasks) {
    for (int alpha : {0, 1}) {
        reset_fake_host();
        Hit hit;
        textures_by_tag({{0.2f, 0.4f, 0.6f, 1}, {0.3f, 0.6f, 0.9f, 0.25f}});
        MaterialBlock block;
        block.fixed.diffuse = {1, 1, 1, 1};
        TextureLayer first = layer_of(1), second = layer_of(2);
        first.diffuse_weight = 1;
        second.diffuse_weight = 1;
        second.transparency_weight = 1;
        second.reflectivity_weight = 1;
        block.layers = {first, second};
        MaterialParams* params = block.build();
        MaterialParams copy = *params;
        float values[3] = {0, 0, 0};
        // Slot 0 names the second layer, slot 1 a layer that does not exist and slot 2 none at
        // all. The last two must end up at 1.001, the value of a slot that captured nothing,
        // although all start at 0.
        int layers[3] = {1, 5, -1};
        int factors[3] = {0, 1, 1};
        mtl_textures_masked(&hit.state, &copy, params, &hit.state.normal, &hit.state.normal_dot_dir,
                            values, layers, factors, 3, alpha);
        // With alpha set the mask is the texel's alpha; otherwise it is the mean of its colour,
        // (0.3 + 0.6 + 0.9) / 3 = 0.6.
        EXPECT_NEAR(values[0], alpha ? 0.25f : 0.6f, 1e-6);
        EXPECT_FLOAT_EQ(values[1], 1.001f);
        EXPECT_FLOAT_EQ(values[2], 1.001f);
        EXPECT_RGB(copy.diffuse, 0.2f, 0.4f, 0.6f); // only the first layer colours
        EXPECT_EQ(copy.transparency, 0.0f);
        EXPECT_EQ(copy.reflectivity, 0.0f);
    }
}

TEST_F(MaskedLayering, KeyAndBumpStillActUnderFactorZero) {
    Hit hit;
    hit.spaces[0] = {0.5f, 0.5f, 0};
    // Alpha follows the x coordinate, so a shifted lookup gives a different value and the bump has
    // a slope to work with.
    fake_host.texture = [](Tag, Vector3 at, Color* out) {
        *out = {1, 1, 1, at.x};
        return 1;
    };
    MaterialBlock block;
    TextureLayer layer = layer_of(1);
    layer.keyed = 1;
    layer.bump_strength = 1;
    layer.u_step = 0.1f;
    block.layers = {layer};
    MaterialParams* params = block.build();
    MaterialParams copy = *params;
    float value;
    int slot_layer = 0, factor = 0;
    mtl_textures_masked(&hit.state, &copy, params, &hit.state.normal, &hit.state.normal_dot_dir,
                        &value, &slot_layer, &factor, 1, 1);
    EXPECT_EQ(copy.transparency, 1.0f);
    EXPECT_LT(hit.state.normal.x, 0); // bumped: du = 0.5 - 0.6
    // The mask is the alpha at the unshifted position, x = 0.5, not the 0.6 of the bump's shifted
    // lookup.
    EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(MaskedLayering, NoSlotNamingALayerKeepsEveryWeight) {
    Hit hit;
    textures_by_tag({{0.5f, 0.5f, 0.5f, 1}});
    MaterialBlock block;
    block.fixed.diffuse = {1, 1, 1, 1};
    TextureLayer layer = layer_of(1);
    layer.blend = 0.5f;
    layer.diffuse_weight = 1;
    layer.weight_source = 3; // no meaning here: blended
    block.layers = {layer};
    MaterialParams* params = block.build();
    MaterialParams copy = *params;
    float value = 0;
    // The factor of 0 belongs to a slot that names no layer, so it must not silence the texture.
    int none = -1, factor = 0;
    mtl_textures_masked(&hit.state, &copy, params, &hit.state.normal, &hit.state.normal_dot_dir,
                        &value, &none, &factor, 1, 0);
    // Blend 0.5 mixes texel and base evenly: 1 * 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_RGB(copy.diffuse, 0.75f, 0.75f, 0.75f);
    EXPECT_FLOAT_EQ(value, 1.001f);
}

TEST_F(MaskedLayering, PositionsCountFromTheArraysStart) {
    Hit hit;
    textures_by_tag({{0.3f, 0.3f, 0.3f, 1}, {0.6f, 0.6f, 0.6f, 1}, {0.9f, 0.9f, 0.9f, 1}});
    MaterialBlock block;
    // Padding in the block must not shift the numbering: layer 0 is still the first one listed.
    // Each layer has its own grey, so a captured value shows which layer it came from.
    block.padding = 2;
    block.layers = {layer_of(1), layer_of(2), layer_of(3)};
    MaterialParams* params = block.build();
    MaterialParams copy = *params;
    float values[4];
    int layers[4] = {2, 0, 1, 0};
    int factors[4] = {1, 1, 1, 1};
    mtl_textures_masked(&hit.state, &copy, params, &hit.state.normal, &hit.state.normal_dot_dir,
                        values, layers, factors, 4, 0);
    EXPECT_NEAR(values[0], 0.9f, 1e-6);
    EXPECT_NEAR(values[1], 0.3f, 1e-6);
    EXPECT_NEAR(values[2], 0.6f, 1e-6);
    EXPECT_NEAR(values[3], 0.3f, 1e-6); // several slots may name one layer
}

TEST_F(MaskedLayering, ReducedShadingBendsNoNormal) {
    Hit hit;
    hit.reduce_shading();
    fake_host.texture = [](Tag, Vector3 at, Color* out) {
        *out = {0.5f, 0.5f, 0.5f, at.x};
        return 1;
    };
    MaterialBlock block;
    block.fixed.diffuse = {1, 1, 1, 1};
    TextureLayer layer = layer_of(1);
    layer.diffuse_weight = 1;
    // The same slope and step that tilt the normal in KeyAndBumpStillActUnderFactorZero; here the
    // colour must still be applied while the normal stays as it was.
    layer.bump_strength = 1;
    layer.u_step = 0.1f;
    block.layers = {layer};
    MaterialParams* params = block.build();
    MaterialParams copy = *params;
    float value;
    int none = -1, factor = 1;
    mtl_textures_masked(&hit.state, &copy, params, &hit.state.normal, &hit.state.normal_dot_dir,
                        &value, &none, &factor, 1, 0);
    EXPECT_RGB(copy.diffuse, 0.5f, 0.5f, 0.5f);
    EXPECT_VEC(hit.state.normal, 0, 0, 1);
}

TEST_F(MaterialTest, CaptureTextureMask) {
    Color texel = {0.1f, 0.2f, 0.3f, 0.4f};
    float values[2] = {1.001f, 1.001f};
    int layers[2] = {3, 3};
    int factors[2] = {2, 3};
    // Both slots name layer 3, so the weight is multiplied by both factors: 0.5 * 2 * 3 = 3.
    EXPECT_DOUBLE_EQ(capture_texture_mask(3, 0.5, values, layers, factors, &texel, 2, 0), 3.0);
    EXPECT_FLOAT_EQ(values[0], static_cast<float>((double(0.1f) + 0.2f + 0.3f) / 3.0));
    // No slot names layer 2, so the weight comes back unchanged.
    EXPECT_DOUBLE_EQ(capture_texture_mask(2, 0.5, values, layers, factors, &texel, 2, 1), 0.5);
}

using HelperBumpBasis = MaterialTest;

// Overwrites all three corners in the shared fake host, positions and texture coordinates alike,
// so no case inherits a corner from the one before.
void set_triangle(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 t0, Vector3 t1, Vector3 t2) {
    fake_host.positions[0] = p0, fake_host.positions[1] = p1, fake_host.positions[2] = p2;
    fake_host.texture_vectors[0] = t0, fake_host.texture_vectors[1] = t1, fake_host.texture_vectors[2] = t2;
}

TEST_F(HelperBumpBasis, AnyTextureLayout) {
    Hit hit;
    Vector3 u, v;
    // An edge of constant u: (0, 2).
    set_triangle({0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(texture_bump_basis(&hit.state, 3, 0, &u, &v));
    EXPECT_VEC(v, 0, 1, 0);
    // U follows from V and the normal (0, 0, 1) as N x V, which gives -x here even though the
    // texture's u grows towards +x.
    EXPECT_VEC(u, -1, 0, 0);
    // No edge of constant u, the edge (0, 1) of constant v: U along it, V = U x N.
    set_triangle({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0});
    ASSERT_TRUE(texture_bump_basis(&hit.state, 3, 0, &u, &v));
    EXPECT_VEC(u, 1, 0, 0);
    EXPECT_VEC(v, 0, -1, 0);
    // Slanted in both: the solved direction of constant u, c = (-1/15, 2/15).
    set_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0.5f, 0}, {0.5f, 1, 0});
    ASSERT_TRUE(texture_bump_basis(&hit.state, 3, 0, &u, &v));
    const float s = 1 / std::sqrt(5.0f);
    // A step a along the first edge and b along the second keeps u constant when a + b / 2 = 0, so
    // b = -2a. That is the direction (-1, 2), divided by its length sqrt(5).
    EXPECT_VEC(v, -s, 2 * s, 0);
    EXPECT_VEC(u, -2 * s, -s, 0);
    // A texture triangle of zero area has no directions.
    set_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0});
    EXPECT_FALSE(texture_bump_basis(&hit.state, 3, 0, &u, &v));
    EXPECT_FALSE(texture_bump_basis(&hit.state, 9, 0, &u, &v));
    fake_host.has_triangle = false;
    EXPECT_FALSE(texture_bump_basis(&hit.state, 4, 0, &u, &v));
    // Still without a triangle: this kind of basis does not depend on one and succeeds where kind
    // 4 just failed.
    EXPECT_TRUE(texture_bump_basis(&hit.state, 1, 0, &u, &v));
    EXPECT_VEC(v, 0, 0, 1);
}

} // namespace
