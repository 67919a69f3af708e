#include "strand_grid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "renderer.h"
#include "vector_arithmetic.h"

namespace {

// The grid aims at this many cells; the minimum of 3 a side may add some.
constexpr double aimed_cells = 32768;
constexpr double fewest_cells_a_side = 3;
// Counts above this would only be made coarser again by the budget; it keeps them integers.
constexpr double most_cells_a_side = 1 << 24;
// A collection's number that clears the marks first.
constexpr unsigned collection_wrap = 1u << 31;

// Every step of coarsening past the budget doubles the cells' volume.
const double coarsening_step = std::cbrt(2.0);

// A cell of the table, and its place in one thread's scratch.
constexpr std::size_t bytes_per_cell =
    sizeof(GridCell) + sizeof(TouchedCell) + sizeof(unsigned) + 1;
constexpr std::size_t bytes_per_entry =
    sizeof(const Vector3*) + sizeof(const unsigned char*) + sizeof(int);

// count elements from the renderer, zero-filled unless not `cleared`, or none when the size does
// not fit its call.
template <class T> T* allocate_array(std::size_t count, int line, bool cleared = true) {
    if (count == 0 || count > static_cast<std::size_t>(INT_MAX) / sizeof(T)) return nullptr;
    const std::size_t bytes = count * sizeof(T);
    void* block = mi_mem_int_allocate(strand_source_name, line, static_cast<int>(bytes));
    if (block && cleared) std::memset(block, 0, bytes);
    return static_cast<T*>(block);
}

template <class T> void release(T*& block, int line) {
    if (block)
        mi_mem_int_release(strand_source_name, line, const_cast<std::remove_const_t<T>*>(block));
    // Nulling the caller's pointer makes a repeated release do nothing, so the failure paths may
    // free tables that were freed or never filled.
    block = nullptr;
}

float& axis_of(Vector3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
float axis_of(const Vector3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

void free_scratch(StrandCells& cells) {
    release(cells.touched_cells, __LINE__);
    release(cells.visited, __LINE__);
    release(cells.tested, __LINE__);
    cells.touched_count = 0;
    cells.collection = 0;
}

// A thread's scratch is cleared at its first collection, on the thread itself: threads that never
// trace a strand never touch theirs, and none is cleared by the one thread loading the scene.
bool allocate_scratch(StrandCells& cells, const StrandGrid& grid) {
    cells.touched_cells = allocate_array<TouchedCell>(grid.total_cells, __LINE__, false);
    cells.visited = allocate_array<unsigned>(grid.total_cells, __LINE__, false);
    cells.tested =
        allocate_array<unsigned>(std::max<std::size_t>(grid.segment_total, 1), __LINE__, false);
    cells.touched_count = 0;
    cells.collection = collection_wrap - 1;
    if (cells.touched_cells && cells.visited && cells.tested) return true;
    free_scratch(cells);
    return false;
}

void free_cell_table(StrandGrid& grid) {
    if (grid.cells)
        for (std::size_t c = 0; c < grid.total_cells; ++c) {
            release(grid.cells[c].segment_starts, __LINE__);
            release(grid.cells[c].segment_flags, __LINE__);
            release(grid.cells[c].segment_numbers, __LINE__);
        }
    release(grid.cells, __LINE__);
    release(grid.filled, __LINE__);
}

// The grid's box, cell edge and counts. The counts are worked out in double and clamped before
// they become integers, so no box, however flat or large, overflows them.
class GridShape {
  public:
    // Starts from cells about one radius wide and enlarges them when that gives more than the
    // aimed number. Extents of 10 with radius 0.01 give 1000 cells a side, 1e9 in all; the edge
    // grows by cbrt(1e9 / 32768) = 31.25 to 0.3125, which leaves about 32 a side.
    GridShape(StrandGrid& grid, const StrandBox& box) : grid_(grid) {
        const float margin = 3 * grid.radius;
        grid.grid_min = box.min - Vector3{margin, margin, margin};
        grid.grid_max = box.max + Vector3{margin, margin, margin};
        double edges[3];
        double counts[3];
        for (int a = 0; a < 3; ++a) {
            float& low = axis_of(grid.grid_min, a);
            float& high = axis_of(grid.grid_max, a);
            // Each side moves out by a further 5% of the widened extent. A box from -1 to 1 with
            // radius 0.1 first becomes -1.3 to 1.3, then -1.43 to 1.43.
            const float d = 0.05f * (high - low);
            low -= d;
            high += d;
            extent_[a] = static_cast<double>(high) - low;
            counts[a] = clamped_count(extent_[a] / grid.radius);
            edges[a] = extent_[a] / counts[a];
        }
        const double cells = counts[0] * counts[1] * counts[2];
        if (cells > aimed_cells)
            for (double& edge : edges)
                edge *= std::cbrt(cells / aimed_cells);
        // The largest of the three edges serves all axes, so the cells are cubes and no axis gets
        // more cells than its own edge would have given it.
        set_edge(*std::max_element(edges, edges + 3));
    }

    // False when the box cannot be cut into cells: an extent beyond the coordinates, or strands
    // so far out that their thickness vanishes in the coordinates' precision.
    bool usable() const {
        return std::isfinite(extent_[0]) && std::isfinite(extent_[1]) &&
               std::isfinite(extent_[2]) && edge_ > 0;
    }
    // The product stays in double because three counts of up to 2^24 would not fit a 64-bit
    // integer. apply converts it, after the build has brought the table within the budget.
    double total_cells() const { return counts_[0] * counts_[1] * counts_[2]; }
    double table_bytes() const { return total_cells() * bytes_per_cell; }
    // At the minimum count on all three axes a longer edge no longer lowers the number of cells,
    // so the build has to stop trying here.
    bool coarsest() const {
        return counts_[0] <= fewest_cells_a_side && counts_[1] <= fewest_cells_a_side &&
               counts_[2] <= fewest_cells_a_side;
    }
    void coarsen(double factor) { set_edge(edge_ * factor); }

    // The shape as the grid keeps it.
    void apply() const {
        for (int a = 0; a < 3; ++a) {
            grid_.cell_size[a] = static_cast<float>(edge_);
            grid_.cell_counts[a] = static_cast<int>(counts_[a]);
            // How many cells to look at on each side of a crossing, at least 1. Radius 0.1 with
            // edge 0.3 gives 1; radius 0.5 with edge 0.2 gives 3.
            grid_.spread[a] = static_cast<int>(grid_.radius / (edge_ + 0.0001) + 1);
        }
        // The distance from a segment's line within which a cell's centre counts: a full cell
        // diagonal plus the radius. Half a diagonal already spans centre to corner, so the rest is
        // slack. Edge 1 and radius 0.1 give 1.832, kept squared as about 3.356 to spare a square
        // root for each cell.
        const double reach = std::sqrt(3.0) * static_cast<float>(edge_) + grid_.radius;
        grid_.reach2 = static_cast<float>(reach * reach);
        grid_.total_cells = static_cast<std::size_t>(total_cells());
    }

  private:
    static double clamped_count(double count) {
        return std::clamp(std::trunc(count), fewest_cells_a_side, most_cells_a_side);
    }
    // Cubic cells of this edge; the counts follow (the grid covers counts x edge from its
    // lower corner, which may be less or more than the box).
    void set_edge(double edge) {
        edge_ = edge;
        // The counts are truncated, then held to at least 3. An extent of 0.6 with edge 1 still
        // gets three cells, which reach beyond the box.
        for (int a = 0; a < 3; ++a)
            counts_[a] = clamped_count(extent_[a] / edge);
    }

    StrandGrid& grid_;
    double extent_[3];
    double counts_[3];
    double edge_ = 0;
};

// Walks every segment of every strand into its cells, as counts (pass 1) or as entries
// (pass 2), with the stage's progress lines.
void sort_segments(StrandCells& scratch, const StrandGrid& grid, int stage, bool count_only) {
    float last_printed = 0;
    int number = 0;
    for (std::size_t i = 0; i < grid.count; ++i) {
        const Strand& strand = grid.strands[i];
        for (int k = 0; k < strand.segments; ++k, ++number) {
            const Vector3* start = &strand.points[2 * k];
            collect_segment_cells(scratch, grid, start[0], start[1]);
            for (std::size_t c = 0; c < scratch.touched_count; ++c) {
                GridCell& cell = grid.cells[scratch.touched_cells[c].index];
                if (!count_only) {
                    cell.segment_starts[cell.count] = start;
                    cell.segment_flags[cell.count] = &strand.end_flags[2 * k];
                    cell.segment_numbers[cell.count] = number;
                }
                ++cell.count;
            }
        }
        if ((i + 1) % 10 == 0) {
            const float progress = static_cast<float>(i + 1) * 100 / static_cast<float>(grid.count);
            if (progress > last_printed + 25) {
                last_printed = progress;
                if (static_cast<int>(progress) < 100)
                    mi_info("Stage %i of 2, progress: %3i%%\n", stage, static_cast<int>(progress));
            }
        }
    }
    if (count_only) mi_info("Stage %i of 2, progress: %3i%%\n", stage, 100);
}

std::size_t entries_of(const StrandGrid& grid) {
    std::size_t entries = 0;
    for (std::size_t c = 0; c < grid.total_cells; ++c)
        entries += static_cast<std::size_t>(grid.cells[c].count);
    return entries;
}

bool allocate_entries(GridCell& cell) {
    cell.segment_starts = allocate_array<const Vector3*>(cell.count, __LINE__);
    cell.segment_flags = allocate_array<const unsigned char*>(cell.count, __LINE__);
    cell.segment_numbers = allocate_array<int>(cell.count, __LINE__);
    return cell.segment_starts && cell.segment_flags && cell.segment_numbers;
}

// The counted table becomes one with room for the entries, and a bit for each cell that has
// some; or false.
bool make_room_for_entries(StrandGrid& grid) {
    grid.filled = allocate_array<std::uint64_t>((grid.total_cells + 63) / 64, __LINE__);
    if (!grid.filled) return false;
    for (std::size_t c = 0; c < grid.total_cells; ++c) {
        GridCell& cell = grid.cells[c];
        if (cell.count < 1) continue;
        if (!allocate_entries(cell)) return false;
        cell.count = 0;
        grid.filled[c / 64] |= std::uint64_t{1} << (c % 64);
    }
    return true;
}

void free_strands(StrandGrid& grid) {
    if (grid.strands)
        for (std::size_t i = 0; i < grid.count; ++i) {
            release(grid.strands[i].points, __LINE__);
            release(grid.strands[i].end_flags, __LINE__);
        }
    release(grid.strands, __LINE__);
    grid.count = 0;
}

// No grid after all: no cell table, no thread keeps scratch and the content has no strands.
bool give_up_grid(StrandCells* const* threads, int thread_count, StrandGrid& grid) {
    for (int t = 0; t < thread_count; ++t)
        free_scratch(*threads[t]);
    free_cell_table(grid);
    free_strands(grid);
    grid.total_cells = 0;
    return false;
}

std::size_t megabytes(double bytes) {
    return static_cast<std::size_t>(std::ceil(bytes / (1 << 20)));
}

} // namespace

// min and max are tested separately, without an else, so the first point put into an inverted box
// sets both.
void extend_box(StrandBox& box, Vector3 p) {
    for (int a = 0; a < 3; ++a) {
        if (axis_of(box.min, a) > axis_of(p, a)) axis_of(box.min, a) = axis_of(p, a);
        if (!(axis_of(box.max, a) >= axis_of(p, a))) axis_of(box.max, a) = axis_of(p, a);
    }
}

// a-b and c-d are neighbouring segments, with b and c at their shared joint. Each is lengthened
// past the joint along its own line until the outer sides of the two tubes meet. Since no
// direction changes, the next joint of the strand still sees the turn it had before. The flags go
// up by one even for a straight joint, but not for a segment shorter than 0.01 or a turn beyond 90
// degrees.
void round_strand_joint(Vector3& a, Vector3& b, Vector3& c, Vector3& d, unsigned char& flag_b,
                        unsigned char& flag_c, float radius) {
    const Vector3 u = b - a;
    const Vector3 v = d - c;
    if (dot(u, u) < 0.0001f || dot(v, v) < 0.0001f) return;
    const float g = dot(u, v);
    if (g < 0) return; // a turn of more than 90 degrees: half-sphere ends
    flag_b += 1;
    flag_c += 1;
    const float h = length(u) * length(v);
    if (g + h < 0.0001f || h <= g) return;                 // no turn
    // g is h times the cosine of the turn, so the root is the tangent of half of it. A turn of 90
    // degrees has g = 0 and t = radius; one of 60 degrees has g = h / 2 and t = 0.577 x radius.
    const float t = std::sqrt((h - g) / (g + h)) * radius; // radius x tan(turn / 2)
    b = b + u * (t / length(u));
    c = c - v * (t / length(v));
}

bool place_strands(StrandGrid& grid, const std::vector<FileStrand>& file_strands,
                   const std::function<Vector3(Vector3)>& to_object, StrandBox& box) {
    grid.strands = nullptr;
    grid.count = 0;
    box = {{-1, -1, -1}, {1, 1, 1}};
    if (file_strands.empty()) return true;
    grid.strands = allocate_array<Strand>(file_strands.size(), __LINE__);
    if (!grid.strands) {
        mi_error("SplineRenderMat: no memory for %zu strands\n", file_strands.size());
        return false;
    }
    // The count is set before the strands are filled, so that free_strands reaches those already
    // made when a later one fails.
    grid.count = file_strands.size();
    for (std::size_t i = 0; i < grid.count; ++i) {
        const std::vector<Vector3>& points = file_strands[i].points;
        // n is the number of segments. A strand of one point has none and is kept without any; one
        // of no points wraps n round to a huge value, the allocations refuse it and the whole
        // placement fails.
        const std::size_t n = points.size() - 1;
        Strand& strand = grid.strands[i];
        strand.points = allocate_array<Vector3>(2 * n + 1, __LINE__);
        strand.end_flags = allocate_array<unsigned char>(2 * n + 1, __LINE__);
        if (!strand.points || !strand.end_flags || n > static_cast<std::size_t>(INT_MAX)) {
            mi_error("SplineRenderMat: no memory for strand %zu of %zu points\n", i + 1,
                     points.size());
            free_strands(grid);
            return false;
        }
        strand.segments = static_cast<int>(n);
        // Inner points are stored twice, as the end of one segment and the start of the next, so
        // that a joint can move them apart. Points P0, P1, P2 become P0, P1, P1, P2, P2, where the
        // last slot belongs to no segment.
        for (std::size_t j = 0; j <= n; ++j) {
            strand.points[2 * j] = to_object(points[j]);
            strand.end_flags[2 * j] = END_HALF_SPHERE;
            if (j > 0) {
                strand.points[2 * j - 1] = strand.points[2 * j];
                strand.end_flags[2 * j - 1] = END_HALF_SPHERE;
            }
        }
        strand.end_flags[0] = static_cast<unsigned char>(grid.end_flag);
        // With n = 2 the strand's last used end is slot 3; this and slot 0 take the grid's own end
        // flag, while the joints between keep the half sphere.
        if (n > 0) strand.end_flags[2 * n - 1] = static_cast<unsigned char>(grid.end_flag);
    }

    constexpr float largest = 3.4028235e38f;
    // The box starts inverted, so the first point replaces every bound.
    box = {{largest, largest, largest}, {-largest, -largest, -largest}};
    bool any_segment = false;
    for (std::size_t i = 0; i < grid.count; ++i) {
        Strand& s = grid.strands[i];
        if (s.segments < 1) continue;
        any_segment = true;
        extend_box(box, s.points[0]);
        extend_box(box, s.points[2 * s.segments - 1]);
        for (int k = 0; k + 2 <= s.segments; ++k) {
            Vector3* p = &s.points[2 * k];
            unsigned char* f = &s.end_flags[2 * k];
            round_strand_joint(p[0], p[1], p[2], p[3], f[1], f[2], grid.radius);
            // The joint's ends are added after rounding, since they may now stick out beyond the
            // strand's points.
            extend_box(box, p[1]);
            extend_box(box, p[2]);
        }
    }
    if (!any_segment) box = {{0.0001f, 0.0001f, 0.0001f}, {-0.0001f, -0.0001f, -0.0001f}};
    return true;
}

bool build_strand_grid(StrandCells* const* threads, int thread_count, StrandGrid& grid,
                       const StrandBox& box, std::size_t budget) {
    for (int t = 0; t < thread_count; ++t)
        *threads[t] = StrandCells{0, nullptr, nullptr, nullptr, 0};
    grid.total_cells = 0;
    grid.cells = nullptr;
    grid.filled = nullptr;
    grid.segment_total = 0;
    if (grid.count == 0 || thread_count < 1) return true;
    for (std::size_t i = 0; i < grid.count; ++i)
        grid.segment_total += static_cast<std::size_t>(grid.strands[i].segments);
    if (grid.segment_total > static_cast<std::size_t>(INT_MAX)) {
        mi_error("SplineRenderMat: %zu strand segments are more than a grid can number; the "
                 "strands are not drawn\n",
                 grid.segment_total);
        return give_up_grid(threads, thread_count, grid);
    }
    const double tested_bytes = static_cast<double>(grid.segment_total) * sizeof(unsigned);

    GridShape shape(grid, box);
    if (!shape.usable()) {
        mi_error("SplineRenderMat: the strands lie too far out for the coordinates to hold them "
                 "and their thickness; they are not drawn\n");
        return give_up_grid(threads, thread_count, grid);
    }
    const double wanted_cells = shape.total_cells();
    const std::size_t budget_mb = megabytes(static_cast<double>(budget));
    if (shape.table_bytes() > budget) shape.coarsen(std::cbrt(shape.table_bytes() / budget));
    while (shape.table_bytes() + tested_bytes > budget && !shape.coarsest())
        shape.coarsen(coarsening_step);

    StrandCells& scratch = *threads[0];
    for (;;) {
        shape.apply();
        grid.cells = allocate_array<GridCell>(grid.total_cells, __LINE__);
        if (!grid.cells || !allocate_scratch(scratch, grid)) {
            mi_error("SplineRenderMat: no memory for a strand grid of %zu cells\n",
                     grid.total_cells);
            return give_up_grid(threads, thread_count, grid);
        }
        sort_segments(scratch, grid, 1, true);
        const double bytes = shape.table_bytes() + tested_bytes +
                             static_cast<double>(entries_of(grid)) * bytes_per_entry;
        if (bytes <= budget) break;
        free_cell_table(grid);
        free_scratch(scratch);
        if (shape.coarsest()) {
            mi_error("SplineRenderMat: the strand grid needs %zu MB even at its coarsest, more "
                     "than %zu MB; the strands are not drawn\n",
                     megabytes(bytes), budget_mb);
            return give_up_grid(threads, thread_count, grid);
        }
        shape.coarsen(std::max(coarsening_step, std::cbrt(bytes / budget)));
    }
    if (shape.total_cells() != wanted_cells)
        mi_warning("SplineRenderMat: a strand grid of %.0f cells would need more than %zu MB; "
                   "made coarser: %i x %i x %i cells\n",
                   wanted_cells, budget_mb, grid.cell_counts[0], grid.cell_counts[1],
                   grid.cell_counts[2]);

    if (!make_room_for_entries(grid)) {
        mi_error("SplineRenderMat: no memory for the strand grid's segment lists\n");
        return give_up_grid(threads, thread_count, grid);
    }
    mi_info("\n");
    sort_segments(scratch, grid, 2, false);
    // The table is shared; every other thread takes only scratch of its own.
    for (int t = thread_count - 1; t >= 1; --t)
        if (!allocate_scratch(*threads[t], grid)) {
            mi_error("SplineRenderMat: no memory for the strand grid of thread %i\n", t);
            return give_up_grid(threads, thread_count, grid);
        }
    mi_info("Stage %i of 2, progress: %3i%%\n", 2, 100);
    return true;
}

namespace {

// Marks the not yet visited cells around (i, j, k) whose centres lie within reach of the
// segment's line, keyed by their distance along it.
void mark_cell_block(StrandCells& cells, const StrandGrid& grid, const int (&index)[3], Vector3 a,
                     Vector3 d, Vector3 u, bool only_filled) {
    const int* n = grid.cell_counts;
    int low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::max(index[axis] - grid.spread[axis], 0);
        high[axis] = std::min(index[axis] + grid.spread[axis], n[axis] - 1);
    }
    // Kept in locals: the stores below could otherwise be taken to change them.
    unsigned* const visited = cells.visited;
    const unsigned collection = cells.collection;
    const std::uint64_t* const filled = only_filled ? grid.filled : nullptr;
    TouchedCell* const touched = cells.touched_cells;
    std::size_t touched_count = cells.touched_count;
    const float reach2 = grid.reach2;
    const std::size_t row = static_cast<std::size_t>(n[0]);
    const std::size_t slice = row * static_cast<std::size_t>(n[1]);
    for (int k = low[2]; k <= high[2]; ++k) {
        const float z = grid.grid_min.z + (static_cast<float>(k) + 0.5f) * grid.cell_size[2];
        for (int j = low[1]; j <= high[1]; ++j) {
            const float y = grid.grid_min.y + (static_cast<float>(j) + 0.5f) * grid.cell_size[1];
            const std::size_t row_start =
                static_cast<std::size_t>(j) * row + static_cast<std::size_t>(k) * slice;
            for (int i = low[0]; i <= high[0]; ++i) {
                const std::size_t at = row_start + static_cast<std::size_t>(i);
                if (filled && !(filled[at / 64] >> (at % 64) & 1)) continue;
                if (visited[at] == collection) continue;
                visited[at] = collection;
                const Vector3 centre = {
                    grid.grid_min.x + (static_cast<float>(i) + 0.5f) * grid.cell_size[0], y, z};
                const Vector3 c = centre - a;
                const float along = dot(c, u);
                if (dot(c, c) - along * along > reach2) continue;
                touched[touched_count++] = {at, dot(c, d)};
            }
        }
    }
    cells.touched_count = touched_count;
}

// The grid planes across one axis that the segment crosses (widened by one cell on each side);
// around each crossing, the cells on both sides of the plane.
void walk_planes(StrandCells& cells, const StrandGrid& grid, int axis, Vector3 a, Vector3 d,
                 Vector3 u, bool only_filled) {
    const float da = axis_of(d, axis);
    if (std::fabs(da) < 0.0001f) return;
    const int other[2] = {(axis + 1) % 3, (axis + 2) % 3};
    const float s = grid.cell_size[axis];
    const float origin = axis_of(grid.grid_min, axis);
    const int n = grid.cell_counts[axis];
    const float a_axis = axis_of(a, axis);
    const float low = std::min(a_axis, a_axis + da) - s;
    const float high = std::max(a_axis, a_axis + da) + s;
    // The planes between low and high, found by arithmetic and checked one by one.
    const double first = std::clamp(std::floor(double(low - origin) / s) - 1, 0.0, double(n));
    const double last = std::clamp(std::ceil(double(high - origin) / s) + 1, 0.0, double(n));
    for (int plane = static_cast<int>(first); plane <= static_cast<int>(last); ++plane) {
        const float x = origin + static_cast<float>(plane) * s;
        if (!(low <= x && x <= high)) continue;
        const float t = (x - a_axis) / da;
        int index[3];
        bool inside = true;
        for (int o : other) {
            const float at =
                (axis_of(a, o) + t * axis_of(d, o) - axis_of(grid.grid_min, o)) / grid.cell_size[o];
            // Truncated toward zero, so a point just below the grid counts as its first cell.
            inside = inside && at > -1 && at < static_cast<float>(grid.cell_counts[o]);
            index[o] = inside ? static_cast<int>(at) : 0;
        }
        if (!inside) continue;
        if (plane > 0) {
            index[axis] = plane - 1;
            mark_cell_block(cells, grid, index, a, d, u, only_filled);
        }
        if (plane < n) {
            index[axis] = plane;
            mark_cell_block(cells, grid, index, a, d, u, only_filled);
        }
    }
}

} // namespace

void collect_segment_cells(StrandCells& cells, const StrandGrid& grid, Vector3 a, Vector3 b,
                           bool only_filled) {
    if (grid.count == 0 || !grid.cells || !cells.visited) return;
    cells.touched_count = 0;
    // A segment's mark is twice the collection's number, plus one when it was hit; the numbers
    // wrap before that doubling does.
    if (++cells.collection == collection_wrap) { // no mark may look current after the wrap
        std::fill(cells.visited, cells.visited + grid.total_cells, 0u);
        std::fill(cells.tested, cells.tested + std::max<std::size_t>(grid.segment_total, 1), 0u);
        cells.collection = 1;
    }
    const Vector3 d = b - a;
    const float length2 = dot(d, d);
    if (!(length2 >= 0.0001f) || !std::isfinite(length2) || !std::isfinite(dot(a, a)))
        return; // shorter than 0.01, or not a segment within the coordinates
    const Vector3 u = d * (1 / std::sqrt(length2));
    for (int axis = 0; axis < 3; ++axis)
        walk_planes(cells, grid, axis, a, d, u, only_filled);
}

void free_strand_record_data(StrandCells& cells, StrandGrid& grid) {
    free_cell_table(grid);
    free_strands(grid);
    free_scratch(cells);
}
