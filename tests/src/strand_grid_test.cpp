// SplineRender's strands: joint rounding, end types and box, the grid's shape worked by hand from
// the strand box, its progress lines, the memory budget, and the cells a ray collects.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "strand_grid.h"
#include "strand_hits.h"
#include "strand_test_grid.h"
#include "vector_arithmetic.h"

namespace {

void expect_near(Vector3 got, Vector3 want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

struct JointCase {
    const char* name;
    Vector3 d; // segment 1 runs from (1, 0, 0) to d; segment 0 from the origin to (1, 0, 0)
    float radius;
    unsigned char flags; // both joint flags afterwards
    Vector3 b, c;        // the two joint slots afterwards
};

TEST(StrandJoint, OpensAndLengthensTurnsOfAtMostNinetyDegrees) {
    const float r60 = 0.3f * std::tan(0.5236f); // 0.3 tan 30 degrees
    const JointCase cases[] = {
        // tan 45 degrees: each end moves by the radius.
        {"90 degrees", {1, 1, 0}, 0.1f, END_OPEN, {1.1f, 0, 0}, {1, -0.1f, 0}},
        {"60 degrees",
         {1.5f, 0.8660254f, 0},
         0.3f,
         END_OPEN,
         {1 + r60, 0, 0},
         {1 - 0.5f * r60, -0.8660254f * r60, 0}},
        {"straight", {3, 0, 0}, 0.1f, END_OPEN, {1, 0, 0}, {1, 0, 0}},
        {"120 degrees", {0.5f, 0.8660254f, 0}, 0.1f, END_HALF_SPHERE, {1, 0, 0}, {1, 0, 0}},
        {"short second segment", {1.005f, 0, 0}, 0.1f, END_HALF_SPHERE, {1, 0, 0}, {1, 0, 0}},
    };
    for (const JointCase& k : cases) {
        SCOPED_TRACE(k.name);
        Vector3 a = {0, 0, 0}, b = {1, 0, 0}, c = {1, 0, 0}, d = k.d;
        unsigned char flag_b = END_HALF_SPHERE, flag_c = END_HALF_SPHERE;
        round_strand_joint(a, b, c, d, flag_b, flag_c, k.radius);
        EXPECT_EQ(flag_b, k.flags);
        EXPECT_EQ(flag_c, k.flags);
        expect_near(b, k.b);
        expect_near(c, k.c);
        expect_near(a, {0, 0, 0});
        expect_near(d, k.d);
    }
}

TEST(StrandPlacement, GivesEndTypesSlotsAndTheBoxOfTheEnds) {
    reset_fake_host();
    StrandTestGrid test(0.1f, END_FLAT);
    const std::vector<FileStrand> file = {
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}, // a right angle
        {{{5, 5, 5}}},                       // no segment: adds nothing to the box
        {{{0, 0, -2}, {0, 0, -1}}},          // one segment: flat at both ends
    };
    // Object space one unit up from the file's space.
    StrandBox box;
    ASSERT_TRUE(place_strands(
        test.grid, file,
        [](Vector3 p) {
            return p + Vector3{0, 1, 0};
        },
        box));
    ASSERT_EQ(test.grid.count, 3u);

    const Strand& bent = test.grid.strands[0];
    ASSERT_EQ(bent.segments, 2);
    const unsigned char bent_flags[] = {END_FLAT, END_OPEN, END_OPEN, END_FLAT, END_HALF_SPHERE};
    const Vector3 bent_slots[] = {{0, 1, 0}, {1.1f, 1, 0}, {1, 0.9f, 0}, {1, 2, 0}, {1, 2, 0}};
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(bent.end_flags[s], bent_flags[s]) << s;
        expect_near(bent.points[s], bent_slots[s]);
    }
    EXPECT_EQ(test.grid.strands[1].segments, 0);
    const Strand& single = test.grid.strands[2];
    ASSERT_EQ(single.segments, 1);
    EXPECT_EQ(single.end_flags[0], END_FLAT);
    EXPECT_EQ(single.end_flags[1], END_FLAT);

    expect_near(box.min, {0, 0.9f, -2});
    expect_near(box.max, {1.1f, 2, 0});
}

