// Rendering a frame in tiles on N threads.
#pragma once

#include <functional>

namespace stand_in {

struct Tile {
    int x0, y0, x1, y1; // [x0, x1) x [y0, y1)
};

// Calls work(tile, thread index) for every tile, on `threads` threads numbered from 0, the
// calling thread being thread 0; tiles of tile_size pixels a side, the last few smaller.
// progress(done, total) runs on the calling thread as tiles finish, (total, total) last.
void run_tiles(int width, int height, int tile_size, int threads,
               const std::function<void(const Tile&, int)>& work,
               const std::function<void(int, int)>& progress = {});

// The number of threads "0: one per core" stands for.
int threads_for(int requested);

} // namespace stand_in
