// The grid walk: clipping a line to the fur's box and following it from cell to cell, in a grid
// of 4 unit cells per axis over the box from (0, 0, 0) to (4, 4, 4).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "fake_host.h"
#include "fur_grid.h"
#include "fur_memory.h"

namespace {

using Cell = std::array<int, 3>;

// Holds the grid as a plain FurInstance filled in by hand, so the walk can be tested with no fur
// file and no build. Since every cell is 1 unit wide, a coordinate's whole part is its cell number
// on that axis: (2.5, 0.6, 0.5) lies in cell (2, 0, 0).
class FurGrid : public ::testing::Test {
  protected:
    // MemoryRunningOutForACell also calls this by hand between its passes, so it has to set every
    // field the walk depends on.
    void SetUp() override {
        // Comes before the allocation below, so that the cell block is counted among the host's
        // allocations.
        reset_fake_host();
        for (int a = 0; a < 3; ++a) {
            grid.box_min[a] = 0;
            grid.box_max[a] = 4;
            grid.cell_size[a] = 1;
            grid.half_cell[a] = 0.5;
        }
        grid.id = 3;
        grid.resolution = grid.cells_per_axis = 4;
        // The highest cell number on an axis, one less than the 4 cells per axis.
        grid.last_cell = 3;
        grid.cell_count = 64;
        // The grid owns this block until release_fur_contents. The tests rely on each entry_count
        // starting at 0 without setting it.
        grid.cells = fur_allocate<FurCell>(64);
    }
    void TearDown() override { release_fur_contents(&grid); }

    // Walks from s to e without a hair: given an index array instead, the walk writes the cells it
    // crosses there and returns how many. An index is x * 16 + y * 4 + z, so 27 unpacks to 27 / 16
    // = 1, 27 / 4 % 4 = 2 and 27 % 4 = 3, cell (1, 2, 3).
    std::vector<Cell> listed(Vector3 s, Vector3 e) {
        // Ample room: a straight line crosses at most 3 inner faces per axis here, so at most 10
        // cells.
        std::vector<int> indices(fur_cell_capacity);
        const int n = fur_grid_walk(&grid, nullptr, 0, s, e, 0, indices.data());
        std::vector<Cell> cells;
        for (int k = 0; k < n; ++k)
            cells.push_back({indices[k] / 16, indices[k] / 4 % 4, indices[k] % 4});
        return cells;
    }

