// The hit list's order and the front-to-back compositing, against values worked by hand.
#include <gtest/gtest.h>

#include <vector>

#include "fur_hits.h"

namespace {

constexpr Color red = {1, 0, 0, 1}, green = {0, 1, 0, 1}, blue_behind = {0, 0, 1, 0.5f};

struct PlannedHit {
    float distance, alpha;
    Color lit;
    int16_t kind = FUR_HIT_SURFACE;
};

// The hits in list order, each lit with its planned colour.
FurHitList list_of(const std::vector<PlannedHit>& planned) {
    FurHitList list;
    clear_fur_hits(&list);
    for (const PlannedHit& p : planned) {
        FurHit* hit = make_room_for_hit(&list, p.distance);
        hit->distance = p.distance;
        hit->alpha = p.alpha;
        hit->kind = p.kind;
        hit->diffuse_color = p.lit;
    }
    return list;
}

struct CompositeCase {
    const char* name;
    std::vector<PlannedHit> hits;
    float threshold;
    Color behind;
    Color expected;
    int lit_calls;
};

// Effective opacity 2 x alpha; w = T x o, T -= w (a negative T gives its rest to the hit).
const CompositeCase composite_cases[] = {
    // Two hits of opacity 0.5 and 0.7 (coverage 1.2) over blue: T 1 -> 0.5 -> 0.15, then
    // 0.15 of the colour behind; alpha 0.5 + 0.5 x 1.
    {"below threshold 2", {{1, 0.25f, red}, {2, 0.35f, green}}, 2, blue_behind,
     {0.5f, 0.35f, 0.15f, 1}, 2},
    // The same at threshold 1: opaque; passes 2 and 3 reuse the lit colours: red 0.5 + 0.075
    // + 0.01125, green 0.35 + 0.0525 + 0.007875, T ends at 0.003375; nothing of the blue.
    {"at threshold 1", {{1, 0.25f, red}, {2, 0.35f, green}}, 1, blue_behind,
     {0.58625f, 0.410375f, 0, 1}, 2},
    // One hit of alpha 0.3 below the threshold: 0.6 lit + 0.4 behind; alpha 0.5 + 0.5 x 0.6.
    {"one hit", {{1, 0.3f, red}}, 1, blue_behind, {0.6f, 0, 0.4f, 0.8f}, 1},
    // Threshold 0: T 1 -> 0.4 -> 0.16 -> 0.064 -> 0.0256 -> 0.01024 -> 0.004096.
    {"threshold 0", {{1, 0.3f, red}}, 0, blue_behind, {0.995904f, 0, 0, 0.8f}, 1},
    // Opacity 1.2: T turns negative, the hit takes the whole of it and the next is never lit.
    {"opacity above 1", {{1, 0.6f, red}, {2, 0.2f, green}}, 5, blue_behind, {1, 0, 0, 1}, 1},
    // A joint between them is neither lit nor counted.
    {"joint skipped", {{1, 0.25f, red}, {1.5f, 0.4f, green, FUR_HIT_JOINT}}, 2, blue_behind,
     {0.5f, 0, 0.5f, 0.75f}, 1},
};

TEST(FurCompositing, HitsOverTheColourBehind) {
    for (const CompositeCase& c : composite_cases) {
        FurHitList list = list_of(c.hits);
        Color result = c.behind;
        int lit_calls = 0;
        composite_fur_hits(&list, fur_coverage(list), c.threshold, &result, [&](const FurHit& hit) {
            ++lit_calls;
            return hit.diffuse_color;
        });
        EXPECT_NEAR(result.r, c.expected.r, 1e-5f) << c.name;
        EXPECT_NEAR(result.g, c.expected.g, 1e-5f) << c.name;
        EXPECT_NEAR(result.b, c.expected.b, 1e-5f) << c.name;
        EXPECT_NEAR(result.a, c.expected.a, 1e-5f) << c.name;
        EXPECT_EQ(lit_calls, c.lit_calls) << c.name;
    }
}

TEST(FurCompositing, BrightLightIsClampedToOne) {
    FurHitList list = list_of({{1, 0.5f, {3, 0.5f, 2, 1}}});
    Color result = {0, 0, 0, 0};
    composite_fur_hits(&list, fur_coverage(list), 5, &result,
                       [](const FurHit& hit) { return hit.diffuse_color; });
    EXPECT_FLOAT_EQ(result.r, 1);
    EXPECT_FLOAT_EQ(result.g, 0.5f);
    EXPECT_FLOAT_EQ(result.b, 1);
}

TEST(FurHitList, KeepsTheNearestFiftyInOrder) {
    FurHitList list;
    clear_fur_hits(&list);
    // 60 hits arriving from far to near: the ten farthest fall off.
    for (int k = 59; k >= 0; --k) {
        FurHit* hit = make_room_for_hit(&list, static_cast<float>(k));
        ASSERT_NE(hit, nullptr);
        hit->distance = static_cast<float>(k);
        hit->segment = static_cast<int16_t>(k);
    }
    ASSERT_EQ(list.count, fur_hit_capacity);
    for (int k = 0; k < fur_hit_capacity; ++k)
        EXPECT_EQ(list.entries[k].segment, k);
    // A hit beyond a full list is not recorded; one at an equal distance goes after it.
    EXPECT_EQ(make_room_for_hit(&list, 49.5f), nullptr);
    EXPECT_EQ(make_room_for_hit(&list, 49), nullptr);
    FurHit* tied = make_room_for_hit(&list, 3);
    EXPECT_EQ(tied, &list.entries[4]);
}

TEST(FurHitList, AJointKeepsTheDistanceOfTheEntryAfterIt) {
    FurHitList list = list_of({{1, 0.1f, red}, {3, 0.1f, green}});
    FurHit* joint = make_room_for_hit(&list, 2);
    ASSERT_EQ(joint, &list.entries[1]);
    EXPECT_FLOAT_EQ(joint->distance, 3);
    FurHit* at_end = make_room_for_hit(&list, 7);
    EXPECT_FLOAT_EQ(at_end->distance, fur_empty_hit_distance);
    EXPECT_EQ(list.count, 4);
}

// A list that held hits, cleared: each entry it then takes at the end is empty at the far
// distance, whatever it held before (a joint written there keeps that distance).
TEST(FurHitList, AClearedListTakesEachEntryEmpty) {
    FurHitList list = list_of({{1, 0.1f, red}, {2, 0.2f, green}, {3, 0.3f, red}});
    FurHair* hair = reinterpret_cast<FurHair*>(&list); // any address stands for a hair
    for (FurHit& entry : list.entries) {
        entry.hair = hair;
        entry.segment = 4;
    }
    clear_fur_hits(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_FLOAT_EQ(fur_coverage(list), 0);
    EXPECT_FALSE(fur_hits_hold(list, hair, 4));
    for (int k = 0; k < 3; ++k) {
        FurHit* taken = make_room_for_hit(&list, 5.0f + k);
        ASSERT_EQ(taken, &list.entries[k]);
        EXPECT_EQ(taken->hair, nullptr) << k;
        EXPECT_EQ(taken->segment, -1) << k;
        EXPECT_EQ(taken->kind, FUR_HIT_EMPTY) << k;
        EXPECT_FLOAT_EQ(taken->alpha, 0) << k;
        EXPECT_FLOAT_EQ(taken->distance, fur_empty_hit_distance) << k;
        taken->distance = 5.0f + k;
    }
    EXPECT_EQ(list.count, 3);
}

TEST(FurHitList, FindsAHairSegmentAmongTheCounted) {
    FurHitList list = list_of({{1, 0.1f, red}});
    FurHair* hair = reinterpret_cast<FurHair*>(&list); // any address stands for a hair
    list.entries[0].hair = hair;
    list.entries[0].segment = 3;
    EXPECT_TRUE(fur_hits_hold(list, hair, 3));
    EXPECT_FALSE(fur_hits_hold(list, hair, 2));
    list.entries[1].hair = hair; // beyond the count
    list.entries[1].segment = 2;
    EXPECT_FALSE(fur_hits_hold(list, hair, 2));
}

} // namespace
