// The frame cut into tiles for the render threads: every pixel in exactly one tile at any thread
// count, the last tiles smaller so that the threads finish together, and the progress shown on
// the calling thread, rising to (total, total) once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <gtest/gtest.h>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "tiles.h"

using namespace stand_in;

TEST(Tiles, EveryPixelOnceTheLastTilesSmallerTheProgressOnTheCallingThread) {
    struct Case {
        int width, height, tile_size, threads;
    };
    for (const Case c : {Case{64, 48, 16, 1}, Case{100, 37, 16, 3}, Case{480, 300, 16, 15},
                         Case{5, 3, 16, 8}, Case{1, 1, 16, 4}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.threads);
        std::vector<std::atomic<int>> covered(static_cast<size_t>(c.width) * c.height);
        std::vector<int> areas;
        std::atomic<int> highest_thread{0};
        std::mutex lock;
        std::vector<std::pair<int, int>> progress;
        const std::thread::id caller = std::this_thread::get_id();
        bool progress_elsewhere = false;
        run_tiles(
            c.width, c.height, c.tile_size, c.threads,
            [&](const Tile& tile, int thread) {
                int seen = highest_thread.load();
                while (thread > seen && !highest_thread.compare_exchange_weak(seen, thread)) {
                }
                for (int y = tile.y0; y < tile.y1; ++y)
                    for (int x = tile.x0; x < tile.x1; ++x)
                        ++covered[static_cast<size_t>(y) * c.width + x];
                std::lock_guard<std::mutex> hold(lock);
                areas.push_back((tile.x1 - tile.x0) * (tile.y1 - tile.y0));
            },
            [&](int done, int total) {
                progress_elsewhere |= std::this_thread::get_id() != caller;
                progress.push_back({done, total});
            });
        EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](auto& n) { return n == 1; }));
        EXPECT_LT(highest_thread.load(), c.threads);
        EXPECT_FALSE(progress_elsewhere);
        ASSERT_FALSE(progress.empty());
        const int total = progress.back().second;
        EXPECT_EQ(progress.back().first, total);
        EXPECT_EQ(total, static_cast<int>(areas.size()));
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_LT(progress[i - 1].first, progress[i].first);
        // Full tiles first, the last ones a quarter of a full tile (or less at the edges).
        if (c.width * c.height > 4 * c.threads * c.tile_size * c.tile_size) {
            EXPECT_EQ(*std::max_element(areas.begin(), areas.end()), c.tile_size * c.tile_size);
            EXPECT_LE(*std::min_element(areas.begin(), areas.end()), c.tile_size * c.tile_size / 4);
        }
    }
}

// A session's threads render frame after frame: each frame every pixel once, on the same threads,
// its results all in place when the frame returns.
TEST(Tiles, TheSameThreadsRenderFrameAfterFrame) {
    constexpr int width = 70, height = 45, threads = 6;
    RenderThreads pool(threads);
    EXPECT_EQ(pool.count(), threads);
    std::vector<int> frame_of(width * height, 0);
    std::mutex lock;
    std::vector<std::thread::id> seen;
    for (int frame = 1; frame <= 4; ++frame) {
        run_tiles(width, height, 8, pool, [&](const Tile& tile, int thread) {
            ASSERT_LT(thread, threads);
            for (int y = tile.y0; y < tile.y1; ++y)
                for (int x = tile.x0; x < tile.x1; ++x)
                    frame_of[y * width + x] += frame; // plain ints: the frame's end publishes them
            std::lock_guard<std::mutex> hold(lock);
            if (std::find(seen.begin(), seen.end(), std::this_thread::get_id()) == seen.end())
                seen.push_back(std::this_thread::get_id());
        });
        const int expected = frame * (frame + 1) / 2;
        EXPECT_TRUE(
            std::all_of(frame_of.begin(), frame_of.end(), [&](int n) { return n == expected; }))
            << "frame " << frame;
    }
    EXPECT_LE(seen.size(), static_cast<size_t>(threads)); // no thread started per frame
}

// A failure on any thread, the calling one or another, reaches the caller once the other threads
// are done with the job, and the threads take the next job.
TEST(Tiles, AFailureOnAnyThreadWaitsForTheOthers) {
    for (int failing : {0, 2}) {
        SCOPED_TRACE(failing);
        RenderThreads pool(4);
        std::atomic<int> finished{0};
        EXPECT_THROW(pool.run([&](int index) {
            if (index == failing) throw std::runtime_error("stopped");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++finished;
        }),
                     std::runtime_error);
        EXPECT_EQ(finished.load(), 3);
        std::atomic<int> ran{0};
        pool.run([&](int) { ++ran; });
        EXPECT_EQ(ran.load(), 4);
    }
}

// A job for some of the threads runs once on each of threads 0 to n - 1 and on no other; a job
// for one runs on the calling thread; the threads left out take the next job as before.
TEST(Tiles, AJobForSomeThreadsRunsOnThoseAlone) {
    RenderThreads pool(5);
    const std::thread::id caller = std::this_thread::get_id();
    const struct {
        int asked, taking_part;
    } cases[] = {{3, 3}, {1, 1}, {2, 2}, {0, 1}, {9, 5}, {4, 4}, {5, 5}, {-2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        std::vector<std::atomic<int>> runs(pool.count());
        std::atomic<bool> elsewhere{false};
        pool.run(
            [&](int index) {
                ++runs[index];
                if (c.taking_part == 1) elsewhere = std::this_thread::get_id() != caller;
            },
            c.asked);
        for (int index = 0; index < pool.count(); ++index)
            EXPECT_EQ(runs[index].load(), index < c.taking_part ? 1 : 0) << index;
        EXPECT_FALSE(elsewhere.load());
    }
}

// No more threads render than there are tiles: each of three tiles waits until all three have
// begun, so three threads hold them at once, and they are threads 0 to 2.
TEST(Tiles, NoMoreThreadsThanTiles) {
    RenderThreads pool(8);
    std::atomic<int> begun{0}, highest{0};
    run_tiles(48, 16, 16, pool, [&](const Tile&, int thread) {
        ++begun;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (begun.load() < 3 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        int seen = highest.load();
        while (thread > seen && !highest.compare_exchange_weak(seen, thread)) {
        }
    });
    EXPECT_EQ(begun.load(), 3);
    EXPECT_EQ(highest.load(), 2);
}

// A tile that fails stops the frame: the exception of the one tile reaches the caller, once.
TEST(Tiles, AFailingTileStopsTheFrame) {
    RenderThreads pool(3);
    std::atomic<int> thrown{0};
    EXPECT_THROW(run_tiles(100, 37, 16, pool,
                           [&](const Tile& tile, int) {
                               if (tile.x0 == 48 && tile.y0 == 16) {
                                   ++thrown;
                                   throw std::bad_alloc();
                               }
                           }),
                 std::bad_alloc);
    EXPECT_EQ(thrown.load(), 1);
}
