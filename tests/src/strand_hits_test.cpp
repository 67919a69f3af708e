// Ray segments against one tube and against the grid's nearest tube, worked by hand.
#include <cmath>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "strand_hits.h"
#include "strand_test_grid.h"
#include "vector_arithmetic.h"

namespace {

// The tube of radius 0.5 from (0, 0, 0) to (0, 0, 2).
constexpr Vector3 tube_a = {0, 0, 0}, tube_b = {0, 0, 2};
constexpr float tube_radius2 = 0.25f;

struct TubeCase {
    const char* name;
    Vector3 p0, p1;
    unsigned char flag_a, flag_b;
    bool near;
    int kind;
    float t;
    Vector3 normal; // normalised
};

// Across the axis at height 1, from (-2, 0, 1) to (2, 0, 1): the cylinder's roots are
// (8 -+ 2) / 16, 0.375 and 0.625, widened to 0.374625 and 0.625625.
//
// Slanted down through the cap plane z = 2 from (-1, 0, 3) to (1, 0, 1): L = 2.828427,
// c = -0.707107, roots (2 -+ 1) / 4 widened to 0.24975 and 0.75075; at 0.24975 the axial
// position is 1.25 (past b) and the line meets the cap plane at b itself. The end sphere around b:
// beta = -4, disc = 16 - 8 x 1.75 = 2, t = (4 - 1.414214) / 8 = 0.323223.
// End types and sides, short for the table.
constexpr unsigned char half = END_HALF_SPHERE, flat = END_FLAT, open = END_OPEN;
constexpr bool near_side = true, far_side = false;

const TubeCase tube_cases[] = {
    {"across, near side", {-2, 0, 1}, {2, 0, 1}, half, half, near_side, TUBE_SURFACE, 0.374625f,
     {-1, 0, 0}},
    {"across, far side", {-2, 0, 1}, {2, 0, 1}, half, half, far_side, TUBE_SURFACE, 0.625625f,
     {1, 0, 0}},
    // Starting on the axis: roots -0.25 and 0.25.
    {"starts inside", {0, 0, 1}, {2, 0, 1}, half, half, near_side, TUBE_INSIDE, 0, {}},
    // Ending on the axis: roots 0.75 and 1.25.
    {"ends inside", {-2, 0, 1}, {0, 0, 1}, half, half, far_side, TUBE_INSIDE, 1, {}},
    {"passes beside", {-2, 1, 1}, {2, 1, 1}, half, half, near_side, TUBE_MISS, 0, {}},
    {"along the axis", {0.1f, 0, -1}, {0.1f, 0, 3}, half, half, near_side, TUBE_MISS, 0, {}},
    // Roots 1.75 and 2.25: the segment stops short.
    {"stops short", {-4, 0, 1}, {-2, 0, 1}, half, half, near_side, TUBE_MISS, 0, {}},
    // Across past b at height 2.3: the axial position is 1.15; the sphere around b gives
    // beta = -8, disc = 64 - 16 x 3.84 = 2.56, t = (8 - 1.6) / 16 = 0.4, normal (-0.4, 0, 0.3).
    {"half-sphere end", {-2, 0, 2.3f}, {2, 0, 2.3f}, half, half, near_side, TUBE_SURFACE, 0.4f,
     {-0.8f, 0, 0.6f}},
    {"flat end parallel to the cap", {-2, 0, 2.3f}, {2, 0, 2.3f}, half, flat, near_side,
     TUBE_MISS, 0, {}},
    {"flat end at b", {-1, 0, 3}, {1, 0, 1}, half, flat, near_side, TUBE_SURFACE, 0.24975f,
     {0, 0, 1}},
    {"half-sphere at b", {-1, 0, 3}, {1, 0, 1}, half, half, near_side, TUBE_SURFACE, 0.323223f,
     {-0.707107f, 0, 0.707107f}},
    {"open end at b", {-1, 0, 3}, {1, 0, 1}, half, open, near_side, TUBE_MISS, 0, {}},
    // Mirrored below a: the cap normal points down, out of the tube.
    {"flat end at a", {-1, 0, -1}, {1, 0, 1}, flat, half, near_side, TUBE_SURFACE, 0.24975f,
     {0, 0, -1}},
    // Rising from (-1, 0, 3) to (1, 0, 4): inside the cylinder only above the cap, whose plane
    // the line meets at (-3, 0, 2), farther than the radius from b.
    {"flat end missed", {-1, 0, 3}, {1, 0, 4}, half, flat, near_side, TUBE_MISS, 0, {}},
    // Starting inside the sphere around b, above the cap: its near root lies behind the start.
    {"end sphere behind the start", {0, 0.1f, 2.2f}, {1, 0.1f, 2.2f}, half, half, near_side,
     TUBE_MISS, 0, {}},
};

TEST(StrandTube, MeetsTheSurfaceTheEndsAndTheInside) {
    for (const TubeCase& k : tube_cases) {
        SCOPED_TRACE(k.name);
        float t = -7;
        Vector3 normal = {};
        const int kind = intersect_tube(k.p0, k.p1, tube_a, tube_b, k.flag_a, k.flag_b,
                                        tube_radius2, t, normal, k.near);
        ASSERT_EQ(kind, k.kind);
        if (kind == TUBE_MISS) continue;
        EXPECT_NEAR(t, k.t, 1e-5f);
        if (kind == TUBE_SURFACE) {
            const Vector3 n = normalized_unless_zero(normal);
            EXPECT_NEAR(n.x, k.normal.x, 1e-5f);
            EXPECT_NEAR(n.y, k.normal.y, 1e-5f);
            EXPECT_NEAR(n.z, k.normal.z, 1e-5f);
        }
    }
}

TEST(StrandTube, EndSphereRootsOutsideTheSegmentAreNoHit) {
    // The unit sphere at the origin against segments along x: roots at 0.25 and 0.75 of
    // (-2, 0, 0) to (2, 0, 0); both behind (2, 0, 0) to (6, 0, 0) or ahead of (-6, 0, 0) to
    // (-2, 0, 0).
    struct SphereCase {
        Vector3 p0, d;
        bool near;
        bool hit;
        float t;
    };
    const SphereCase cases[] = {
        {{-2, 0, 0}, {4, 0, 0}, true, true, 0.25f},
        {{-2, 0, 0}, {4, 0, 0}, false, true, 0.75f},
        {{2, 0, 0}, {4, 0, 0}, true, false, 0},
        {{-6, 0, 0}, {4, 0, 0}, false, false, 0},
    };
    for (const SphereCase& k : cases) {
        float t = -7;
        Vector3 normal;
        ASSERT_EQ(intersect_end_sphere(normal, t, k.p0, k.d, {0, 0, 0}, 1, k.near), k.hit);
        if (k.hit) {
            EXPECT_NEAR(t, k.t, 1e-6f);
            EXPECT_NEAR(length(normal), 1, 1e-5f);
        }
    }
}

TEST(StrandNearestHit, TakesTheNearestTubeOfTheFirstCellThatHasOne) {
    reset_fake_host();
    StrandTestGrid test(0.05f, END_HALF_SPHERE);
    // Two strands along z, at x = 0 and x = 0.3.
    test.build({{{{0, 0, 0}, {0, 0, 1}}}, {{{0.3f, 0, 0}, {0.3f, 0, 1}}}}, 1);
    // From x = 1 towards -1 at height 0.5: the strand at 0.3 first, its surface at x = 0.35.
    const StrandHit hit =
        nearest_strand_hit(test.threads[0], test.grid, {1, 0, 0.5f}, {-1, 0, 0.5f}, true);
    ASSERT_EQ(hit.kind, TUBE_SURFACE);
    EXPECT_NEAR(1 - 2 * hit.t, 0.35f, 0.002f);
    EXPECT_NEAR(hit.normal.x, 1, 1e-5f);
    // The other way the strand at 0 comes first.
    const StrandHit back =
        nearest_strand_hit(test.threads[0], test.grid, {-1, 0, 0.5f}, {1, 0, 0.5f}, true);
    ASSERT_EQ(back.kind, TUBE_SURFACE);
    EXPECT_NEAR(-1 + 2 * back.t, -0.05f, 0.002f);
    // Leaving a strand from inside: the far side at x = 0.05.
    const StrandHit leaving =
        nearest_strand_hit(test.threads[0], test.grid, {0, 0, 0.5f}, {1, 0, 0.5f}, false);
    ASSERT_EQ(leaving.kind, TUBE_SURFACE);
    EXPECT_NEAR(leaving.t, 0.05f, 0.002f);
    EXPECT_NEAR(leaving.normal.x, 1, 1e-5f);
    // Starting inside a strand, near side: a hit at the start with no normal of its own.
    const StrandHit inside =
        nearest_strand_hit(test.threads[0], test.grid, {0, 0, 0.5f}, {1, 0, 0.5f}, true);
    EXPECT_EQ(inside.kind, TUBE_INSIDE);
    EXPECT_EQ(inside.t, 0);
}

// A ray that starts inside the end sphere of one strand, above its end, and then meets a second
// strand: the first strand's root behind the start does not hide the second.
TEST(StrandNearestHit, ARootBehindTheStartHidesNoHit) {
    reset_fake_host();
    StrandTestGrid test(0.05f, END_HALF_SPHERE);
    test.build({{{{0, 0, 0}, {0, 0, 1}}}, {{{0.15f, 0, 0.5f}, {0.15f, 0, 1.5f}}}}, 1);
    const StrandHit hit = nearest_strand_hit(test.threads[0], test.grid, {0, 0.01f, 1.02f},
                                             {0.3f, 0.01f, 1.02f}, true);
    ASSERT_EQ(hit.kind, TUBE_SURFACE);
    EXPECT_NEAR(0.3f * hit.t, 0.1f, 0.002f);
}

} // namespace
