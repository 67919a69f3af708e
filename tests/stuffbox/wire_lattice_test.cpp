// VolWire's lattice: the record made from the block's values, the rod test worked out by hand on
// the near and far sides, and the search for the nearest rod.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "wire_lattice.h"

namespace {

TEST(WireLattice, RecordFromTheBlock) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const WireLattice lattice =
        make_wire_lattice({1, 0, 1, 0, 2, nan, 0.5f, 0.4f, 1e-9f}, 4);
    EXPECT_EQ(lattice.rods_x, 1);
    EXPECT_EQ(lattice.rods_y, 0);
    EXPECT_EQ(lattice.rods_z, 1);
    EXPECT_EQ(lattice.cell_x, 0.0001f); // 0 is used as the smallest cell
    EXPECT_EQ(lattice.cell_y, 2);
    EXPECT_EQ(lattice.cell_z, 0.0001f);
    EXPECT_EQ(lattice.radius_x, 1);     // thicker than two cells: neighbouring rods touch
    EXPECT_FLOAT_EQ(lattice.radius_y, 0.1f);
    EXPECT_EQ(lattice.radius_z, 0.0001f); // at least the smallest radius
    EXPECT_EQ(lattice.max_hits, 9);
}

TEST(WireLattice, RodCrossingsByHand) {
    const struct {
        float a, b, c, d, g, h;
        bool near;
        int kind;
        float t;
    } cases[] = {
        // Straight through a round rod: l = 8, o = 64, beta = -32, disc = 64.
        {-2, 0, 2, 0, 0.5f, 0.5f, true, ROD_SURFACE, 0.374625f},
        {-2, 0, 2, 0, 0.5f, 0.5f, false, ROD_SURFACE, 0.625625f},
        // An elliptic rod, wide along u: disc = 64 - 16 * 3, t0 = (8 - 4) / 16 * 0.999.
        {-2, 0, 2, 0, 1, 0.25f, true, ROD_SURFACE, 0.24975f},
        // Starting inside: the near side is met at the start, the far side at t1.
        {0, 0, 2, 0, 0.5f, 0.5f, true, ROD_INSIDE, 0},
        {0, 0, 2, 0, 0.5f, 0.5f, false, ROD_SURFACE, 0.25025f},
        // Ending inside: the near side at t0, the far side at the end.
        {-2, 0, 0, 0, 0.5f, 0.5f, true, ROD_SURFACE, 0.74925f},
        {-2, 0, 0, 0, 0.5f, 0.5f, false, ROD_INSIDE, 1},
        // The rod lies beyond the segment's end, or beside it; a segment too short to cross.
        {-2, 0, -1, 0, 0.5f, 0.5f, true, ROD_MISSED, -1},
        {-2, 0, -1, 0, 0.5f, 0.5f, false, ROD_MISSED, -1},
        {-2, 1, 2, 1, 0.5f, 0.5f, true, ROD_MISSED, -1},
        {0.1f, 0.1f, 0.1f, 0.1f, 0.5f, 0.5f, true, ROD_MISSED, -1},
    };
    for (const auto& c : cases) {
        float t = -1;
        const int kind = intersect_rod(c.a, c.b, c.c, c.d, 0, 0, c.g, c.h, &t, c.near);
        SCOPED_TRACE(testing::Message() << "(" << c.a << ", " << c.b << ") to (" << c.c << ", "
                                        << c.d << ") radii " << c.g << " " << c.h << " near "
                                        << c.near);
        EXPECT_EQ(kind, c.kind);
        EXPECT_NEAR(t, c.t, 1e-6);
    }
    // The centre moves the crossing with it.
    float t = -1;
    EXPECT_EQ(intersect_rod(1, 3, 5, 3, 3, 3, 0.5f, 0.5f, &t, true), ROD_SURFACE);
    EXPECT_NEAR(t, 0.374625f, 1e-6);
}

WireLattice lattice_of(int x, int y, int z, float thickness) {
    return make_wire_lattice({x, y, z, 1, 1, 1, thickness, thickness, thickness}, 0);
}

TEST(WireLattice, NearestRod) {
    // A segment along the z rods never meets them, even inside one.
    const RodHit along = nearest_rod_hit({0.1f, 0.1f, -3}, {0.1f, 0.1f, 3}, lattice_of(0, 0, 1, 0.5f),
                                         true);
    EXPECT_EQ(along.kind, ROD_MISSED);

    // Across the lattice: the first rod of the three directions, wherever it is searched.
    const RodHit across =
        nearest_rod_hit({-1.6f, 0.3f, 0.2f}, {2.4f, 0.3f, 0.2f}, lattice_of(1, 1, 1, 0.8f), true);
    ASSERT_EQ(across.kind, ROD_SURFACE);
    EXPECT_EQ(across.axis, ROD_ALONG_Y); // the z rods lie 0.3 off, the y rods 0.2
    EXPECT_EQ(across.first, 0);          // z line 0
    EXPECT_EQ(across.second, -1);        // x line -1; the start lies outside rod -2
    // (x + 1)^2 + 0.04 = 0.16 on the way from x = -1.6: t = (0.6 - sqrt 0.12) / 4 * 0.999.
    EXPECT_NEAR(across.t, (0.6 - std::sqrt(0.12)) / 4 * 0.999, 1e-6);
    const Vector3 offset = rod_offset(across, {-1.6f + 4 * across.t, 0.3f, 0.2f});
    EXPECT_NEAR(offset.x, -std::sqrt(0.12), 1e-3); // the 0.999 pulls the hit back a little
    EXPECT_EQ(offset.y, 0);
    EXPECT_NEAR(offset.z, 0.2f, 1e-6);

    // The same crossing of a z rod and an x rod keeps the z rod.
    const RodHit tie =
        nearest_rod_hit({0, 0.5f, 0}, {0, -0.5f, 0}, lattice_of(1, 0, 1, 0.5f), true);
    ASSERT_EQ(tie.kind, ROD_SURFACE);
    EXPECT_EQ(tie.axis, ROD_ALONG_Z);
    EXPECT_NEAR(tie.t, 0.24975f, 1e-6);
    EXPECT_EQ(nearest_rod_hit({0, 0.5f, 0}, {0, -0.5f, 0}, lattice_of(1, 0, 0, 0.5f), true).axis,
              ROD_ALONG_X);

    // No direction enabled: nothing is ever met.
    EXPECT_EQ(nearest_rod_hit({-3, -3, -3}, {3, 3, 3}, lattice_of(0, 0, 0, 0.9f), true).kind,
              ROD_MISSED);
}

} // namespace
