/*
 * Tracks the holding thread beside the mutex, so both calls can test the caller before touching
 * the mutex.
 */
#include "locks.h"

namespace stand_in {

bool CheckedLock::lock() {
    if (owner_.load() == std::this_thread::get_id()) return false;
    mutex_.lock();
    owner_.store(std::this_thread::get_id());
    return true;
}

bool CheckedLock::unlock() {
    if (owner_.load() != std::this_thread::get_id()) return false;
    // Cleared while the mutex is still held; afterwards it could erase the next holder's id.
    owner_.store(std::thread::id());
    mutex_.unlock();
    return true;
}

} // namespace stand_in
