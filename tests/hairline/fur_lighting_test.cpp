// Lighting a fur hit and the fur's shadow on shadow rays, against the fake host: values worked by
// hand, each light from black, the self-shadow caches, and which light a shadow ray belongs to.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "fur_lighting.h"
#include "shading_fixtures.h"

namespace {

constexpr Tag key = 1, back = 2;

bool same_point(Vector3 a, Vector3 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

class FurLightingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_fake_host();
        atomic_init(&instance.cache_lock);
        instance.shadow_count = 2;
        hair.points = points;
        hair.segment_count = 3;
        hair.root_shadow = root_shadow;
        hair.tip_shadow = tip_shadow;
        root_shadow[0] = tip_shadow[0] = -1;
        call.state = &hit.state;
        call.instance = &instance;
        call.record = &record;
        call.light_storage = lights;
        call.copy.lights = {0, 2, nullptr};
        call.copy.backlight = 0.6f;
        call.copy.diffuse_falloff = 1;
        call.copy.specular_exponent = 20;
        record.mode = FUR_SHADOW_ACCUMULATION;
        fur_hit.hair = &hair;
        fur_hit.point = {0, 0, 0.3f};
        fur_hit.normal = {0, 0, 1};
        fur_hit.t = 0.5f;
        fur_hit.base_color = {0.1f, 0.1f, 0.1f, 1};
        fur_hit.diffuse_color = {0.5f, 0.4f, 0.3f, 1};
        fur_hit.specular_color = {1, 1, 1, 1};
    }
    // The fur's opacity that a light ray of the cache traces finds: by light, at root and tip.
    void fur_opacity(float key_root, float key_tip, float back_root, float back_tip) {
        fake_host.light_ray = [=, this](RenderState* state, Tag light) {
            if (record.mode != FUR_SHADOW_ACCUMULATION) return;
            const bool at_root = same_point(state->point, points[0]);
            if (light == key) record.opacity = at_root ? key_root : key_tip;
            if (light == back) record.opacity = at_root ? back_root : back_tip;
        };
    }

    Hit hit;
    FurInstance instance{};
    Vector3 points[4] = {{0, 0, 0}, {0, 0, 0.1f}, {0, 0, 0.2f}, {0, 0, 0.3f}};
    float root_shadow[2] = {}, tip_shadow[2] = {};
    FurHair hair{};
    FurThreadRecord record{};
    Tag lights[2] = {key, back};
    FurCall call{};
    FurHit fur_hit{};
};

TEST_F(FurLightingTest, LightsAHitThroughTheFursOwnShadow) {
    fake_host.arriving_lights[key] = {{1, 1, 1, 1}, {0, 0, 1}, 1};
    fake_host.arriving_lights[back] = {{0.5f, 0.5f, 0.5f, 1}, {0, 0, -1}, -1};
    fake_host.phong = 0.2f;
    call.copy.use_specular = 1;
    fur_opacity(0.2f, 0.6f, 0, 0.5f);
    RenderState copy = hit.state;
    const Color lit = light_hair_hit(call, &copy, fur_hit);
    // Key: shadow 0.4 at t 0.5, light 0.6, cosine 1. Back: shadow 0.25, light 0.375, from
    // behind 1 x backlight 0.6. Each adds diffuse x d x light + specular x 0.2 x light.
    EXPECT_NEAR(lit.r, 0.1f + 0.3f + 0.12f + 0.1125f + 0.075f, 1e-5f);
    EXPECT_NEAR(lit.g, 0.1f + 0.24f + 0.12f + 0.09f + 0.075f, 1e-5f);
    EXPECT_NEAR(lit.b, 0.1f + 0.18f + 0.12f + 0.0675f + 0.075f, 1e-5f);
    EXPECT_FLOAT_EQ(root_shadow[0], 0.2f);
    EXPECT_FLOAT_EQ(tip_shadow[1], 0.5f);
    EXPECT_EQ(fake_host.count("trace_light"), 6); // two cache traces per light, then the lights
    // The caches are filled once: a second hit on the hair traces the lights only.
    copy = hit.state;
    light_hair_hit(call, &copy, fur_hit);
    EXPECT_EQ(fake_host.count("trace_light"), 8);
    EXPECT_EQ(record.mode, FUR_LIGHTING); // its caller puts the record back
}

