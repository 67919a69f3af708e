// The one-time build of a fur instance (skin sampling, lengths, box, grid) and the grid walk that
// both the build and the rendering use.
#pragma once

#include <cstdint>

#include "fur_profile.h"
#include "fur_records.h"

inline constexpr int fur_build_seed = 10;

// The code a sampling ray carries in user_word: each texture choice plus 1 as one decimal digit
// (the length layer above them all), the id in the last two digits.
int fur_packed_code(const FurVolParams& copy, int id);
// The highest length layer whose code still fits an int.
inline constexpr int fur_longest_length_layer = 2145;
// The name of the first texture choice that the code cannot carry (density, thickness, diffuse
// and tip-colour layers 0..8, the length layer up to fur_longest_length_layer), or none.
const char* fur_layer_beyond_code(const FurVolParams& copy);

// When the instance waits for its build, builds it and every other instance that waits, under
// one library-wide lock: no thread ever holds a fur lock while waiting for a build, and builds
// that one build's sampling rays reach run inside it on the same thread.
void build_pending_fur_instances(RenderState* state, FurInstance* instance);

// One instance's build, on the calling thread with its record, from the init's parameters.
void build_fur_instance(RenderState* state, FurInstance* instance, FurThreadRecord* record);

// Steps of the build, in order.
void hairs_from_world(RenderState* state, FurInstance* instance);
void hair_length_params(FurInstance* instance, bool scale, const float* lengths);
void fur_bounds(FurInstance* instance);
void fur_cell_centres(FurInstance* instance);
void fur_subdivide(FurInstance* instance, const FurVolParams& copy, bool thick);

// Whether hair i takes part: kept by the density texture and holding at least one segment.
bool fur_hair_kept(const FurInstance* instance, int i);

// With a hair, enters (hair_index, segment_index) into every cell the line from start to end
// crosses and returns 0; without one writes the indices of those cells into cell_list (room for
// fur_cell_capacity) and returns their number.
int fur_grid_walk(FurInstance* instance, const FurHair* hair, int hair_index, Vector3 start,
                  Vector3 end, int segment_index, int* cell_list);

// Where the line from s to e meets the box: 0 it enters before e, 1 at or beyond e (point and
// distance are set for both), 2 s lies inside, 3 the box lies behind s, 4 it misses or the line
// has no length.
int clip_to_grid_box(const double s[3], const double e[3], const double lo[3], const double hi[3],
                     double point[3], double* distance);
// The cell holding p, each coordinate 0..last_cell.
void point_to_cell(const FurInstance* instance, const double p[3], int16_t cell[3]);
// The cells from start along s..e while inside low..high, as coordinates plus 1, into list
// (room for 3 x resolution); returns their number.
int walk_cells(const double s[3], const double e[3], const FurInstance* instance,
               const int16_t start[3], const int16_t low[3], const int16_t high[3],
               int16_t (*list)[3]);

// The minimal standard generator: the next number in [0, 1) from the seed, which it advances.
float fur_random(int* seed);
