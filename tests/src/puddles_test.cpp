// Puddles' zones, parameter copy, octave clamp and result clamp, against the recording renderer.
// The material is black and lit by nothing, and every reflection ray brings white back, so the
// shaded red channel is the reflectivity the zone chose.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "KX_Puddles.h"
#include "shading_fixtures.h"

extern "C" int Puddles(Color* result, RenderState* state, PuddlesParams* params);
extern "C" void Puddles_init(RenderState* state, PuddlesParams* params, int* init_request);

namespace {

constexpr float block_reflectivity = 0.1f, puddle_reflectivity = 0.9f, rim_reflectivity = 0.6f;

// A Puddles block as the older renderer lays it out: texture layers after the fixed part, then
// one attachment word per parameter word at a fixed distance.
class PuddlesBlock {
  public:
    PuddlesParams fixed{};
    std::vector<TextureLayer> layers;

    PuddlesBlock() {
        fixed.material.ior = 1;
        fixed.material.ambience = {1, 1, 1, 1};
        fixed.material.reflectivity = block_reflectivity;
        fixed.puddle_reflectivity = puddle_reflectivity;
        fixed.rim_reflectivity = rim_reflectivity;
        fixed.puddle_shiny = fixed.rim_shiny = 10;
        // shade() does not run Puddles_init, which would clamp this, so a valid count is given
        // here.
        fixed.noise_octaves = 1;
        fixed.noise_persistence = 0.5f;
    }

    // Lays the block out from fixed, layers and the attached offsets as they are now. Later
    // changes need another build, and each build overwrites the previous block, so an older
    // pointer must not be used.
    PuddlesParams* build() {
        const size_t slot = offsetof(PuddlesParams, material.textures.storage);
        // Rounds up, because start counts whole layers from storage and the first must not overlap
        // the fixed part. With 100 bytes left after slot and layers of 48, (100 + 47) / 48 gives
        // 3, so the layers begin 144 bytes after slot.
        const size_t start =
            (sizeof(PuddlesParams) - slot + sizeof(TextureLayer) - 1) / sizeof(TextureLayer);
        const size_t layers_at = slot + start * sizeof(TextureLayer);
        attachment_offset_ = layers_at + layers.size() * sizeof(TextureLayer);
        // Twice the offset, since the attachment word of a field sits attachment_offset_ bytes
        // after it; the extra int makes up for the division rounding down. Zero means not
        // attached.
        bytes_.assign(attachment_offset_ * 2 / sizeof(int) + 1, 0);
        char* base = reinterpret_cast<char*>(bytes_.data());
        PuddlesParams head = fixed;
        head.material.textures.start = static_cast<int>(start);
        head.material.textures.count = static_cast<int>(layers.size());
        std::memcpy(base, &head, sizeof head);
        // An empty vector's data() may be null, which memcpy must not get even for 0 bytes.
        if (!layers.empty())
            std::memcpy(base + layers_at, layers.data(), layers.size() * sizeof(TextureLayer));
        for (size_t field : attached_) {
            const int word = 1;
            std::memcpy(base + field + attachment_offset_, &word, sizeof word);
        }
        return reinterpret_cast<PuddlesParams*>(base);
    }

    // Marks the parameter at that offset as attached to another shader.
    void attach(size_t field_offset) { attached_.push_back(field_offset); }
    int attachment_offset() const { return static_cast<int>(attachment_offset_); }

  private:
    std::vector<int> bytes_;
    std::vector<size_t> attached_;
    size_t attachment_offset_ = 0;
};

class PuddlesTest : public MaterialTest {
  protected:
    Hit hit;
    PuddlesBlock block;

    void SetUp() override {
        MaterialTest::SetUp();
        fake_host.traced = {1, 1, 1, 1};
    }

