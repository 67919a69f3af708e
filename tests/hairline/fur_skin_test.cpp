// furSkin: the packed code a sampling ray carries, the skin's answers to a fur build's sampling
// ray, and ordinary shading for every other ray.
#include <gtest/gtest.h>

#include "KX_FurSkin.h"
#include "shading_fixtures.h"

// C linkage must match the definition, or the linker would look for a mangled C++ name.
extern "C" int furSkin(Color* result, RenderState* state, MaterialParams* params);

namespace {

// The expected fields stand in the order length, density, thickness, diffuse, tip colour, id.
struct CodeCase {
    int code;
    FurSkinCode expected;
};

// The last two decimal digits are the id, and each digit above them is one more than its layer
// number. In 2345612 the id is 12 and the digits 2, 3, 4, 5, 6 give layers 1 to 5. The length
// takes everything left at the top, so 13 gives layer 12. A digit of 0 decodes to -1.
const CodeCase code_cases[] = {
    {2345612, {1, 2, 3, 4, 5, 12}},
    {2314107, {1, 2, 0, 3, 0, 7}}, // length 1, density 2, diffuse 3, instance 7
    {1111101, {0, 0, 0, 0, 0, 1}},
    {13111199, {12, 0, 0, 0, 0, 99}}, // the length layer stands above the others
    {0, {-1, -1, -1, -1, -1, 0}},
};

// Fields are compared one at a time, so a failure shows which digit was misread.
TEST(FurSkinCode, DecodesEachDigitAndTheId) {
    for (const CodeCase& c : code_cases) {
        const FurSkinCode d = decode_fur_skin_code(c.code);
        EXPECT_EQ(d.length_layer, c.expected.length_layer) << c.code;
        EXPECT_EQ(d.density_layer, c.expected.density_layer) << c.code;
        EXPECT_EQ(d.thickness_layer, c.expected.thickness_layer) << c.code;
        EXPECT_EQ(d.diffuse_layer, c.expected.diffuse_layer) << c.code;
        EXPECT_EQ(d.tip_color_layer, c.expected.tip_color_layer) << c.code;
        EXPECT_EQ(d.id, c.expected.id) << c.code;
    }
}

constexpr Tag stripes = 21, spots = 22;
// No colour in this fixture is negative, so a result still at -1 was not written.
constexpr Color untouched = {-1, -1, -1, -1};

// A skin of two texture layers and one fur instance, whose first thread record the tests set up
// and then read back.
class FurSkinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_fake_host();
        fake_host.threads = 2;
        instance = new_fur_instance(5);
        ASSERT_NE(instance, nullptr);
        record = &instance->thread_records[0];
        // White slots make a write visible: the red of the stripes is 0.9 and that of the spots
        // 0.2, so a slot still at 1 was kept.
        for (Color& slot : record->texture_slots)
            slot = {1, 1, 1, 1};
        // An unknown tag returns 0 and leaves the texel alone.
        fake_host.texture = [](Tag texture, Vector3, Color* texel) {
            if (texture == stripes) *texel = {0.9f, 0.8f, 0.7f, 1};
            if (texture == spots) *texel = {0.2f, 0.4f, 0.6f, 0.5f};
            return texture == stripes || texture == spots ? 1 : 0;
        };
        // The same variable is filled twice. Layers are numbered from 1 in the ray's code, so the
        // stripes are layer 1 and the spots layer 2.
        TextureLayer layer{};
        layer.blend = 1;
        layer.diffuse_weight = 1;
        layer.texture = stripes;
        material.layers.push_back(layer);
        layer.texture = spots;
        // Weight 0 keeps the spots out of the skin's diffuse colour, which stays 0.9, though their
        // texel can still be chosen for a slot.
        layer.diffuse_weight = 0;
        material.layers.push_back(layer);
        material.fixed.mode = 1;
        material.fixed.ambient = {0.2f, 0.2f, 0.2f, 1};
        material.fixed.ambience = {0.5f, 0.5f, 0.5f, 1};
        material.fixed.diffuse = {0.1f, 0.1f, 0.1f, 1};
        material.fixed.specular = {0.3f, 0.3f, 0.3f, 1};
        params = material.build();
    }
    // Googletest runs this even when the assertion in SetUp fails, so an instance doesn't outlive
    // its test.
    void TearDown() override { release_fur_instances(); }

    Hit hit;
    MaterialBlock material;
    MaterialParams* params = nullptr;
    FurInstance* instance = nullptr;
    FurThreadRecord* record = nullptr;
};

