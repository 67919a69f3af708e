// SplineRender's content: strands as round tubes of one radius, sorted into a uniform grid of
// cubic cells so that a ray segment tests only the strand segments of the cells it passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "basic_types.h"
#include "strand_files.h"

// The source name under which SplineRender's memory is taken from the renderer.
inline constexpr const char* strand_source_name = "KX_SplineRender_shd";

// End type of a strand slot.
enum StrandEnd : unsigned char { END_HALF_SPHERE = 0, END_OPEN = 1, END_FLAT = 2 };

// Slot 2k holds file point k, slot 2k + 1 the end of segment k (point k + 1 as joint rounding
// moved it); segment k runs from slot 2k to slot 2k + 1. end_flags[s] is the end type at slot s.
struct Strand {
    Vector3* points;
    unsigned char* end_flags;
    int segments;
};

// The segments whose tubes reach into one cell: pointers to their start slots and start flags
// (the end slot and end flag follow each), and each segment's number among the grid's segments.
struct GridCell {
    const Vector3** segment_starts;
    const unsigned char** segment_flags;
    int* segment_numbers;
    int count;
};

// One per container instance, shared by all threads and read-only once built.
struct StrandGrid {
    Strand* strands;
    std::size_t count;
    float radius;
    float radius2;
    float reach2; // (sqrt(3) x cell edge + radius) squared
    Vector3 grid_min;
    Vector3 grid_max;
    float cell_size[3];
    int spread[3]; // cells marked on each side of a plane crossing
    int max_hits;
    int end_flag; // END_FLAT or END_HALF_SPHERE at the strands' two ends
    int cell_counts[3];
    std::size_t total_cells;
    GridCell* cells;           // the one cell table, which every thread reads
    std::uint64_t* filled;     // a bit for each cell that holds segments, cell c at bit c
    std::size_t segment_total; // segments of all strands
};

// A cell that the segment being collected passes, with its distance along the segment.
struct TouchedCell {
    std::size_t index;
    float key;
};

// A thread's own scratch for collecting cells and testing their segments; nothing here is shared.
// Marks are the number of the collection that made them, so that none has to be cleared.
struct StrandCells {
    std::size_t touched_count;
    unsigned* visited;          // one per cell: the last collection that took it
    TouchedCell* touched_cells; // room for every cell
    unsigned* tested;           // one per segment: twice the last collection whose ray tested
                                // it, plus one when the ray hit it
    unsigned collection;        // the current collection's number
};

struct StrandBox {
    Vector3 min;
    Vector3 max;
};

// Bytes that the cell table with its segment lists and one thread's scratch may take; a finer
// grid is made coarser until it fits.
inline constexpr std::size_t strand_grid_budget = std::size_t{256} << 20;

// Per axis, min becomes p where it is larger and max where it is not at least p.
void extend_box(StrandBox& box, Vector3 p);

// Joint of segment a-b and segment c-d (b and c at the joint): on a turn of at most 90 degrees
// both ends open and move along their segments by radius x tan(turn / 2), closing the outside of
// the bend; a sharper turn keeps half-sphere ends.
void round_strand_joint(Vector3& a, Vector3& b, Vector3& c, Vector3& d, unsigned char& flag_b,
                        unsigned char& flag_c, float radius);

// The strands of a file as slots in object space (to_object maps a file point), their joints
// rounded; gives the box of their ends. The grid's radius and end_flag are already set. False,
// with the grid left without strands, when memory runs out.
bool place_strands(StrandGrid& grid, const std::vector<FileStrand>& file_strands,
                   const std::function<Vector3(Vector3)>& to_object, StrandBox& box);

// Sorts the strand segments into the grid's one cell table and gives every thread
// (threads[0] is the scratch of the build) its own scratch, within budget bytes. Prints the two
// stages' progress through mi_info. False, with no cell table and no scratch left, when the grid
// cannot be made within the budget or memory runs out (each said in a message).
bool build_strand_grid(StrandCells* const* threads, int thread_count, StrandGrid& grid,
                       const StrandBox& box, std::size_t budget = strand_grid_budget);

// The cells whose segments may meet the segment a-b (object space), unsorted, into
// cells.touched_cells, each with its key; with only_filled, the cells that hold segments alone.
void collect_segment_cells(StrandCells& cells, const StrandGrid& grid, Vector3 a, Vector3 b,
                           bool only_filled = false);

// Frees a thread's scratch, and the cell table and the strands if the grid still has them.
void free_strand_record_data(StrandCells& cells, StrandGrid& grid);
