// Where a ray meets a hair segment's cone, worked by hand for a segment along x from (0, 0, 0)
// to (1, 0, 0) with radii 0.1 and 0.05: apex (2, 0, 0), radius 0.1 - 0.05 x along it.
#include <gtest/gtest.h>

#include <cmath>

#include "fur_cone.h"
#include "fur_hits.h"
#include "vector_arithmetic.h"

namespace {

HairCone segment_along_x(bool last) {
    HairCone cone;
    cone.first = {0, 0, 0};
    cone.second = {1, 0, 0};
    cone.apex = {2, 0, 0};
    cone.axis = {1, 0, 0};
    cone.toward_root = {-1, 0, 0};
    cone.half_angle = std::atan(0.05f); // r0 / h = 0.1 / 2
    cone.end_radius = 0.05f;
    cone.last = last;
    cone.hair_length = 1;
    cone.t0 = 0;
    return cone;
}

// Opaque at the root, clear at the tip, linear: alpha = 1 - t.
FurVolParams fading_fur() {
    FurVolParams p{};
    p.root_transparency = 0;
    p.tip_transparency = 1;
    p.profile_exponent = 1;
    return p;
}

struct ConeCase {
    const char* name;
    Vector3 origin, end;
    bool last;
    int mode;
    int kind;
    float distance;
    Vector3 normal; // checked for surface hits
    float alpha;
};

// The outward normal on the side at x: along (0.05, 0, +-1), unit.
constexpr float nx = 0.0499376f, nz = 0.998752f;

const ConeCase cone_cases[] = {
    // Down through x = 0.5: the side at z = 0.075, 4.925 from the origin; t 0.5.
    {"from above", {0.5f, 0, 5}, {0.5f, 0, -5}, false, FUR_NORMAL, FUR_HIT_SURFACE, 4.925f,
     {nx, 0, nz}, 0.5f},
    {"from below", {0.5f, 0, -5}, {0.5f, 0, 5}, false, FUR_NORMAL, FUR_HIT_SURFACE, 4.925f,
     {nx, 0, -nz}, 0.5f},
    // Beside the hair: the plane through the ray and the apex misses the cone.
    {"beside", {0.5f, 0.5f, 5}, {0.5f, 0.5f, -5}, false, FUR_NORMAL, FUR_HIT_EMPTY, 0, {}, 0},
    // The segment ends before the hair.
    {"short of it", {0.5f, 0, 5}, {0.5f, 0, 1}, false, FUR_NORMAL, FUR_HIT_EMPTY, 0, {}, 0},
    // From inside: the nearer line candidate lies behind the origin, so no hit at all.
    {"from inside", {0.5f, 0, 0}, {0.5f, 0, 5}, false, FUR_NORMAL, FUR_HIT_EMPTY, 0, {}, 0},
    // Back along the axis 0.01 off it: only the disc at x = 1, 0.5 away; between two segments a
    // joint, at the last segment the tip (normal along the axis, alpha 0 at t = 1).
    {"joint", {1.5f, 0, 0.01f}, {-1, 0, 0.01f}, false, FUR_NORMAL, FUR_HIT_JOINT, 0.5f, {}, 0},
    {"tip", {1.5f, 0, 0.01f}, {-1, 0, 0.01f}, true, FUR_NORMAL, FUR_HIT_SURFACE, 0.5f,
     {1, 0, 0}, 0},
    // The origin beyond the segment's end, the ray going away: the disc lies behind the origin
    // (0.5 behind it along the axis, about 0.2 on the slanted ray) and is no hit.
    {"joint behind", {1.5f, 0, 0.01f}, {4, 0, 0.01f}, false, FUR_NORMAL, FUR_HIT_EMPTY, 0, {}, 0},
    {"tip behind", {1.5f, 0, 0.01f}, {4, 0, 0.01f}, true, FUR_NORMAL, FUR_HIT_EMPTY, 0, {}, 0},
    {"tip behind, slanted", {1.2f, 0.02f, 0.01f}, {3, 0.05f, 0.04f}, true, FUR_NORMAL,
     FUR_HIT_EMPTY, 0, {}, 0},
};

TEST(HairCone, MeetsTheSegmentWhereWorkedByHand) {
    const FurVolParams p = fading_fur();
    for (const ConeCase& c : cone_cases) {
        ConeHit hit{};
        const Vector3 direction = normalized_unless_zero(c.end - c.origin);
        const int kind =
            intersect_hair_cone(c.origin, c.end, direction, segment_along_x(c.last), p, c.mode, &hit);
        ASSERT_EQ(kind, c.kind) << c.name;
        if (kind == FUR_HIT_EMPTY) continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-5f) << c.name;
        EXPECT_NEAR(hit.alpha, c.alpha, 1e-5f) << c.name;
        if (kind != FUR_HIT_SURFACE) continue;
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-5f) << c.name;
        EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-5f) << c.name;
        EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-5f) << c.name;
    }
}

// A ray entering through the open root end leaves through the side at x = 1/3: dropped while
// rendering, counted while light rays add up the fur's opacity.
TEST(HairCone, ALeavingHitCountsOnlyForLightRays) {
    const Vector3 origin = {-0.5f, 0, 0}, end = {2, 0, 0.25f};
    const Vector3 direction = normalized_unless_zero(end - origin);
    const HairCone cone = segment_along_x(false);
    ConeHit hit{};
    EXPECT_EQ(intersect_hair_cone(origin, end, direction, cone, fading_fur(), FUR_NORMAL, &hit),
              FUR_HIT_EMPTY);
    ASSERT_EQ(intersect_hair_cone(origin, end, direction, cone, fading_fur(),
                                  FUR_SHADOW_ACCUMULATION, &hit),
              FUR_HIT_SURFACE);
    EXPECT_NEAR(hit.point.x, 1.0f / 3, 1e-5f);
    EXPECT_NEAR(hit.point.z, 0.1f - 0.05f / 3, 1e-5f);
    EXPECT_NEAR(hit.distance, (0.5f + 1.0f / 3) * std::sqrt(1.01f), 1e-5f);
    EXPECT_NEAR(hit.alpha, 1 - 1.0f / 3, 1e-5f);
}

struct PlaneCase {
    Vector3 x;
    bool between;
};

TEST(BetweenPlanes, HoldsFromOnePlaneToTheOtherBothIncluded) {
    const Vector3 a = {0, 0, 0}, b = {2, 0, 0};
    const PlaneCase cases[] = {{{1, 5, -3}, true}, {{0, 1, 0}, true}, {{2, 0, 1}, true},
                               {{-0.01f, 0, 0}, false}, {{2.01f, 0, 0}, false}};
    for (const PlaneCase& c : cases) {
        EXPECT_EQ(between_planes(a, b, false, {}, c.x), c.between) << c.x.x;
        EXPECT_EQ(between_planes(a, b, true, {-1, 0, 0}, c.x), c.between) << c.x.x;
    }
}

TEST(HairHitOpacity, FollowsTheTransparencyProfileAlongTheHair) {
    FurVolParams p = fading_fur();
    p.root_transparency = 0.2f;
    p.tip_transparency = 0.6f;
    p.profile_exponent = 2;
    float t = 0;
    // The second half of a hair of length 4: t = 0.5 + 1 / 4; 1 - (0.6 + 0.25^2 x -0.4).
    const float alpha = hair_hit_opacity({3, 1, 0}, {2, 0, 0}, {1, 0, 0}, 4, 0.5f, p, &t);
    EXPECT_FLOAT_EQ(t, 0.75f);
    EXPECT_NEAR(alpha, 0.425f, 1e-6f);
}

} // namespace