TEST_F(FurLightingTest, EachLightStartsFromBlack) {
    // The back light sends nothing and leaves the colour it is handed as it was.
    fake_host.arriving_lights[key] = {{1, 1, 1, 1}, {0, 0, 1}, 1};
    hair.root_shadow = hair.tip_shadow = nullptr;
    RenderState copy = hit.state;
    const Color lit = light_hair_hit(call, &copy, fur_hit);
    EXPECT_NEAR(lit.r, 0.6f, 1e-6f);
    EXPECT_NEAR(lit.g, 0.5f, 1e-6f);
    EXPECT_NEAR(lit.b, 0.4f, 1e-6f);
}

TEST_F(FurLightingTest, ACacheTraceThatMeetsNoFurFindsNoOpacity) {
    record.opacity = 0.7f; // left by an earlier search of this thread
    RenderState copy = hit.state;
    light_hair_hit(call, &copy, fur_hit);
    EXPECT_FLOAT_EQ(root_shadow[0], 0);
    EXPECT_FLOAT_EQ(tip_shadow[0], 0);
    EXPECT_FLOAT_EQ(root_shadow[1], 0);
}

// The cache traces re-enter furVol, which may wait for another fur's build: they run with the
// cache lock free, so no thread waits for it while holding a build.
TEST_F(FurLightingTest, TheCacheLockIsFreeWhileTheCachesAreTraced) {
    int free_during_traces = 0, traces = 0;
    fake_host.light_ray = [&](RenderState*, Tag) {
        if (record.mode != FUR_SHADOW_ACCUMULATION) return;
        ++traces;
        std::thread other([&] {
            auto* lock = static_cast<std::mutex*>(instance.cache_lock);
            if (lock->try_lock()) {
                ++free_during_traces;
                lock->unlock();
            }
        });
        other.join();
    };
    RenderState copy = hit.state;
    light_hair_hit(call, &copy, fur_hit);
    EXPECT_EQ(traces, 4);
    EXPECT_EQ(free_during_traces, 4);
}

TEST_F(FurLightingTest, DiffuseFalloffZeroIsFlat) {
    fake_host.arriving_lights[key] = {{1, 1, 1, 1}, {0, 0.8f, 0.6f}, 0.6f};
    call.copy.lights.count = 1;
    call.copy.diffuse_falloff = 0;
    hair.root_shadow = hair.tip_shadow = nullptr;
    RenderState copy = hit.state;
    EXPECT_NEAR(light_hair_hit(call, &copy, fur_hit).r, 0.6f, 1e-6f);
    call.copy.diffuse_falloff = 1; // the cosine 0.6
    copy = hit.state;
    EXPECT_NEAR(light_hair_hit(call, &copy, fur_hit).r, 0.1f + 0.5f * 0.6f, 1e-6f);
}

// Shadow rays: the light ray above the shadow state names the light.
class FurShadowTest : public FurLightingTest {
  protected:
    void SetUp() override {
        FurLightingTest::SetUp();
        record.mode = FUR_NORMAL;
        light_ray.ray_type = RAY_LIGHT;
        hit.state.ray_type = RAY_SHADOW;
        hit.state.parent = &light_ray;
        hit.state.hit_ref_a = 4;
        hit.state.hit_ref_b = 9;
        call.origin = {0.5f, 0.5f, 0.5f};
        call.state_copy = hit.state;
        call.result = &result;
        fake_host.light_ray = [this](RenderState* state, Tag light) {
            traced_from.push_back(state->point);
            traced_origin.push_back(state->origin);
            traced_light.push_back(light);
            if (record.mode == FUR_SHADOW_ACCUMULATION) record.opacity = 0.25f;
        };
    }