    FurInstance grid{};
};

struct ClipCase {
    const char* what;
    double s[3], e[3];
    // 0: the line enters before its end; 1: it would enter only beyond its end; 2: it starts
    // inside; 3: the box lies behind the start; 4: it misses the box or has no length.
    int code;
    // Checked, like the distance, for codes 0 and 1 only; the other rows leave both at zero.
    double point[3];
    double distance;
};

// The box from (0, 0, 0) to (1, 1, 1); distances along the unit direction, worked by hand.
const ClipCase clip_cases[] = {
    {"start inside", {0.5, 0.5, 0.5}, {3, 0.5, 0.5}, 2, {}, 0},
    {"entering before the end", {-1, 0.5, 0.5}, {2, 0.5, 0.5}, 0, {0, 0.5, 0.5}, 1},
    {"the box beyond the end", {-2, 0.5, 0.5}, {-1, 0.5, 0.5}, 1, {0, 0.5, 0.5}, 2},
    {"the box behind the start", {2, 0.5, 0.5}, {3, 0.5, 0.5}, 3, {}, 0},
    {"passing beside the box", {-1, 2, 0.5}, {2, 2, 0.5}, 4, {}, 0},
    {"no length", {-1, 0.5, 0.5}, {-1, 0.5, 0.5}, 4, {}, 0},
    // t_x = 1 / (1 / sqrt 2), t_y = 0.5 / (1 / sqrt 2): the later plane is the entry.
    {"diagonal", {-1, -0.5, 0.5}, {1, 1.5, 0.5}, 0, {0, 0.5, 0.5}, 1.4142135623730951},
    {"diagonal, missing", {-1, 0.5, 0.5}, {0, 2.5, 0.5}, 4, {}, 0},
};

TEST(FurClip, CodesEntryPointsAndDistances) {
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    for (const ClipCase& c : clip_cases) {
        SCOPED_TRACE(c.what);
        // No row expects -9, so an entry point or distance left unwritten fails the comparison.
        double point[3] = {-9, -9, -9}, distance = -9;
        EXPECT_EQ(clip_to_grid_box(c.s, c.e, lo, hi, point, &distance), c.code);
        if (c.code > 1) continue;
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(point[a], c.point[a], 1e-12);
        EXPECT_NEAR(distance, c.distance, 1e-12);
    }
}

TEST_F(FurGrid, ASegmentInsideOneCellListsThatCellAlone) {
    EXPECT_EQ(listed({1.2f, 1.2f, 1.2f}, {1.8f, 1.5f, 1.3f}), (std::vector<Cell>{{1, 1, 1}}));
}

TEST_F(FurGrid, ASegmentWithBothEndsInsideWalksOnlyBetweenItsEndCells) {
    EXPECT_EQ(listed({0.5f, 0.5f, 0.5f}, {2.5f, 0.6f, 0.5f}),
              (std::vector<Cell>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    // The same walk toward lower cell numbers, along y.
    EXPECT_EQ(listed({3.5f, 2.5f, 0.5f}, {3.5f, 0.5f, 0.5f}),
              (std::vector<Cell>{{3, 2, 0}, {3, 1, 0}, {3, 0, 0}}));
}

TEST_F(FurGrid, ALineLeavingTheBoxWalksUntilItLeavesTheGrid) {
    EXPECT_EQ(listed({0.5f, 0.5f, 0.5f}, {10, 0.5f, 0.5f}),
              (std::vector<Cell>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    // Starting outside, the walk begins where the line enters the box, at (0, 1.5, 3.5), hence in
    // cell (0, 1, 3).
    EXPECT_EQ(listed({-5, 1.5f, 3.5f}, {1.5f, 1.5f, 3.5f}),
              (std::vector<Cell>{{0, 1, 3}, {1, 1, 3}}));
}

TEST_F(FurGrid, ALineThatEndsBeforeTheBoxCrossesNoCell) {
    // The first line stops short of the box, the second starts past it and moves away.
    EXPECT_TRUE(listed({-3, 0.5f, 0.5f}, {-2, 0.5f, 0.5f}).empty());
    EXPECT_TRUE(listed({5, 0.5f, 0.5f}, {6, 0.5f, 0.5f}).empty());
}

// Each step crosses one face; where the line passes a corner either neighbour may come first.
void expect_face_steps(const std::vector<Cell>& cells) {
    for (std::size_t k = 1; k < cells.size(); ++k) {
        int changed = 0;
        // The sum over the axes tells a face step from a diagonal one: crossing an edge would give
        // 2, a corner 3.
        for (int a = 0; a < 3; ++a)
            changed += std::abs(cells[k][a] - cells[k - 1][a]);
        EXPECT_EQ(changed, 1) << "step " << k;
    }
}

TEST_F(FurGrid, AWalkThroughCellCorners) {
    // Through the corners (1, 1) and (2, 2) of the plane z = 0.5.
    const std::vector<Cell> flat = listed({0.5f, 0.5f, 0.5f}, {2.5f, 2.5f, 0.5f});
    // Two diagonal moves of two faces each, plus the first cell. Only the even places are fixed,
    // since the cell between may be either neighbour.
    ASSERT_EQ(flat.size(), 5u);
    EXPECT_EQ(flat[0], (Cell{0, 0, 0}));
    EXPECT_EQ(flat[2], (Cell{1, 1, 0}));
    EXPECT_EQ(flat[4], (Cell{2, 2, 0}));
    expect_face_steps(flat);
    // Through the corner (1, 1, 1) and (2, 2, 2): three faces between diagonal neighbours.
    const std::vector<Cell> solid = listed({0.5f, 0.5f, 0.5f}, {2.5f, 2.5f, 2.5f});
    // Two diagonal moves of three faces each, plus the first cell; every third place is fixed.
    ASSERT_EQ(solid.size(), 7u);
    EXPECT_EQ(solid[0], (Cell{0, 0, 0}));
    EXPECT_EQ(solid[3], (Cell{1, 1, 1}));
    EXPECT_EQ(solid[6], (Cell{2, 2, 2}));
    expect_face_steps(solid);
}

// For lines that meet no edge, the walk lists exactly the cells that points along the line
// fall into, in order.
TEST_F(FurGrid, AWalkListsTheCellsTheLinePassesInOrder) {
    const Vector3 lines[][2] = {
        {{0.1f, 0.3f, 0.7f}, {3.9f, 2.2f, 3.1f}},
        {{3.7f, 0.2f, 2.9f}, {0.4f, 3.6f, 0.3f}},
        {{-1.3f, 2.1f, 0.6f}, {5.2f, 1.3f, 3.3f}},
        {{2.6f, 3.8f, 1.1f}, {2.2f, 0.1f, 1.9f}},
    };
    for (const auto& line : lines) {
        const Vector3 s = line[0], e = line[1];
        std::vector<Cell> sampled;
        // Samples lie at most 0.000065 apart on each axis (6.5 / 100000 on the third line), so
        // only a cell crossed for less than that could be missed.
        for (int k = 0; k <= 100000; ++k) {
            const double t = k / 100000.0;
            const double p[3] = {s.x + t * (e.x - s.x), s.y + t * (e.y - s.y),
                                 s.z + t * (e.z - s.z)};
            // Must come before the casts: int() cuts toward zero and would put -0.3 into cell 0.
            if (p[0] < 0 || p[0] >= 4 || p[1] < 0 || p[1] >= 4 || p[2] < 0 || p[2] >= 4) continue;
            const Cell c = {int(p[0]), int(p[1]), int(p[2])};
            // Runs of samples in one cell become a single entry.
            if (sampled.empty() || sampled.back() != c) sampled.push_back(c);
        }
        EXPECT_EQ(listed(s, e), sampled);
    }
}

TEST_F(FurGrid, APairIsEnteredOnceInEachCellItCrosses) {
    FurHair hair{};
    // Hair 5, segment 2, walked twice over; without the check for a repeated pair, cell 0 would
    // end with 3 entries instead of 2.
    for (int twice = 0; twice < 2; ++twice)
        fur_grid_walk(&grid, &hair, 5, {0.5f, 0.5f, 0.5f}, {2.5f, 0.6f, 0.5f}, 2, nullptr);
    fur_grid_walk(&grid, &hair, 6, {0.5f, 0.5f, 0.5f}, {0.6f, 0.6f, 0.5f}, 0, nullptr);
    EXPECT_EQ(grid.cells[0].entry_count, 2);
    EXPECT_EQ(grid.cells[0].hair_indices[0], 5);
    EXPECT_EQ(grid.cells[0].segment_indices[0], 2);
    EXPECT_EQ(grid.cells[0].hair_indices[1], 6);
    EXPECT_EQ(grid.cells[16].entry_count, 1); // (1, 0, 0)
    EXPECT_EQ(grid.cells[32].entry_count, 1); // (2, 0, 0)
    // Cell (3, 0, 0) lies in line with the segment but past its end.
    EXPECT_EQ(grid.cells[48].entry_count, 0);
}

// A full cell takes nothing more, and says so once for the fur.
TEST_F(FurGrid, AFullCellIsReportedOnce) {
    FurHair hair{};
    for (int i = 0; i < fur_cell_capacity + 20; ++i)
        fur_grid_walk(&grid, &hair, i, {0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}, 0, nullptr);
    EXPECT_EQ(grid.cells[0].entry_count, fur_cell_capacity);
    // The last slot still holds the last pair that fitted, so the 20 refused ones overwrote
    // nothing.
    EXPECT_EQ(grid.cells[0].hair_indices[fur_cell_capacity - 1], fur_cell_capacity - 1);
    // One full cell does not stop its neighbours from taking entries.
    fur_grid_walk(&grid, &hair, 0, {1.5f, 0.5f, 0.5f}, {1.6f, 0.5f, 0.5f}, 0, nullptr);
    EXPECT_EQ(grid.cells[16].entry_count, 1);
    const auto messages = fake_host_messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) {
                                return m.rfind("mi_warning: furVol: a grid cell of fur 3 holds "
                                               "5000 hair segments",
                                               0) == 0;
                            }),
              1);
}

// Memory that runs out for a cell's arrays leaves entries out, says so once, and loses no block.
TEST_F(FurGrid, MemoryRunningOutForACellIsReportedOnce) {
    FurHair hair{};
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(failing);
        // Frees the previous pass's arrays while the grid still points to them; the next line
        // drops those pointers.
        release_fur_contents(&grid);
        grid = FurInstance{};
        SetUp();
        // Read after SetUp, so the grid's own cell block is already counted and the failure falls
        // on an allocation made for a cell.
        fake_host.allocation_to_fail = fake_host.allocations + failing;
        for (int i = 0; i < 60; ++i)
            fur_grid_walk(&grid, &hair, i, {0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}, 0, nullptr);
        // One entry is left out: the first (0 and 1 fail) or the 51st (2: the growth fails).
        EXPECT_EQ(grid.cells[0].entry_count, 59);
        // Hair 59 in the last slot shows that entries after the failure are taken again, moved
        // down by one place.
        EXPECT_EQ(grid.cells[0].hair_indices[58], 59);
        const auto messages = fake_host_messages();
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::string& m) {
                                    return m.rfind("mi_warning: furVol: no memory for the grid "
                                                   "cells of fur 3",
                                                   0) == 0;
                                }),
                  1);
    }
    // Released here so the blocks can be compared; TearDown releases the same grid again, so a
    // second release must do no harm.
    release_fur_contents(&grid);
    EXPECT_EQ(fake_host.blocks_allocated, fake_host.blocks_released);
}

// With a cell size of 0 along z, dividing by it would give no usable cell number, yet the point
// must land in layer 0.
TEST_F(FurGrid, AFlatBoxPutsEveryPointInItsOnlyLayer) {
    grid.box_max[2] = 0;
    grid.cell_size[2] = grid.half_cell[2] = 0;
    int16_t cell[3];
    const double p[3] = {2.5, 1.5, 0};
    point_to_cell(&grid, p, cell);
    EXPECT_EQ(cell[0], 2);
    EXPECT_EQ(cell[1], 1);
    EXPECT_EQ(cell[2], 0);
    // Points outside go to the nearest border cell: 400 becomes 3 and -3 becomes 0.
    const double far_out[3] = {400, -3, 0};
    point_to_cell(&grid, far_out, cell);
    EXPECT_EQ(cell[0], 3);
    EXPECT_EQ(cell[1], 0);
}

} // namespace
