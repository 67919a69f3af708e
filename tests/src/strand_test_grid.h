// A strand grid built from points given in the test, with scratch for each thread, freed as the
// shader's exit frees it.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "strand_grid.h"

struct StrandTestGrid {
    StrandTestGrid(float radius, int end_flag) {
        grid.radius = radius;
        grid.radius2 = radius * radius;
        grid.end_flag = end_flag;
    }
    ~StrandTestGrid() { release(); }

    // The strands as they stand in object space, sorted into a grid for threads threads.
    void build(const std::vector<FileStrand>& strands, int thread_count,
               std::size_t budget = strand_grid_budget) {
        StrandBox box;
        ASSERT_TRUE(place_strands(
            grid, strands, [](Vector3 p) { return p; }, box));
        threads.assign(static_cast<std::size_t>(thread_count), StrandCells{});
        std::vector<StrandCells*> heads;
        for (StrandCells& cells : threads)
            heads.push_back(&cells);
        build_strand_grid(heads.data(), thread_count, grid, box, budget);
    }

    // What the budget covers: the cell table with its lists and one thread's scratch.
    std::size_t budgeted_bytes() const {
        std::size_t entries = 0;
        for (std::size_t c = 0; c < grid.total_cells; ++c)
            entries += static_cast<std::size_t>(grid.cells[c].count);
        return grid.total_cells * (sizeof(GridCell) + sizeof(TouchedCell) + sizeof(unsigned) + 1) +
               entries * (2 * sizeof(void*) + sizeof(int)) + grid.segment_total * sizeof(unsigned);
    }

    std::vector<std::string> warnings() const {
        std::vector<std::string> kept;
        for (const std::string& m : fake_host_messages())
            if (m.rfind("mi_warning: ", 0) == 0) kept.push_back(m);
        return kept;
    }

    void release() {
        for (auto t = threads.rbegin(); t != threads.rend(); ++t)
            free_strand_record_data(*t, grid);
        threads.clear();
        free_strand_record_data(spare, grid); // the strands of a grid without threads
    }

    StrandGrid grid = {};
    std::vector<StrandCells> threads;
    StrandCells spare = {};
};
