// The fur's voxel grid: which cells a line crosses, and the hair segments each cell holds.
#pragma once

#include <cstdint>

#include "fur_records.h"

// Whether hair i takes part: kept by the density texture and holding at least one segment.
bool fur_hair_kept(const FurInstance* instance, int i);

// With a hair, enters (hair_index, segment_index) into every cell the line from start to end
// crosses and returns 0; without one writes the indices of those cells into cell_list (room for
// fur_cell_capacity) and returns their number.
int fur_grid_walk(FurInstance* instance, const FurHair* hair, int hair_index, Vector3 start,
                  Vector3 end, int segment_index, int* cell_list);

// Where the line from s to e meets the box: 0 it enters before e, 1 at or beyond e (point and
// distance are set for both), 2 s lies inside, 3 the box lies behind s, 4 it misses or the line
// has no length. A line of code 1 ends before the box and crosses no cell.
int clip_to_grid_box(const double s[3], const double e[3], const double lo[3], const double hi[3],
                     double point[3], double* distance);
// The cell holding p, each coordinate 0..last_cell.
void point_to_cell(const FurInstance* instance, const double p[3], int16_t cell[3]);
// The cells from start along s..e while inside low..high, as coordinates plus 1, into list
// (room for 3 x resolution); returns their number.
int walk_cells(const double s[3], const double e[3], const FurInstance* instance,
               const int16_t start[3], const int16_t low[3], const int16_t high[3],
               int16_t (*list)[3]);
