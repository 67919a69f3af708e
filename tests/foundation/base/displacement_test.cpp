// The base displacement shader and the static-blur pass-through.
#include <cstring>

#include "displacement.h"
#include "shading_fixtures.h"

namespace {

using Displacement = MaterialTest;

// Runs the displacement shader on small layer lists against a fake host and checks both the sum it
// returns and the look-ups it makes. A test sets the fake texture, fills the block's layers, and
// passes block and hit to displace, which calls the shader. The fake host is shared state, so the
// texture has to be set again after a reset. The static-blur test stands apart and calls its
// shader directly.
DisplaceLayer displace_layer(Tag texture, int space, int value_source, float weight) {
    return DisplaceLayer{texture, space, value_source, weight};
}

// Texture 1 is white with alpha 0.25; texture 2 does not exist.
void white_texture() {
    fake_host.texture = [](Tag texture, Vector3, Color* out) {
        // A miss leaves the output as it was. A shader that ignored the answer would add the old
        // texel again: 0.25 + 0.25 instead of 0.25 in the case "failed after found".
        if (texture != 1) return 0;
        *out = {1, 1, 1, 0.25f};
        return 1;
    };
}

float displace(ArrayBlock<DisplaceParams, DisplaceLayer>& block, Hit& hit) {
    // Starts at -1, which no test here expects, so a shader that writes nothing is noticed.
    float result = -1;
    EXPECT_EQ(soft_displace(&result, &hit.state, block.build()), 1);
    return result;
}

TEST_F(Displacement, SumsWeightedIntensitiesAndSkipsWeightZero) {
    Hit hit;
    white_texture();
    ArrayBlock<DisplaceParams, DisplaceLayer> block(&DisplaceParams::layers);
    block.elements = {displace_layer(1, 0, 0, 0.5f), displace_layer(1, 0, 0, 0),
                      displace_layer(1, 1, 2, 0.5f)};
    // The intensity of white is 3 x 0.333333.
    EXPECT_NEAR(displace(block, hit), 0.999999f, 1e-7);
    // Three layers but two look-ups: the layer of weight 0 is skipped before its texture is read.
    EXPECT_EQ(fake_host.count("lookup"), 2);
    // Each layer looks up at its own texture space.
    EXPECT_VEC(fake_host.calls[0].direction, 0.5f, 0.5f, 0);
    EXPECT_VEC(fake_host.calls[1].direction, 0.25f, 0.75f, 0);
}

TEST_F(Displacement, AlphaSourceAndFailedLookUps) {
    struct Case {
        const char* what;
        std::vector<DisplaceLayer> layers;
        float expected;
        int lookups;
    } cases[] = {
        {"alpha", {displace_layer(1, 0, 1, 2)}, 0.5f, 1},
        // A failed look-up adds nothing, not the previous layer's texel again.
        {"failed after found", {displace_layer(1, 0, 1, 1), displace_layer(2, 0, 1, 1)}, 0.25f, 2},
        {"negative space", {displace_layer(1, -1, 0, 1)}, 0, 0},
        {"no layers", {}, 0, 0},
    };
    for (const Case& c : cases) {
        reset_fake_host();
        white_texture();
        Hit hit;
        ArrayBlock<DisplaceParams, DisplaceLayer> block(&DisplaceParams::layers);
        block.elements = c.layers;
        EXPECT_FLOAT_EQ(displace(block, hit), c.expected) << c.what;
        EXPECT_EQ(fake_host.count("lookup"), c.lookups) << c.what;
    }
}

TEST_F(Displacement, StateWithoutTextureSpacesMakesNoLookUp) {
    // With no list of spaces there is no coordinate to look up, yet the shader must still store 0
    // and answer 1.
    Hit hit;
    white_texture();
    hit.state.texture_spaces = nullptr;
    ArrayBlock<DisplaceParams, DisplaceLayer> block(&DisplaceParams::layers);
    block.elements = {displace_layer(1, 0, 0, 1)};
    EXPECT_EQ(displace(block, hit), 0);
    EXPECT_EQ(fake_host.count("lookup"), 0);
}

TEST_F(Displacement, StaticBlurCopiesItsValueIntoTheFirstWord) {
    Hit hit;
    StaticBlurParams params{0.375f};
    // Four different values show that just the first float changes and the other three keep 8, 7
    // and 6.
    Color result = {9, 8, 7, 6};
    EXPECT_EQ(soft_staticblur(&result, &hit.state, &params), 1);
    float first;
    std::memcpy(&first, &result, sizeof first);
    EXPECT_EQ(first, 0.375f);
    EXPECT_RGBA(result, 0.375f, 8, 7, 6);
}

} // namespace