TEST(StrandPlacement, StrandsWithoutSegmentsGiveAnEmptyBox) {
    reset_fake_host();
    StrandTestGrid test(0.1f, END_HALF_SPHERE);
    StrandBox box;
    ASSERT_TRUE(place_strands(
        test.grid, {{{{3, 3, 3}}}}, [](Vector3 p) { return p; }, box));
    expect_near(box.min, {0.0001f, 0.0001f, 0.0001f});
    expect_near(box.max, {-0.0001f, -0.0001f, -0.0001f});
}

// One strand from the origin to (4, 2, 1), radius 0.05. Grown by 3 radii and 5 % a side, the
// box runs from (-0.365, -0.265, -0.215) over (4.73, 2.53, 1.43): 94 x 50 x 28 cells of the
// radius, 131600 in all, more than 32768. Every edge grows by (131600 / 32768)^(1/3) = 1.58956,
// the largest, 1.43 / 28 x 1.58956 = 0.0811796, becomes every cell's edge, and the counts are
// 58 x 31 x 17.
TEST(StrandGridShape, AimsAtAboutThirtyTwoThousandCubicCells) {
    reset_fake_host();
    StrandTestGrid test(0.05f, END_HALF_SPHERE);
    test.build({{{{0, 0, 0}, {4, 2, 1}}}}, 2);
    const StrandGrid& g = test.grid;
    expect_near(g.grid_min, {-0.365f, -0.265f, -0.215f});
    expect_near(g.grid_max, {4.365f, 2.265f, 1.215f});
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(g.cell_size[a], 0.0811796f, 1e-6f);
        EXPECT_EQ(g.spread[a], 1); // trunc(0.05 / 0.0812 + 1)
    }
    EXPECT_EQ(g.cell_counts[0], 58);
    EXPECT_EQ(g.cell_counts[1], 31);
    EXPECT_EQ(g.cell_counts[2], 17);
    EXPECT_EQ(g.total_cells, 58u * 31u * 17u);
    // (sqrt(3) x 0.0811796 + 0.05)^2
    EXPECT_NEAR(g.reach2, 0.0363311f, 1e-6f);
}

// Strand (0, 0, 0) to (2, 0, 0), radius 0.15: the box (-0.595, -0.495, -0.495) over (3.19,
// 0.99, 0.99) has 21 x 6 x 6 cells of the radius, edges 0.1519 and 0.165; the cubic edge 0.165
// gives 19 x 6 x 6. The minimum of three a side holds for a thin strand.
TEST(StrandGridShape, KeepsSmallGridsAndThreeCellsASide) {
    struct ShapeCase {
        float radius;
        Vector3 end;
        int counts[3];
        float edge;
    };
    const ShapeCase cases[] = {
        {0.15f, {2, 0, 0}, {19, 6, 6}, 0.165f},
        // 0.6 x 1.1 / 0.1 = 6.6 cells a side across, 2.65 x 1.1 / 0.1 = 29.15 along; the edge
        // 0.66 / 6 = 0.11 gives 2.915 / 0.11 = 26.5 along.
        {0.1f, {2.05f, 0, 0}, {26, 6, 6}, 0.11f},
        // Thicker than the strand is long: 7.5 x 1.1 / 1 = 8.25 along, 6.6 across; the edge 1.1
        // gives 7.5 along.
        {1.0f, {1.5f, 0, 0}, {7, 6, 6}, 1.1f},
    };
    for (const ShapeCase& k : cases) {
        SCOPED_TRACE(k.radius);
        reset_fake_host();
        StrandTestGrid test(k.radius, END_HALF_SPHERE);
        test.build({{{{0, 0, 0}, k.end}}}, 1);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(test.grid.cell_counts[a], k.counts[a]) << a;
            EXPECT_NEAR(test.grid.cell_size[a], k.edge, 1e-6f);
        }
    }
}

std::vector<FileStrand> parallel_strands(int count) {
    std::vector<FileStrand> strands;
    for (int i = 0; i < count; ++i)
        strands.push_back({{{0.1f * i, 0, 0}, {0.1f * i, 1, 0}}});
    return strands;
}

