// The renderer's lock: a mutex that reports a second lock by the thread holding it instead of
// hanging.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace stand_in {

class CheckedLock {
  public:
    // False, and the lock left as it was, when the calling thread holds it already.
    bool lock();
    // False when the calling thread does not hold it.
    bool unlock();

  private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

} // namespace stand_in