    // The mask comes from layer 1, whose grey level is the mask value.
    void mask_from_texture(float grey) {
        block.fixed.texture_mask = 1;
        block.fixed.mask_layer = 1;
        // Layer numbers count from 1, so the first layer pushed is mask_layer 1. The function
        // below outlives this call and therefore captures grey by value.
        block.layers.push_back(layer_of(7));
        fake_host.texture = [grey](Tag, Vector3, Color* texel) {
            *texel = {grey, grey, grey, 1};
            return 1;
        };
    }

    Color shade() {
        Color result{};
        // build() comes first, as it settles the offset read next. hit is kept between calls, so a
        // normal changed by one sample is still there for the next.
        PuddlesParams* params = block.build();
        hit.shader.attachment_offset = block.attachment_offset();
        EXPECT_EQ(Puddles(&result, &hit.state, params), 1);
        return result;
    }
};

// t is the rim's share: 1 at mid, where the rim zone ends, falling to 0 at hi, where the plain
// material begins.
float blend(float t) {
    return block_reflectivity * (1 - t) + rim_reflectivity * t;
}

struct ZoneCase {
    float mask;
    float expected_reflectivity;
};

// Thresholds 0.3 and 0.7 map to lo 0.296, hi 0.704, mid 0.5.
class TextureMaskZones : public PuddlesTest, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(TextureMaskZones, SortByTheMappedThresholds) {
    block.fixed.puddle_low = 0.3f;
    block.fixed.puddle_high = 0.7f;
    mask_from_texture(GetParam().mask);
    EXPECT_NEAR(shade().r, GetParam().expected_reflectivity, 1e-5);
}

// Below lo lies the puddle, from there to mid the rim, then a fade to the block's own value at hi.
// For 0.6 the rim's share is 0.104 / 0.204 = 0.51, which gives about 0.355.
INSTANTIATE_TEST_SUITE_P(Puddles, TextureMaskZones,
                         ::testing::Values(ZoneCase{0.2f, puddle_reflectivity},
                                           ZoneCase{0.45f, rim_reflectivity},
                                           ZoneCase{0.6f, blend((0.704f - 0.6f) / (0.704f - 0.5f))},
                                           ZoneCase{0.9f, block_reflectivity}));

struct NoiseCase {
    float low, high;
    float expected_reflectivity;
};

// At noise frequency 0 every point samples the lattice point 0, where the noise is 0.5; the
// thresholds map to lo = 0.4 low + 0.3 and hi = 0.4 high + 0.3.
class NoiseMaskZones : public PuddlesTest, public ::testing::WithParamInterface<NoiseCase> {};

TEST_P(NoiseMaskZones, SortByTheMappedThresholds) {
    block.fixed.puddle_low = GetParam().low;
    block.fixed.puddle_high = GetParam().high;
    EXPECT_NEAR(shade().r, GetParam().expected_reflectivity, 1e-5);
}

// The noise stays 0.5 and the thresholds move around it. 0.6 twice puts lo at 0.54, above the
// noise; 0.4 and 1.0 give lo 0.46 and mid 0.58; 0 and 0.75 give mid 0.45 and hi 0.6, so the value
// is 0.433; 0 twice puts hi at 0.3, below the noise.
INSTANTIATE_TEST_SUITE_P(Puddles, NoiseMaskZones,
                         ::testing::Values(NoiseCase{0.6f, 0.6f, puddle_reflectivity},
                                           NoiseCase{0.4f, 1.0f, rim_reflectivity},
                                           NoiseCase{0.0f, 0.75f, blend((0.6f - 0.5f) / 0.15f)},
                                           NoiseCase{0.0f, 0.0f, block_reflectivity}));

TEST_F(PuddlesTest, MissingMaskLayerCountsAsDry) {
    block.fixed.puddle_low = 0.3f;
    block.fixed.puddle_high = 0.7f;
    mask_from_texture(0.2f);
    // Grey 0.2 would make a puddle if it were read, while 1.001 lies above hi 0.704.
    block.fixed.mask_layer = 2; // one layer only: the capture keeps 1.001
    EXPECT_NEAR(shade().r, block_reflectivity, 1e-5);
}

TEST_F(PuddlesTest, PuddlesAreFlatWhatEverTheLayersBump) {
    TextureLayer bumpy = layer_of(9);
    bumpy.bump_strength = 4;
    bumpy.u_step = bumpy.v_step = 0.1f;
    bumpy.value_source = 2; // bump by intensity
    block.layers.push_back(bumpy);
    fake_host.texture = [](Tag, Vector3 at, Color* texel) {
        *texel = {at.x, at.x, at.x, 1}; // a ramp along u bends the normal
        return 1;
    };

    block.fixed.puddle_low = block.fixed.puddle_high = 0.6f;
    shade();
    EXPECT_VEC(hit.state.normal, 0, 0, 1);

    // The last sample's normal is put back, so that any bend comes from the rim sample, whose lo
    // is 0.46 and mid 0.58.
    hit.state.normal = {0, 0, 1};
    block.fixed.puddle_low = 0.4f;
    block.fixed.puddle_high = 1.0f;
    shade();
    EXPECT_GT(std::abs(hit.state.normal.x) + std::abs(hit.state.normal.y), 1e-3)
        << "a rim point keeps the layer's bump";
}

TEST_F(PuddlesTest, AnAttachedParameterIsEvaluatedForEverySample) {
    block.fixed.puddle_low = block.fixed.puddle_high = 0.6f;
    block.attach(offsetof(PuddlesParams, puddle_reflectivity));
    // n numbers the evaluations, so a value kept from the first sample would show as a second
    // 0.25.
    fake_host.attached_value = [](int n) { return n == 0 ? 0.25f : 0.75f; };
    EXPECT_NEAR(shade().r, 0.25f, 1e-5);
    EXPECT_NEAR(shade().r, 0.75f, 1e-5);
    EXPECT_EQ(fake_host.evaluations, 2) << "only the attached parameter is evaluated";
}

TEST_F(PuddlesTest, ColourChannelsAreKeptInTheUnitRange) {
    block.fixed.puddle_low = block.fixed.puddle_high = 0.6f;
    block.fixed.puddle_reflectivity = 1;
    // With reflectivity 1 and a black material the sum is the traced colour itself, so 3 and -2
    // reach the clamp.
    fake_host.traced = {3, -2, 0.5f, 1};
    const Color result = shade();
    EXPECT_RGB(result, 1, 0, 0.5f);
}

TEST_F(PuddlesTest, ShadowOfALightOutsideTheListsPassesUntouched) {
    hit.state.ray_type = RAY_SHADOW;
    hit.aim_at_light(3);
    Color result{0.5f, 0.5f, 0.5f, 1};
    EXPECT_EQ(Puddles(&result, &hit.state, block.build()), 1);
    EXPECT_RGB(result, 0.5f, 0.5f, 0.5f);
}

TEST(PuddlesInit, PrintsItsStartUpLineAndAsksForInstanceInits) {
    reset_fake_host();
    int request = 0;
    Puddles_init(nullptr, nullptr, &request);
    EXPECT_EQ(fake_host_messages(),
              std::vector<std::string>{
                  "mi_info: Name: KX_Puddles, Module: MATERIAL_SHADERS, Version: 1.01\n"});
    EXPECT_EQ(request, 1);
}

TEST(PuddlesInit, ClampsTheOctaveCountInTheBlock) {
    const int cases[][2] = {{0, 1}, {-3, 1}, {5, 5}, {10, 10}, {25, 10}};
    for (const auto& c : cases) {
        PuddlesParams params{};
        params.noise_octaves = c[0];
        // init_request is null here, so the call with params must not write to it.
        Puddles_init(nullptr, &params, nullptr);
        EXPECT_EQ(params.noise_octaves, c[1]) << "from " << c[0];
    }
}

} // namespace