std::vector<std::string> progress_messages() {
    std::vector<std::string> kept;
    for (const std::string& m : fake_host_messages())
        if (m.rfind("mi_info: ", 0) == 0) kept.push_back(m.substr(9));
    return kept;
}

TEST(StrandGridBuild, PrintsEachStagesProgress) {
    const std::vector<std::string> hundred = {"Stage 1 of 2, progress:  30%\n",
                                              "Stage 1 of 2, progress:  60%\n",
                                              "Stage 1 of 2, progress:  90%\n",
                                              "Stage 1 of 2, progress: 100%\n",
                                              "\n",
                                              "Stage 2 of 2, progress:  30%\n",
                                              "Stage 2 of 2, progress:  60%\n",
                                              "Stage 2 of 2, progress:  90%\n",
                                              "Stage 2 of 2, progress: 100%\n"};
    const std::vector<std::string> few = {"Stage 1 of 2, progress: 100%\n", "\n",
                                          "Stage 2 of 2, progress: 100%\n"};
    const std::pair<int, const std::vector<std::string>*> cases[] = {{100, &hundred}, {9, &few}};
    for (const auto& [count, lines] : cases) {
        SCOPED_TRACE(count);
        reset_fake_host();
        StrandTestGrid test(0.01f, END_HALF_SPHERE);
        test.build(parallel_strands(count), 3);
        EXPECT_EQ(progress_messages(), *lines);
    }
}

// A thread's scratch is cleared by its own first collection, not when the grid is built: marks
// that would look current to that collection (the renderer's memory may hold anything) hide no
// cell and no segment.
TEST(StrandGridBuild, AThreadsFirstCollectionClearsItsScratch) {
    reset_fake_host();
    {
        StrandTestGrid test(0.05f, END_HALF_SPHERE);
        test.build(parallel_strands(20), 3);
        ASSERT_NE(test.grid.cells, nullptr);
        StrandCells& fresh = test.threads[2];
        std::fill(fresh.visited, fresh.visited + test.grid.total_cells, 1u);
        std::fill(fresh.tested, fresh.tested + test.grid.segment_total, 3u);
        EXPECT_EQ(
            nearest_strand_hit(fresh, test.grid, {0.3f, 0.5f, -1}, {0.3f, 0.5f, 1}, true).kind,
            TUBE_SURFACE);
    }
    EXPECT_EQ(fake_host.live_blocks, 0);
}

// One cell table for all threads; each thread collects into scratch of its own, so that one
// thread's ray leaves another's cells as they were.
TEST(StrandGridBuild, ThreadsShareTheTableAndCollectIntoTheirOwnScratch) {
    reset_fake_host();
    {
        StrandTestGrid test(0.05f, END_HALF_SPHERE);
        test.build(parallel_strands(20), 3);
        ASSERT_NE(test.grid.cells, nullptr);
        std::size_t entries = 0;
        for (std::size_t c = 0; c < test.grid.total_cells; ++c)
            entries += static_cast<std::size_t>(test.grid.cells[c].count);
        EXPECT_GT(entries, 20u);
        for (int t = 0; t < 3; ++t)
            for (int u = t + 1; u < 3; ++u) {
                EXPECT_NE(test.threads[t].visited, test.threads[u].visited);
                EXPECT_NE(test.threads[t].touched_cells, test.threads[u].touched_cells);
                EXPECT_NE(test.threads[t].tested, test.threads[u].tested);
            }
        collect_segment_cells(test.threads[0], test.grid, {0, 0.5f, -1}, {0, 0.5f, 1});
        const std::size_t touched = test.threads[0].touched_count;
        ASSERT_GT(touched, 0u);
        const std::vector<TouchedCell> before(test.threads[0].touched_cells,
                                              test.threads[0].touched_cells + touched);
        EXPECT_EQ(
            nearest_strand_hit(test.threads[1], test.grid, {0.3f, 0.5f, -1}, {0.3f, 0.5f, 1}, true)
                .kind,
            TUBE_SURFACE);
        ASSERT_EQ(test.threads[0].touched_count, touched);
        for (std::size_t c = 0; c < touched; ++c) {
            EXPECT_EQ(test.threads[0].touched_cells[c].index, before[c].index);
            EXPECT_EQ(test.threads[0].touched_cells[c].key, before[c].key);
        }
    }
    // Every block the build took was given back once.
    EXPECT_EQ(fake_host.live_blocks, 0);
}

