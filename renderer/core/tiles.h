// Rendering a frame in tiles on N threads.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace stand_in {

struct Tile {
    int x0, y0, x1, y1; // [x0, x1) x [y0, y1)
};

// The threads that render a session's frames, started once: the calling thread is thread 0 and
// the others wait between frames.
class RenderThreads {
  public:
    explicit RenderThreads(int threads);
    ~RenderThreads();
    RenderThreads(const RenderThreads&) = delete;
    RenderThreads& operator=(const RenderThreads&) = delete;

    int count() const { return static_cast<int>(workers_.size()) + 1; }
    // Runs job(thread index) on every thread and returns when all have returned; then rethrows
    // the first exception a thread's job ended with.
    void run(const std::function<void(int)>& job) { run(job, count()); }
    // The same on threads 0 to `threads` - 1 alone (at least the calling one, at most all): the
    // others are not woken, and a job for one thread runs on the calling thread by itself.
    void run(const std::function<void(int)>& job, int threads);

  private:
    void wait_for_jobs(int index);
    void stop();

    std::mutex lock_;
    std::unique_ptr<std::condition_variable[]> job_ready_; // one per worker: thread i's at i - 1
    std::condition_variable job_done_;
    const std::function<void(int)>* job_ = nullptr;
    unsigned long jobs_started_ = 0;
    int taking_part_ = 0; // threads 0 to this - 1 run the job
    int running_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

// Calls work(tile, thread index) for every tile, on every thread of `threads`; tiles of
// tile_size pixels a side, the last few smaller. progress(done, total) runs on the calling
// thread as tiles finish, (total, total) last. When work throws, the threads take no more tiles
// and the first exception is rethrown here once all have stopped.
void run_tiles(int width, int height, int tile_size, RenderThreads& threads,
               const std::function<void(const Tile&, int)>& work,
               const std::function<void(int, int)>& progress = {});
// The same on `threads` threads started for these tiles alone.
void run_tiles(int width, int height, int tile_size, int threads,
               const std::function<void(const Tile&, int)>& work,
               const std::function<void(int, int)>& progress = {});

// The number of threads "0: one per core" stands for.
int threads_for(int requested);

} // namespace stand_in