TEST_F(FurSkinTest, ASamplingRayTakesTheSkinsColoursAndChosenTexels) {
    record->mode = FUR_SAMPLING;
    // The code below adds up to 1312100 plus the id. Its digits 1, 3, 1, 2, 1 are one above the
    // layers 0, 2, 0, 1, 0, and layer 0 means none. The id has to stay below 100 or it would spill
    // into the tip colour digit.
    hit.state.ray_type = RAY_REFLECT;
    // Length 0, density 2, thickness 0, diffuse 1, tip colour 0.
    hit.state.user_word = 1 * 1000000 + 3 * 100000 + 1 * 10000 + 2 * 1000 + 1 * 100 + instance->id;
    Color result = untouched;
    EXPECT_EQ(furSkin(&result, &hit.state, params), 1);
    EXPECT_FLOAT_EQ(result.r, untouched.r); // nothing shaded
    EXPECT_EQ(fake_host.count("trace_light"), 0);
    // Layer 2, the spots. The whole texel arrives, alpha included, despite that layer's diffuse
    // weight of 0.
    const Color& density = record->texture_slots[fur_slot_density];
    EXPECT_FLOAT_EQ(density.r, 0.2f);
    EXPECT_FLOAT_EQ(density.g, 0.4f);
    EXPECT_FLOAT_EQ(density.b, 0.6f);
    EXPECT_FLOAT_EQ(density.a, 0.5f);
    EXPECT_FLOAT_EQ(record->texture_slots[fur_slot_diffuse].r, 0.9f);
    EXPECT_FLOAT_EQ(record->texture_slots[fur_slot_length].r, 1); // no layer chosen: kept
    EXPECT_FLOAT_EQ(record->texture_slots[fur_slot_tip_color].g, 1);
    // The skin's colours after its layers: the stripes make the diffuse colour; the ambient
    // colour times the ambience.
    EXPECT_FLOAT_EQ(record->skin_diffuse.r, 0.9f);
    // 0.2 x 0.5: the ambience is already multiplied in, yet it is also stored by itself as 0.5.
    EXPECT_FLOAT_EQ(record->skin_ambient.r, 0.1f);
    EXPECT_FLOAT_EQ(record->skin_ambience.g, 0.5f);
    EXPECT_FLOAT_EQ(record->skin_specular.b, 0.3f);
}

// A valid code isn't enough to make a sampling ray. Each case breaks one condition, the record's
// mode or the id, and leaves the other intact.
TEST_F(FurSkinTest, OtherRaysShadeAsTheBaseMaterial) {
    const struct {
        const char* name;
        int mode;
        int id_offset;
    } cases[] = {
        {"record not sampling", FUR_NORMAL, 0},
        {"no such instance", FUR_SAMPLING, 1},
    };
    for (const auto& c : cases) {
        // The density digit still names layer 2, so a ray wrongly taken for sampling would turn
        // the density slot's red from 1 to 0.2.
        record->mode = c.mode;
        hit.state.user_word = 1 * 1000000 + 3 * 100000 + 1 * 10000 + 1 * 1000 + 1 * 100 +
                              instance->id + c.id_offset;
        Color result = untouched;
        EXPECT_EQ(furSkin(&result, &hit.state, params), 1) << c.name;
        // Mode 1 without lights: the textured ambient colour.
        EXPECT_FLOAT_EQ(result.r, 0.1f) << c.name;
        EXPECT_FLOAT_EQ(record->texture_slots[fur_slot_density].r, 1) << c.name;
    }
}

} // namespace
