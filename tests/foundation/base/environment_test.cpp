// The base spherical environment: where a direction looks the texture up, and how layers blend.
#include <cmath>
#include <limits>

#include "environment.h"
#include "shading_fixtures.h"

namespace {

using Environment = MaterialTest;

// Checks the environment in two stages: first the mapping from a direction and a rotation to a
// texture coordinate, then the whole shader with its layers. The shader tests install fake
// textures, fill a layer block and compare the blended colour, the answer and the recorded
// look-ups. Expected angles are written as multiples of this single-precision pi, hence the
// tolerance of 1e-5.
constexpr float pi = 3.14159265f;

// The rows fit w = a + 3.5 pi - rotation, taken down by whole turns, with u = 1 - w / (2 pi). For
// +z turned by pi / 4, w = 4.25 pi becomes 0.25 pi and u = 0.875. The height is linear in y, v =
// (1 - y) / 2, so y = 0.6 gives 0.2.
TEST_F(Environment, CoordinatesOfDirections) {
    struct Case {
        Vector3 direction;
        float rotation, u, v;
    } cases[] = {
        {{0, 0, 1}, 0, 0.75f, 0.5f},  // a = pi, w = 4.5 pi reduced to 0.5 pi
        {{0, 0, -1}, 0, 0.25f, 0.5f}, // a = 2 pi
        {{1, 0, 0}, 0, 0.5f, 0.5f},   // along x: a = 3 pi / 2
        {{-0.6f, 0, 0.8f}, 0, 0.75f + std::atan(0.75f) / (2 * pi), 0.5f},
        {{0, 1, 0}, 0, 0.75f, 0},  // straight up: the azimuth of +z
        {{0, -1, 0}, 0, 0.75f, 1}, // straight down
        {{0, 0.6f, 0.8f}, 0, 0.75f, 0.2f},
        {{0, 0, 1}, pi / 4, 0.875f, 0.5f},
        {{0, 0, 1}, -pi / 2, 0.5f, 0.5f},
        {{0, 0, 1}, 5 * pi, 1.25f, 0.5f}, // a negative w is not raised
    };
    for (const Case& c : cases) {
        Vector3 coordinate;
        ASSERT_TRUE(env_sphere_coordinate(c.direction, c.rotation, &coordinate));
        EXPECT_NEAR(coordinate.x, c.u, 1e-5) << c.direction.x << " " << c.direction.z;
        EXPECT_NEAR(coordinate.y, c.v, 1e-5) << c.direction.y;
        EXPECT_EQ(coordinate.z, 0);
    }
}

// Texture 1 is red, 2 blue with alpha 0.5; 3 does not exist.
void two_textures() {
    fake_host.texture = [](Tag texture, Vector3, Color* out) {
        if (texture == 1) *out = {1, 0, 0, 1};
        else if (texture == 2) *out = {0, 0, 1, 0.5f};
        else return 0;
        return 1;
    };
}

EnvLayer env_layer(Tag texture, int weight_source, float weight) {
    return EnvLayer{texture, weight_source, weight};
}

// A layer's k is its weight, times the texel's alpha for source 1 or its intensity for source 2.
// The colour so far keeps 1 - k, not less than 0, and the texel is added k times. Blending blue of
// alpha 0.5 over red at k = 0.5 gives alpha 0.5 x 1 + 0.5 x 0.5 = 0.75. The answer is 0 for a
// result that is black or nearly so, though the colour is still stored.
TEST_F(Environment, LayersBlend) {
    const float third = 0.333333f;
    struct Case {
        const char* what;
        std::vector<EnvLayer> layers;
        Color expected;
        int answer;
    } cases[] = {
        {"k 1 replaces", {env_layer(2, 0, 1), env_layer(1, 0, 1)}, {1, 0, 0, 1}, 1},
        {"k 0.5 blends", {env_layer(1, 0, 1), env_layer(2, 0, 0.5f)}, {0.5f, 0, 0.5f, 0.75f}, 1},
        {"alpha weight", {env_layer(1, 0, 1), env_layer(2, 1, 1)}, {0.5f, 0, 0.5f, 0.75f}, 1},
        {"intensity weight",
         {env_layer(1, 0, 1), env_layer(2, 2, 1)},
         {1 - third, 0, third, 1 - third + 0.5f * third},
         1},
        {"k above 1 keeps nothing", {env_layer(1, 0, 1), env_layer(2, 0, 2)}, {0, 0, 2, 1}, 1},
        {"failed look-up adds nothing", {env_layer(1, 0, 1), env_layer(3, 0, 0.5f)}, {1, 0, 0, 1},
         1},
        {"no layers", {}, {0, 0, 0, 0}, 0},
        {"black", {env_layer(1, 0, 1e-7f)}, {1e-7f, 0, 0, 1e-7f}, 0},
    };
    for (const Case& c : cases) {
        reset_fake_host();
        two_textures();
        Hit hit;
        ArrayBlock<EnvSphereParams, EnvLayer> block(&EnvSphereParams::layers);
        block.elements = c.layers;
        // The sevens show that old contents are overwritten even when there are no layers.
        Color result = {7, 7, 7, 7};
        EXPECT_EQ(soft_env_sphere(&result, &hit.state, block.build()), c.answer) << c.what;
        EXPECT_NEAR(result.r, c.expected.r, 1e-6) << c.what;
        EXPECT_NEAR(result.g, c.expected.g, 1e-6) << c.what;
        EXPECT_NEAR(result.b, c.expected.b, 1e-6) << c.what;
        EXPECT_NEAR(result.a, c.expected.a, 1e-6) << c.what;
    }
}

// The direction is taken to world space first; every layer looks up at the same coordinate.
TEST_F(Environment, LooksUpTheWorldDirection) {
    Hit hit;
    two_textures();
    hit.state.direction = {0, 0, 1};
    // A quarter turn about y: the ray's (0, 0, 1) becomes (1, 0, 0). Without it the same rotation
    // would give u near 1 instead of 0.75.
    fake_host.vector_to_world = [](Vector3 v) { return Vector3{v.z, v.y, -v.x}; };
    ArrayBlock<EnvSphereParams, EnvLayer> block(&EnvSphereParams::layers);
    block.fixed.rotation = pi / 2;
    block.elements = {env_layer(1, 0, 1), env_layer(2, 0, 1)};
    Color result;
    EXPECT_EQ(soft_env_sphere(&result, &hit.state, block.build()), 1);
    // The loop below reads entries 1 and 2, so the count must hold first; entry 0 belongs to the
    // call made before the look-ups.
    ASSERT_EQ(fake_host.count("lookup"), 2);
    // World (1, 0, 0): a = 3 pi / 2, w = 4.5 pi reduced to 0.5 pi, u = 0.75.
    for (int k : {1, 2}) EXPECT_VEC(fake_host.calls[k].direction, 0.75f, 0.5f, 0);
}

TEST_F(Environment, NanDirectionIsBlack) {
    Hit hit;
    two_textures();
    // A NaN component gives no usable coordinate, so the layer must not be looked up and the old
    // colour must be cleared.
    hit.state.direction = {std::numeric_limits<float>::quiet_NaN(), 0, 1};
    ArrayBlock<EnvSphereParams, EnvLayer> block(&EnvSphereParams::layers);
    block.elements = {env_layer(1, 0, 1)};
    Color result = {7, 7, 7, 7};
    EXPECT_EQ(soft_env_sphere(&result, &hit.state, block.build()), 0);
    EXPECT_RGBA(result, 0, 0, 0, 0);
    EXPECT_EQ(fake_host.count("lookup"), 0);
}

} // namespace
