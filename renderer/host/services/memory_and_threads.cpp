// Memory, threads and locks, and the scene database.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "host.h"
#include "memory.h"
#include "messages.h"
#include "recording.h"
#include "renderer.h"
#include "tiles.h"

using namespace stand_in;

// ---- memory ----

#if SHADER_INTERFACE_NEWER
void* mi_mem_allocate(int size) {
    // Implements the memory, lock and scene database calls that shaders make, as a thin layer over
    // the host's allocator, CheckedLock and the current host's database. The interface generation
    // selects at compile time which names exist, and both sets rest on the same helpers. Releasing
    // an unknown block or misusing a lock is reported as an error message. Memory and lock calls
    // need no current host; the thread and database calls look it up each time and have a fallback
    // when there is none.
    record_call("mi_mem_allocate", nullptr, size);
    return size < 0 ? nullptr : allocate(static_cast<size_t>(size));
}
void* mi_mem_reallocate(void* block, int size) {
    record_call("mi_mem_reallocate", nullptr, size);
    // A negative size returns before reallocate is reached, so the old block is untouched and
    // still the caller's to release. Cast to size_t, -1 would become the largest possible size.
    return size < 0 ? nullptr : reallocate(block, static_cast<size_t>(size));
}
void mi_mem_release(void* block) {
    record_call("mi_mem_release", nullptr);
    if (!release(block)) report("error", "mi_mem_release: not a block of the renderer's");
}
#else
void* mi_mem_int_allocate(const char* file, int line, int size) {
    record_call("mi_mem_int_allocate", nullptr, file, line, size);
    return size < 0 ? nullptr : allocate(static_cast<size_t>(size));
}
void mi_mem_int_release(const char* file, int line, void* block) {
    record_call("mi_mem_int_release", nullptr, file, line);
    if (!release(block))
        report("error", std::string("mi_mem_int_release: not a block of the renderer's (") +
                            (file ? file : "?") + ":" + std::to_string(line) + ")");
}
#endif

void mi_mem_check() {}
void mi_mem_dump(int) {
    report("info", "memory: " + std::to_string(live_allocations()) + " blocks, " +
                       std::to_string(live_bytes()) + " bytes live");
}
#if SHADER_INTERFACE_OLDER
void* mi_mem_int_reallocate(const char* file, int line, void* block, int size) {
    record_call("mi_mem_int_reallocate", nullptr, file, line, size);
    return size < 0 ? nullptr : reallocate(block, static_cast<size_t>(size));
}
char* mi_mem_int_strdup(const char* file, int line, const char* text) {
    record_call("mi_mem_int_strdup", nullptr, file, line);
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    // One byte more than strlen for the terminator, which the copy includes: "oak" takes 4 bytes.
    char* copy = static_cast<char*>(allocate(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}
int mi_mem_getsize() {
    // Clamped before the cast, as an int cannot hold more: 3221225472 live bytes are answered as
    // 2147483647.
    return static_cast<int>(std::min<size_t>(live_bytes(), 0x7fffffff));
}
#endif

// ---- threads and locks ----

namespace stand_in {
namespace {

std::mutex lock_registry_guard;
// A RendererLock holds a bare pointer to its CheckedLock. Owning each through a unique_ptr keeps
// that address fixed while the registry grows, and entries are never removed, so copies of a
// handle stay valid.
std::deque<std::unique_ptr<CheckedLock>> lock_registry; // live for the whole process

bool make_lock(RendererLock* lock) {
    if (!lock) return false;
    // Guards only the registry; taking or giving a lock does not go through it.
    std::lock_guard<std::mutex> hold(lock_registry_guard);
    lock_registry.push_back(std::make_unique<CheckedLock>());
    *lock = lock_registry.back().get();
    return true;
}
bool take_lock(RendererLock* lock, const char* name) {
    // A handle cleared by mi_delete_lock is null again, so locking it afterwards gets this message
    // too.
    if (!lock || !*lock) {
        report("error", std::string(name) + ": the lock was never initialised");
        return false;
    }
    // A second lock by the same thread is refused and reported instead of waiting for itself
    // forever.
    if (!static_cast<CheckedLock*>(*lock)->lock()) {
        report("error", std::string(name) + ": this thread holds the lock already");
        return false;
    }
    return true;
}
bool give_lock(RendererLock* lock, const char* name) {
    // The null tests must precede the unlock call, which would otherwise go through a null
    // pointer.
    if (!lock || !*lock || !static_cast<CheckedLock*>(*lock)->unlock()) {
        report("error", std::string(name) + ": this thread does not hold the lock");
        return false;
    }
    return true;
}
} // namespace
} // namespace stand_in

#if SHADER_INTERFACE_NEWER
int get_no_threads() {
    Host* host = current_host();
    return host ? host->threads : 1;
}
int get_no_procs() {
    return threads_for(0);
}
int atomic_init(RendererLock* lock) {
    record_call("atomic_init", nullptr);
    return make_lock(lock) ? 1 : 0;
}
int atomic_lock(RendererLock* lock) {
    return take_lock(lock, "atomic_lock") ? 1 : 0;
}
int atomic_clear(RendererLock* lock) {
    return give_lock(lock, "atomic_clear") ? 1 : 0;
}
#else
void mi_init_lock(RendererLock* lock) {
    record_call("mi_init_lock", nullptr);
    make_lock(lock);
}
// Locks live until the process ends; deleting one only forgets it.
void mi_delete_lock(RendererLock* lock) {
    if (lock) *lock = nullptr;
}
void mi_lock(RendererLock* lock, int) {
    take_lock(lock, "mi_lock");
}
void mi_unlock(RendererLock* lock, int) {
    give_lock(lock, "mi_unlock");
}
int mi_par_localvpu() {
    Host* host = current_host();
    const int index = current_thread_index();
    // A thread without a slot, or one running without a host, gets its plain index: with 4 slots,
    // index 4 is returned as it is.
    if (!host || index >= static_cast<int>(host->thread_slots.size())) return index;
    return host->thread_slots[index].number;
}
int mi_par_nthreads() {
    Host* host = current_host();
    return host ? host->threads : 1;
}
#endif

// ---- scene database ----

void* mi_db_access(Tag tag) {
    record_call("mi_db_access", nullptr, tag);
    Host* host = current_host();
    // Access and unpin both pass the calling thread's index, so an item should be unpinned on the
    // thread that accessed it.
    return host ? host->database.access(tag, current_thread_index()) : nullptr;
}
void mi_db_unpin(Tag tag) {
    record_call("mi_db_unpin", nullptr, tag);
    if (Host* host = current_host()) host->database.unpin(tag, current_thread_index());
}
void mi_db_flush(Tag) {}
int mi_db_type(Tag tag) {
    Host* host = current_host();
    ItemKind kind;
    // kind is uninitialised until the database fills it, so it is read only after a successful
    // look-up.
    if (!host || !host->database.kind(tag, kind)) return 0;
    // Shifted by one because 0 already means no host or no such item: a kind of value 0 is
    // answered as 1.
    return static_cast<int>(kind) + 1;
}
