#include "tiles.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace stand_in {

namespace {

void add_tiles(std::vector<Tile>& tiles, const Tile& area, int size) {
    for (int y = area.y0; y < area.y1; y += size)
        for (int x = area.x0; x < area.x1; x += size)
            tiles.push_back({x, y, std::min(x + size, area.x1), std::min(y + size, area.y1)});
}

// Square tiles in rows; the last two per thread (at most a quarter of them) cut in four, so that
// the threads run out of work together rather than one finishing a large tile alone.
std::vector<Tile> tiles_of(int width, int height, int size, int threads) {
    std::vector<Tile> large;
    add_tiles(large, {0, 0, width, height}, size);
    const size_t cut = std::min(large.size() / 4, static_cast<size_t>(2 * threads));
    std::vector<Tile> tiles(large.begin(), large.end() - static_cast<std::ptrdiff_t>(cut));
    const int small = std::max(1, size / 2);
    for (size_t i = large.size() - cut; i < large.size(); ++i)
        add_tiles(tiles, large[i], small);
    return tiles;
}

} // namespace

int threads_for(int requested) {
    if (requested > 0) return requested;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

void run_tiles(int width, int height, int tile_size, int threads,
               const std::function<void(const Tile&, int)>& work,
               const std::function<void(int, int)>& progress) {
    threads = std::max(threads, 1);
    const std::vector<Tile> tiles = tiles_of(width, height, tile_size, threads);
    const int total = static_cast<int>(tiles.size());
    std::atomic<int> next{0}, done{0};
    auto worker = [&](int index) {
        for (int t; (t = next.fetch_add(1, std::memory_order_relaxed)) < total;) {
            work(tiles[t], index);
            const int finished = done.fetch_add(1, std::memory_order_relaxed) + 1;
            if (index == 0 && progress && finished < total) progress(finished, total);
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i)
        pool.emplace_back(worker, i);
    // The calling thread is thread 0 and shows the progress between its own tiles; when it finds
    // none left, the others are on their last, small ones.
    worker(0);
    for (std::thread& t : pool)
        t.join();
    if (progress) progress(total, total);
}

} // namespace stand_in