    RenderState light_ray{};
    Color result = {0.8f, 0.4f, 0.2f, 1};
    std::vector<Vector3> traced_from, traced_origin;
    std::vector<Tag> traced_light;
};

struct ShadowCase {
    const char* name;
    Vector3 key_position, key_direction;   // as mi_light_info gives them
    Vector3 ray_origin, ray_direction;     // of the light ray
    bool attenuated;
};

const ShadowCase shadow_cases[] = {
    // A point light standing at the origin is matched by its position, not taken as directional.
    {"point light at the origin", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, true},
    {"point light elsewhere", {1, 2, 3}, {0, 0, 0}, {1, 2, 3.01f}, {0, 1, 0}, true},
    {"point light too far", {1, 2, 3}, {0, 0, 0}, {1, 2, 3.05f}, {0, 1, 0}, false},
    // Directional: the light ray's direction, normalised, against the light's.
    {"directional", {0, 0, 0}, {0, -1, 0}, {5, 5, 5}, {0, -2, 0}, true},
    // Squared difference 0.002: (0.0447^2 + 0.001^2...) above the limit of 0.001.
    {"directional off by 0.002", {0, 0, 0}, {0, -1, 0}, {5, 5, 5},
     {0.0447101f, -0.9990000f, 0}, false},
};

TEST_F(FurShadowTest, DimsTheLightOfTheMatchingLightOnly) {
    for (const ShadowCase& c : shadow_cases) {
        fake_host.light_places[key] = {c.key_position, c.key_direction};
        fake_host.light_places[back] = {{9, 9, 9}, {0, 0, 0}};
        light_ray.origin = c.ray_origin;
        light_ray.direction = c.ray_direction;
        result = {0.8f, 0.4f, 0.2f, 1};
        traced_from.clear();
        traced_origin.clear();
        call.state_copy = hit.state;
        const RenderState before = hit.state;
        attenuate_fur_shadow(call);
        if (c.attenuated) {
            EXPECT_NEAR(result.r, 0.6f, 1e-6f) << c.name; // 0.8 x (1 - 0.25)
            EXPECT_NEAR(result.b, 0.15f, 1e-6f) << c.name;
            EXPECT_FLOAT_EQ(result.a, 1) << c.name;
            ASSERT_EQ(traced_from.size(), 1u) << c.name;
            EXPECT_TRUE(same_point(traced_from[0], call.origin)) << c.name;
        } else {
            EXPECT_FLOAT_EQ(result.r, 0.8f) << c.name;
            EXPECT_TRUE(traced_from.empty()) << c.name;
        }
        // The renderer's shadow state is never changed.
        EXPECT_TRUE(same_point(hit.state.origin, before.origin)) << c.name;
        EXPECT_TRUE(same_point(hit.state.point, before.point)) << c.name;
        EXPECT_EQ(hit.state.hit_ref_a, 4) << c.name;
        EXPECT_EQ(hit.state.hit_ref_b, 9) << c.name;
        EXPECT_EQ(record.mode, FUR_NORMAL) << c.name;
    }
}

TEST_F(FurShadowTest, ADirectionalLightsRayStartsFarBehindTheOrigin) {
    fake_host.light_places[key] = {{0, 0, 0}, {0, -1, 0}};
    light_ray.direction = {0, -1, 0};
    attenuate_fur_shadow(call);
    ASSERT_EQ(traced_origin.size(), 1u);
    EXPECT_FLOAT_EQ(traced_origin[0].y, 0.5f + 10000);
    EXPECT_FLOAT_EQ(traced_origin[0].x, 0.5f);
}

TEST_F(FurShadowTest, AShadowRayWithoutALightRayPassesUnchanged) {
    fake_host.light_places[key] = {{0, 0, 0}, {0, 0, 0}};
    hit.state.parent = nullptr;
    attenuate_fur_shadow(call);
    EXPECT_FLOAT_EQ(result.r, 0.8f);
    EXPECT_TRUE(traced_from.empty());
    EXPECT_EQ(fake_host.count("light_info"), 0);
}

} // namespace