TEST(StrandGridBuild, AGridPastTheBudgetIsMadeCoarser) {
    reset_fake_host();
    // 58 x 31 x 17 cells (see above) take about 1 MB a thread; 256 KB allows a quarter.
    StrandTestGrid test(0.05f, END_HALF_SPHERE);
    const std::size_t budget = 256 << 10;
    test.build({{{{0, 0, 0}, {4, 2, 1}}}}, 2, budget);
    ASSERT_GT(test.grid.total_cells, 0u);
    EXPECT_LT(test.grid.total_cells, 58u * 31u * 17u / 4);
    EXPECT_LE(test.budgeted_bytes(), budget);
    EXPECT_EQ(test.grid.cell_size[0], test.grid.cell_size[2]);
    ASSERT_EQ(test.warnings().size(), 1u);
    EXPECT_NE(test.warnings()[0].find("made coarser"), std::string::npos) << test.warnings()[0];
    // Still finds the strand.
    EXPECT_EQ(nearest_strand_hit(test.threads[1], test.grid, {2, 1, -1}, {2, 1, 2}, true).kind,
              TUBE_SURFACE);
}

TEST(StrandGridBuild, ManySegmentsPastTheBudgetMakeTheGridCoarser) {
    reset_fake_host();
    // 400 strands of 0.1 over 2 x 2: about 30000 cells and more than 4000 entries.
    std::vector<FileStrand> strands;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            strands.push_back({{{0.1f * i, 0.1f * j, 0}, {0.1f * i, 0.1f * j, 0.1f}}});
    StrandTestGrid fine(0.01f, END_HALF_SPHERE);
    fine.build(strands, 1);
    ASSERT_TRUE(fine.warnings().empty());
    const std::size_t budget = fine.budgeted_bytes() * 2 / 3;

    reset_fake_host();
    StrandTestGrid coarse(0.01f, END_HALF_SPHERE);
    coarse.build(strands, 1, budget);
    EXPECT_LT(coarse.grid.total_cells, fine.grid.total_cells);
    EXPECT_LE(coarse.budgeted_bytes(), budget);
    EXPECT_EQ(coarse.warnings().size(), 1u);
}

TEST(StrandGridBuild, AGridThatCannotFitIsRefusedWithOneMessage) {
    reset_fake_host();
    StrandTestGrid test(0.05f, END_HALF_SPHERE);
    test.build(parallel_strands(20), 2, 1024); // 27 cells alone take about 700 bytes
    EXPECT_EQ(test.grid.count, 0u);
    EXPECT_EQ(test.grid.strands, nullptr);
    EXPECT_EQ(test.grid.cells, nullptr);
    for (const StrandCells& cells : test.threads)
        EXPECT_EQ(cells.visited, nullptr);
    const std::vector<std::string> messages = fake_host_messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("mi_error: SplineRenderMat: the strand grid needs"),
              std::string::npos)
        << messages.back();
    EXPECT_EQ(
        nearest_strand_hit(test.threads[0], test.grid, {0, 0.5f, -1}, {0, 0.5f, 1}, true).kind,
        TUBE_MISS);
    test.release();
    EXPECT_EQ(fake_host.live_blocks, 0);
}

