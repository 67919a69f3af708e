#include "tiles.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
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

RenderThreads::RenderThreads(int threads)
    : job_ready_(std::make_unique<std::condition_variable[]>(threads > 1 ? threads - 1 : 0)) {
    // A thread that cannot start (no memory for its stack) leaves none running behind.
    try {
        workers_.reserve(threads > 1 ? threads - 1 : 0);
        for (int i = 1; i < threads; ++i)
            workers_.emplace_back([this, i] { wait_for_jobs(i); });
    } catch (const std::system_error& e) {
        stop();
        throw std::runtime_error("cannot start " + std::to_string(threads) +
                                 " render threads: " + e.what());
    } catch (...) {
        stop();
        throw;
    }
}

RenderThreads::~RenderThreads() {
    stop();
}

void RenderThreads::stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    for (size_t i = 0; i < workers_.size(); ++i)
        job_ready_[i].notify_one();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
}

void RenderThreads::wait_for_jobs(int index) {
    unsigned long seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        {
            std::unique_lock<std::mutex> hold(lock_);
            job_ready_[index - 1].wait(
                hold, [&] { return stopping_ || (jobs_started_ != seen && index < taking_part_); });
            if (stopping_) return;
            seen = jobs_started_;
            job = job_;
        }
        std::exception_ptr failure;
        try {
            (*job)(index);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> hold(lock_);
        if (failure && !failure_) failure_ = failure;
        if (--running_ == 0) job_done_.notify_one();
    }
}

void RenderThreads::run(const std::function<void(int)>& job, int threads) {
    const int taking_part = std::clamp(threads, 1, count());
    if (taking_part == 1) {
        job(0);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        job_ = &job;
        taking_part_ = taking_part;
        running_ = taking_part - 1;
        ++jobs_started_;
    }
    // A wake for each thread taking part: the others stay asleep.
    for (int i = 1; i < taking_part; ++i)
        job_ready_[i - 1].notify_one();
    // The others hold the job until they finish it, so a failure here waits for them too.
    std::exception_ptr failure;
    try {
        job(0);
    } catch (...) {
        failure = std::current_exception();
    }
    std::unique_lock<std::mutex> hold(lock_);
    job_done_.wait(hold, [&] { return running_ == 0; });
    if (!failure) failure = failure_;
    failure_ = nullptr;
    if (failure) std::rethrow_exception(failure);
}

void run_tiles(int width, int height, int tile_size, RenderThreads& threads,
               const std::function<void(const Tile&, int)>& work,
               const std::function<void(int, int)>& progress) {
    const std::vector<Tile> tiles = tiles_of(width, height, tile_size, threads.count());
    const int total = static_cast<int>(tiles.size());
    std::atomic<int> next{0}, done{0};
    // The calling thread shows the progress between its own tiles; when it finds none left, the
    // others are on their last, small ones. No more threads take part than there are tiles.
    const std::function<void(int)> take_tiles = [&](int index) {
        for (int t; (t = next.fetch_add(1, std::memory_order_relaxed)) < total;) {
            try {
                work(tiles[t], index);
            } catch (...) {
                next.store(total, std::memory_order_relaxed); // the others stop after their tile
                throw;
            }
            const int finished = done.fetch_add(1, std::memory_order_relaxed) + 1;
            if (index == 0 && progress && finished < total) progress(finished, total);
        }
    };
    threads.run(take_tiles, total);
    if (progress) progress(total, total);
}

void run_tiles(int width, int height, int tile_size, int threads,
               const std::function<void(const Tile&, int)>& work,
               const std::function<void(int, int)>& progress) {
    RenderThreads pool(std::max(threads, 1));
    run_tiles(width, height, tile_size, pool, work, progress);
}

} // namespace stand_in
