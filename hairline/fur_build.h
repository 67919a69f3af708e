// The one-time build of a fur instance: skin sampling, lengths, the box and the grid's cells
// (the grid walk is in fur_grid.h).
#pragma once

#include <cstdint>

#include "fur_grid.h"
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
// one library-wide lock, and releases them to other threads together: no thread ever holds a fur
// lock while waiting for a build, and builds that one build's sampling rays reach run inside it
// on the same thread.
void build_pending_fur_instances(RenderState* state, FurInstance* instance);

// One instance's build, on the calling thread with its record, from the init's parameters.
void build_fur_instance(RenderState* state, FurInstance* instance, FurThreadRecord* record);

// Steps of the build, in order.
void hairs_from_world(RenderState* state, FurInstance* instance);
void hair_length_params(FurInstance* instance, bool scale, const float* lengths);
void fur_bounds(FurInstance* instance);
void fur_cell_centres(FurInstance* instance);
void fur_subdivide(FurInstance* instance, const FurVolParams& copy, bool thick);

// The minimal standard generator: the next number in [0, 1] from the seed, which it advances
// (1 only where the 32-bit float rounds up).
float fur_random(int* seed);