TEST(StrandGridBuild, AFlatHugeBoxKeepsItsCountsWithinIntegers) {
    reset_fake_host();
    // 10^9 radii a side in x and y: counted as they stand, the cells would not fit an integer.
    StrandTestGrid test(0.0001f, END_HALF_SPHERE);
    const std::size_t budget = 4 << 20;
    test.build({{{{0, 0, 0}, {1e5f, 0, 0}}}, {{{0, 1e5f, 0}, {1e5f, 1e5f, 0}}}}, 1, budget);
    ASSERT_EQ(test.grid.count, 2u);
    for (int a = 0; a < 3; ++a)
        EXPECT_GE(test.grid.cell_counts[a], 3);
    EXPECT_LE(test.budgeted_bytes(), budget);
    // The cells across the second strand hold it.
    collect_segment_cells(test.threads[0], test.grid, {5e4f, 1e5f, -1}, {5e4f, 1e5f, 1});
    int entries = 0;
    for (std::size_t c = 0; c < test.threads[0].touched_count; ++c)
        entries += test.grid.cells[test.threads[0].touched_cells[c].index].count;
    EXPECT_GT(entries, 0);
}

TEST(StrandGridBuild, StrandsBeyondTheCoordinatesAreRefused) {
    const std::vector<FileStrand> cases[] = {
        {{{{-3e38f, 0, 0}, {3e38f, 0, 0}}}},                // the box's extent is no float
        {{{{1e30f, 1e30f, 1e30f}, {1e30f, 1e30f, 1e30f}}}}, // the thickness vanishes out there
    };
    for (const std::vector<FileStrand>& strands : cases) {
        reset_fake_host();
        StrandTestGrid test(0.1f, END_HALF_SPHERE);
        test.build(strands, 1);
        EXPECT_EQ(test.grid.count, 0u);
        ASSERT_EQ(fake_host_messages().size(), 1u);
        EXPECT_NE(fake_host_messages()[0].find("lie too far out"), std::string::npos);
    }
}

// Whatever the ray, the grid's cells lead to a tube exactly when testing every segment does.
TEST(StrandGridCells, ARayFindsAStrandThroughTheCellsWheneverItMeetsOne) {
    reset_fake_host();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1, 1);
    auto point = [&] {
        return Vector3{coordinate(random), coordinate(random), coordinate(random)};
    };
    std::vector<FileStrand> strands;
    for (int i = 0; i < 60; ++i) {
        FileStrand s;
        s.points.push_back(point());
        for (int k = 0; k < 3; ++k)
            s.points.push_back(s.points.back() + point() * 0.3f);
        strands.push_back(s);
    }
    StrandTestGrid test(0.02f, END_FLAT);
    test.build(strands, 1);

    int hits = 0;
    for (int ray = 0; ray < 3000; ++ray) {
        const Vector3 p0 = point() * 1.3f, p1 = point() * 1.3f;
        bool any = false;
        for (std::size_t i = 0; i < test.grid.count; ++i) {
            const Strand& s = test.grid.strands[i];
            for (int k = 0; k < s.segments; ++k) {
                float t;
                Vector3 n;
                any = any || intersect_tube(p0, p1, s.points[2 * k], s.points[2 * k + 1],
                                            s.end_flags[2 * k], s.end_flags[2 * k + 1],
                                            test.grid.radius2, t, n, true) != TUBE_MISS;
            }
        }
        const StrandHit found = nearest_strand_hit(test.threads[0], test.grid, p0, p1, true);
        ASSERT_EQ(found.kind != TUBE_MISS, any) << ray;
        hits += any;
    }
    EXPECT_GT(hits, 100);
}

TEST(StrandGridCells, ShortOrEmptySegmentsCollectNothing) {
    reset_fake_host();
    StrandTestGrid test(0.05f, END_HALF_SPHERE);
    test.build(parallel_strands(5), 1);
    collect_segment_cells(test.threads[0], test.grid, {0, 0.5f, -1}, {0, 0.5f, 1});
    EXPECT_GT(test.threads[0].touched_count, 0u);
    const Vector3 shorter[][2] = {{{0, 0.5f, 0}, {0.009f, 0.5f, 0}}, {{0, 0.5f, 0}, {0, 0.5f, 0}}};
    for (const auto& s : shorter) {
        collect_segment_cells(test.threads[0], test.grid, s[0], s[1]);
        EXPECT_EQ(test.threads[0].touched_count, 0u);
    }
    // A segment far outside the grid touches no cell.
    collect_segment_cells(test.threads[0], test.grid, {50, 50, 50}, {60, 50, 50});
    EXPECT_EQ(test.threads[0].touched_count, 0u);
}

} // namespace
