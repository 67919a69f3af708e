#include "tiles.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace stand_in {

int threads_for(int requested) {
    if (requested > 0) return requested;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

void run_tiles(int width, int height, int tile_size, int threads,
               const std::function<void(const Tile&, int)>& work,
               const std::function<void(int, int)>& progress) {
    std::vector<Tile> tiles;
    for (int y = 0; y < height; y += tile_size)
        for (int x = 0; x < width; x += tile_size)
            tiles.push_back(
                {x, y, std::min(x + tile_size, width), std::min(y + tile_size, height)});
    const int total = static_cast<int>(tiles.size());
    std::atomic<int> next{0};
    std::mutex lock;
    std::condition_variable changed;
    int done = 0;
    auto worker = [&](int index) {
        for (int t; (t = next.fetch_add(1)) < total;) {
            work(tiles[t], index);
            std::lock_guard<std::mutex> hold(lock);
            ++done;
            changed.notify_one();
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < std::max(threads, 1); ++i)
        pool.emplace_back(worker, i);
    {
        std::unique_lock<std::mutex> hold(lock);
        int reported = -1;
        while (reported < total) {
            changed.wait(hold, [&] { return done != reported; });
            reported = done;
            if (progress) {
                hold.unlock();
                progress(reported, total);
                hold.lock();
            }
        }
    }
    for (std::thread& t : pool)
        t.join();
}

} // namespace stand_in
